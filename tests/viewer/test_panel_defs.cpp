// Every panel and control id the viewer relies on exists with its kind and callback, and the
// controls of a panel neither share an id nor overlap.
#include <gtest/gtest.h>

#include <set>

#include "viewer/panel_defs.h"
#include "viewer/viewer_callbacks.h"

namespace {

// Gives null when no panel has that resource number. Check reports this as a failure, but the
// direct uses further down dereference the result and rely on the panel being there.
const PanelDef* Panel(int resource) {
    for (const PanelDef& p : ViewerPanelDefs())
        if (p.resource == resource) return &p;
    return nullptr;
}

// Needs a valid panel and returns the first control with the id, or null. An id used twice would
// go unnoticed here; the last test looks for that.
const CtrlDef* Ctrl(const PanelDef* p, int id) {
    for (const CtrlDef& c : p->controls)
        if (c.id == id) return &c;
    return nullptr;
}

struct Want {
    int panel, id;
    CtrlKind kind;
    CtrlCallback cb;  // nullptr: none wanted
};

// The assertions stop before a null pointer is used. They leave only this function, so a missing
// control is reported and the caller goes on with the next one.
void Check(const Want& w) {
    const PanelDef* p = Panel(w.panel);
    ASSERT_NE(nullptr, p) << "panel " << w.panel;
    const CtrlDef* c = Ctrl(p, w.id);
    ASSERT_NE(nullptr, c) << "panel " << w.panel << " control " << w.id;
    EXPECT_EQ(w.kind, c->kind) << "panel " << w.panel << " control " << w.id;
    // A null callback in the table means that it is not compared, so the control may still have
    // one without failing.
    if (w.cb) {
        EXPECT_EQ(w.cb, c->callback) << "panel " << w.panel << " control " << w.id;
    }
}

TEST(ViewerPanels, MainAndOptionsPanelsHoldTheirControls) {
    const Want wants[] = {
        {kPanelMain, 6, CtrlKind::Tab, nullptr},
        {kPanelMain, 7, CtrlKind::TextBox, nullptr},
        {kPanelMain, kMainOpen, CtrlKind::Button, OPEN_PACK_F},
        {kPanelMain, kMainHelp, CtrlKind::Button, HELP_F},
        {kPanelMain, kMainOptions, CtrlKind::Button, OPTION_F},
        {kPanelMain, kMainDone, CtrlKind::Button, DONE_F},
        {kPanelOptions, 4, CtrlKind::Color, nullptr},
        {kPanelOptions, 5, CtrlKind::Color, nullptr},
        {kPanelOptions, 6, CtrlKind::Color, nullptr},
        {kPanelOptions, 7, CtrlKind::Color, nullptr},
        {kPanelOptions, 8, CtrlKind::Color, nullptr},
        {kPanelOptions, 9, CtrlKind::Switch, nullptr},
        {kPanelOptions, 11, CtrlKind::Switch, nullptr},
        {kPanelOptions, 10, CtrlKind::Table, TABLE_F},
        {kPanelOptions, kOptDone, CtrlKind::Button, OPTION_DONE_F},
        {kPanelOptions, kOptDefault, CtrlKind::Button, OPTION_DEFAULT_F},
    };
    for (const Want& w : wants) Check(w);
    EXPECT_EQ(kMainDone, Panel(kPanelMain)->closeCtrl);  // the close box exits as the button does
    const CtrlDef* t = Ctrl(Panel(kPanelOptions), 10);
    // The count is asserted because the next lines index up to columns[4]. These indexes start at
    // 0: 2 and 3 are the two threshold columns the popup addresses as 3 and 4, and 4 is the one
    // with the button.
    ASSERT_EQ(5u, t->columns.size());
    EXPECT_EQ(kCellNumber, t->columns[2].cellType);
    EXPECT_EQ(kCellNumber, t->columns[3].cellType);
    EXPECT_EQ(kCellClick, t->columns[4].cellType);
}

// Describes each graph page by its ids and runs the same checks over all four. Panels 4 and 6 use
// the same ids, and 6 is then checked for its table as well.
TEST(ViewerPanels, PagesHoldTheIdsOfTheirType) {
    struct Page {
        int panel;
        // The lengths differ by page: one graph and one value on panel 3, three of each on 4 and
        // 6, four of each on 5.
        std::vector<int> graphs, values;
        int title, serial, date;
        // Six ids each, in the order day, month, year, hour, minute, second. The order matters
        // because the range check pairs them by position: on panel 3 the start day is control 20
        // and the start year control 15.
        std::vector<int> start, end;
    } pages[] = {
        {3, {2}, {29}, 32, 31, 30, {20, 16, 15, 19, 18, 17}, {14, 10, 9, 13, 12, 11}},
        {4,
         {36, 35, 2},
         {32, 30, 29},
         34,
         31,
         33,
         {20, 16, 15, 19, 18, 17},
         {14, 10, 9, 13, 12, 11}},
        {6,
         {36, 35, 2},
         {32, 30, 29},
         34,
         31,
         33,
         {20, 16, 15, 19, 18, 17},
         {14, 10, 9, 13, 12, 11}},
        {5,
         {38, 37, 3, 2},
         {34, 32, 31, 30},
         36,
         33,
         35,
         {21, 17, 16, 20, 19, 18},
         {15, 11, 10, 14, 13, 12}},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.panel);
        for (int g : p.graphs) Check({p.panel, g, CtrlKind::Graph, GRAPH_F});
        for (int v : p.values) Check({p.panel, v, CtrlKind::Indicator, nullptr});
        Check({p.panel, p.title, CtrlKind::Indicator, nullptr});
        Check({p.panel, p.serial, CtrlKind::Indicator, nullptr});
        Check({p.panel, p.date, CtrlKind::Indicator, nullptr});
        for (int s : p.start) Check({p.panel, s, CtrlKind::Numeric, TIME_START_F});
        for (int e : p.end) Check({p.panel, e, CtrlKind::Numeric, TIME_END_F});
        Check({p.panel, kPageCursorSwitch, CtrlKind::Switch, CURSOR_F});
        Check({p.panel, kPageOrigin, CtrlKind::Button, XSCALE_ORIGIN_F});
        Check({p.panel, kPageClone, CtrlKind::Button, CLONE_F});
        EXPECT_STREQ(L"Исходный масштаб", Ctrl(Panel(p.panel), kPageOrigin)->label);
        // Fields: day, month, year, hour, minute, second with their ranges.
        const int lo[6] = {1, 1, 1900, 0, 0, 0}, hi[6] = {31, 12, 2100, 23, 59, 59};
        for (int k = 0; k < 6; ++k) {
            // The lower limits are read from the start fields and the upper ones from the end
            // fields. For k = 2 on panel 3, control 15 must begin at 1900 and control 9 stop at
            // 2100.
            EXPECT_EQ(lo[k], Ctrl(Panel(p.panel), p.start[k])->minValue);
            EXPECT_EQ(hi[k], Ctrl(Panel(p.panel), p.end[k])->maxValue);
        }
    }
    Check({6, 40, CtrlKind::Table, HARM_TAB_TABLE_F});
    EXPECT_EQ(39u, Ctrl(Panel(6), 40)->columns.size());
    // Panel 2 is not among the pages above, so its table and two indicators are checked here.
    Check({2, 6, CtrlKind::Table, nullptr});
    EXPECT_EQ(5u, Ctrl(Panel(2), 6)->columns.size());
    Check({2, 5, CtrlKind::Indicator, nullptr});
    Check({2, 7, CtrlKind::Indicator, nullptr});
    // The export and print buttons have the same ids on all five panels, so one loop covers them.
    for (int panel : {2, 3, 4, 5, 6}) {
        Check({panel, kPageCsv, CtrlKind::Button, EXPORT_CSV_F});
        Check({panel, kPageJpeg, CtrlKind::Button, EXPORT_JPEG_F});
        Check({panel, kPagePrint, CtrlKind::Button, PRINT_F});
    }
}

// Walks through all panel definitions, so a control added later is checked without a change here.
TEST(ViewerPanels, ControlsHaveOwnIdsAndPlacesInsideTheirPanel) {
    for (const PanelDef& p : ViewerPanelDefs()) {
        SCOPED_TRACE(p.resource);
        std::set<int> ids;
        for (size_t i = 0; i < p.controls.size(); ++i) {
            const CtrlDef& a = p.controls[i];
            // insert reports false in second when the id is already in the set.
            EXPECT_TRUE(ids.insert(a.id).second) << "id " << a.id << " twice";
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            // A control may touch the right or bottom edge of the panel but not pass it.
            EXPECT_LE(a.x + a.w, p.w) << a.id;
            EXPECT_LE(a.y + a.h, p.h) << a.id;
            // Starting after i compares each pair once and no control with itself.
            for (size_t j = i + 1; j < p.controls.size(); ++j) {
                const CtrlDef& b = p.controls[j];
                // Two rectangles are apart when one ends before the other begins, across or down.
                // Touching edges count as apart: a control at x = 0 of width 50 may stand beside
                // one at x = 50.
                const bool apart =
                    a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << "controls " << a.id << " and " << b.id << " overlap";
            }
        }
    }
    // A page fits the main tab control below two rows of labels.
    for (int r : {2, 3, 4, 5, 6}) {
        EXPECT_LE(Panel(r)->w, 1200);
        // Two label rows of 26 and a margin of 4 leave 700 - 52 - 4 = 644 for the page height.
        EXPECT_LE(Panel(r)->h, 700 - 2 * 26 - 4);
    }
}

}  // namespace
