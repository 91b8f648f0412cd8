// The options popup on the layer's model: its controls and threshold table, a changed threshold
// drawn after OK, a row's and the table's defaults, the colours and switches read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

// Row times ten minutes apart from midnight: i / 6 is the hour and (i % 6) * 10 the minute, so 10
// gives 01:40.
std::string Day(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-01-10 %02d:%02d:00", i / 6, i % 6 * 10);
    return buf;
}

// Starts the viewer afresh for each test. The helpers work through the control functions and
// events a user's actions would cause, so the callbacks run as they do in the viewer.
class OptionsPopup : public ::testing::Test {
  protected:
    void SetUp() override { qeltest::StartViewerTabs(); }
    void TearDown() override {
        // Closes a popup the test left open, also when an assertion ended it early, so the next
        // test's Open finds none active.
        if (GetActivePopup()) FireCtrlEvent(GetActivePopup(), kOptDone, kEventCommit);
    }
    // Opens the popup with the main panel's button; returns its handle.
    int Open() {
        EXPECT_EQ(0, GetActivePopup());
        FireCtrlEvent(panelHandle, kMainOptions, kEventCommit);
        const int popup = GetActivePopup();
        EXPECT_GT(popup, 0);
        // OptionPanel must hold the same handle as the popup on top.
        EXPECT_EQ(popup, OptionPanel);
        return popup;
    }
    // The type of the variable passed selects the form of the answer: a string gives the text as
    // shown, with the desktop's decimal separator, while Number asks for the stored double.
    std::string Cell(int popup, int col, int row) {
        std::string s;
        GetTableCellVal(popup, kOptTable, MakePoint(col, row), &s);
        return s;
    }
    double Number(int popup, int col, int row) {
        // Unlikely as a threshold, so a cell that could not be read fails the comparison.
        double v = -999;
        GetTableCellVal(popup, kOptTable, MakePoint(col, row), &v);
        return v;
    }
    // Types a value into a cell and commits it, as the grid does.
    void Type(int popup, int col, int row, double v) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(kUiOk, SetTableCellVal(popup, kOptTable, MakePoint(col, row), v));
        // The event takes the row before the column, while MakePoint takes the column first.
        // Swapping them would address another cell.
        FireCtrlEvent(popup, kOptTable, kEventCommit, row, col);
    }
    int Ctrl(int panel, int id) {
        int v = -1;
        GetCtrlVal(panel, id, &v);
        return v;
    }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

TEST_F(OptionsPopup, ShowsTheOptionsAndOneRowPerThresholdInUse) {
    // These are set before the popup opens because it takes its contents from the globals at that
    // moment.
    GraphColor = 0x102030, DangerOn = 0, LinesPoints = 1;
    const int popup = Open();
    // Only the popup takes events while it is shown.
    PanelModel* main = FindPanel(panelHandle);
    ASSERT_NE(nullptr, main);
    EXPECT_TRUE(main->disabled);
    // Controls 8, 9 and 11 must show the three values just set; the other colours are those
    // present after the start.
    const struct {
        int ctrl, want;
    } ctrls[] = {{8, 0x102030}, {7, 0xFFFFFF}, {6, 0xC0C0C0}, {5, 0xFF0000},
                 {4, 0x808000}, {9, 0},        {11, 1}};
    for (auto c : ctrls) EXPECT_EQ(c.want, Ctrl(popup, c.ctrl)) << c.ctrl;

    int rows = 0, attr = -1;
    GetNumTableRows(popup, kOptTable, &rows);
    // The row count must hold before the loop, which reads one entry of each ten-entry table per
    // row.
    ASSERT_EQ(10, rows);
    ASSERT_EQ(10, TableRows);
    GetCtrlAttribute(popup, kOptTable, kAttrTableKeep1518, &attr);
    EXPECT_EQ(35, attr);
    // Tabs 0 to 8 by their maximum, the DFREQ_10S minimum right after its maximum.
    const int tabs[10] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8};
    // 0 marks a maximum and 1 a minimum. Table rows count from 1 and these arrays from 0, so row 4
    // is tabs[3] = 2 with kinds[3] = 1, the minimum of tab 2.
    const int kinds[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int r = 1; r <= 10; ++r) {
        SCOPED_TRACE(r);
        const TabEntry& t = TabStr[tabs[r - 1]];
        const bool isMax = kinds[r - 1] == 0;
        EXPECT_EQ(tabs[r - 1], TableRowInTabIndex[r - 1]);
        EXPECT_EQ(kinds[r - 1], TableRowInTabType[r - 1]);
        EXPECT_EQ(std::string(t.title), Cell(popup, 1, r));
        EXPECT_EQ(isMax ? "Максимум" : "Минимум", Cell(popup, 2, r));
        EXPECT_EQ(isMax ? t.max : t.min, Number(popup, 3, r));
        EXPECT_EQ(isMax ? t.dangerMax : t.dangerMin, Number(popup, 4, r));
        EXPECT_EQ("Установить", Cell(popup, 5, r));
        GetTableRowAttribute(popup, kOptTable, r, kAttrRowKeep1621, &attr);
        EXPECT_EQ(0, attr);
        GetTableRowAttribute(popup, kOptTable, r, kAttrRowHeight, &attr);
        EXPECT_EQ(35, attr);
    }
    // The desktop's decimal separator (a comma under ru_RU).
    EXPECT_EQ(qeltest::LocaleNumber("0.4"), Cell(popup, 3, 3));
    EXPECT_EQ(qeltest::LocaleNumber("-0.4"), Cell(popup, 3, 4));

    // Clicks that name no value cell change nothing; OK removes the popup and its panel.
    const TabEntry before = TabStr[2];
    // The pairs are row and column. They cover row 0, column 0, the two text columns, row 11 just
    // past the ten rows, and a negative row.
    for (auto rc : {std::pair<int, int>{0, 3}, {3, 0}, {3, 1}, {3, 2}, {11, 3}, {-1, 3}})
        FireCtrlEvent(popup, kOptTable, kEventCommit, rc.first, rc.second);
    FireCtrlEvent(popup, kOptTable, kEventValueChanged, 3, 5);
    EXPECT_EQ(before.max, TabStr[2].max);
    EXPECT_EQ(before.dangerMax, TabStr[2].dangerMax);
    FireCtrlEvent(popup, kOptDone, kEventCommit);
    EXPECT_EQ(0, GetActivePopup());
    EXPECT_EQ(nullptr, FindPanel(popup));
    EXPECT_FALSE(FindPanel(panelHandle)->disabled);
    // A new opening loads a fresh panel and table.
    const int again = Open();
    // The new panel gets another handle, so one kept from the first opening does not lead to it.
    EXPECT_NE(popup, again);
    GetNumTableRows(again, kOptTable, &rows);
    EXPECT_EQ(10, rows);
}

// Follows a threshold from the cell to the drawing: the commit changes the tab entry at once,
// while the label and the threshold lines are redrawn only when the popup closes.
TEST_F(OptionsPopup, AChangedMaximumIsDrawnAndMarksTheLabelAfterOk) {
    const std::string path = tmp.file("over.db");
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        // L1 rises to exactly 5 in its last row.
        for (int i = 0; i <= 10; ++i)
            db.LogRow("QelLog0", "URMSOVER_10M", Day(i), 3, 1, {0.5 * i, 1.0, 2.0});
    }
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    // A reference into the live table, so the checks after the popup see the changed entry without
    // fetching it again.
    const TabEntry& t = TabStr[8];
    ASSERT_EQ(1, t.present);
    EXPECT_EQ(0, t.alarm);  // the data stay under 10

    const int popup = Open();
    const int row = 10;  // URMSOVER_10M's maximum
    ASSERT_EQ(8, TableRowInTabIndex[row - 1]);
    // The new maximum equals the highest value in the data, 0.5 * 10 = 5.0, so the alarm below
    // shows that reaching the limit is enough.
    Type(popup, 3, row, 5.0);
    Type(popup, 4, row, 4.5);
    EXPECT_EQ(5.0, t.max);
    EXPECT_EQ(4.5, t.dangerMax);
    // Not drawn before the popup closes.
    int colour = -1;
    GetTabPageAttribute(panelHandle, kMainTab, t.pageIndex, kAttrTabLabelColor, &colour);
    // The label still has its plain colour although the threshold has already changed.
    EXPECT_EQ(0, colour);
    FireCtrlEvent(popup, kOptDone, kEventCommit);

    EXPECT_EQ(1, t.alarm);
    GetTabPageAttribute(panelHandle, kMainTab, t.pageIndex, kAttrTabLabelColor, &colour);
    EXPECT_EQ(AlarmColor, colour);
    int bold = -1;
    GetTabPageAttribute(panelHandle, kMainTab, t.pageIndex, kAttrTabLabelBold, &bold);
    EXPECT_EQ(1, bold);
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        std::vector<double> alarm, danger;
        // Gathers the Y values of all plots by role, so a line left from an earlier drawing would
        // make the vector longer.
        for (const PlotModel& p : FindCtrl(t.panel, t.graphCtrl[g])->graph.plots) {
            if (p.role == kPlotAlarm) alarm.insert(alarm.end(), p.y.begin(), p.y.end());
            if (p.role == kPlotDanger) danger.insert(danger.end(), p.y.begin(), p.y.end());
        }
        // One alarm line per graph, level at 5.0 with two points. No lower line is expected for
        // this tab.
        EXPECT_EQ((std::vector<double>{5.0, 5.0}), alarm);
        EXPECT_EQ((std::vector<double>{4.5, 4.5}), danger);
    }
}

TEST_F(OptionsPopup, RowAndTableDefaultsRestoreThresholdsNotColours) {
    int popup = Open();
    // "Установить" on the DFREQ_10S minimum row.
    Type(popup, 3, 4, -0.3);
    Type(popup, 4, 4, -0.1);
    Type(popup, 3, 3, 0.3);
    EXPECT_EQ(-0.3, TabStr[2].min);
    EXPECT_EQ(-0.1, TabStr[2].dangerMin);
    // Column 5 of row 4 holds the button; committing that cell restores both thresholds of the
    // row, in the tab entry and in the table.
    FireCtrlEvent(popup, kOptTable, kEventCommit, 4, 5);
    EXPECT_EQ(-0.4, TabStr[2].min);
    EXPECT_EQ(-0.2, TabStr[2].dangerMin);
    EXPECT_EQ(-0.4, Number(popup, 3, 4));
    EXPECT_EQ(-0.2, Number(popup, 4, 4));
    EXPECT_EQ(qeltest::LocaleNumber("-0.4"), Cell(popup, 3, 4));
    EXPECT_EQ(qeltest::LocaleNumber("-0.2"), Cell(popup, 4, 4));
    EXPECT_EQ(0.3, TabStr[2].max);  // the maximum row keeps its own change

    // The defaults button: every row's thresholds, not the colours or switches.
    for (int r = 1; r <= TableRows; ++r) {
        // Each row gets its own values, such as 78 and 67 in row 1, so one the defaults button
        // passed over stands out.
        Type(popup, 3, r, 77.0 + r);
        Type(popup, 4, r, 66.0 + r);
    }
    // These go into the controls only; the globals take them when OK is pressed. The defaults
    // button comes in between and must leave them as they are.
    SetCtrlVal(popup, kOptGraphColor, 0x00FF00);
    SetCtrlVal(popup, kOptBackgroundColor, 0x101010);
    SetCtrlVal(popup, kOptGridColor, 0x202020);
    SetCtrlVal(popup, kOptAlarmColor, 0x303030);
    SetCtrlVal(popup, kOptDangerColor, 0x404040);
    SetCtrlVal(popup, kOptDangerOn, 0);
    SetCtrlVal(popup, kOptLinesPoints, 1);
    FireCtrlEvent(popup, kOptDefault, kEventCommit);
    // The result is copied before InitTabStr overwrites the same array. The second copy then gives
    // values that do not depend on the popup.
    const std::vector<TabEntry> after(TabStr, TabStr + kTabsMax);
    InitTabStr();  // the catalogue's own values to compare with
    const std::vector<TabEntry> fresh(TabStr, TabStr + kTabsMax);
    EXPECT_EQ(0x00FF00, Ctrl(popup, kOptGraphColor));
    EXPECT_EQ(0x404040, Ctrl(popup, kOptDangerColor));
    for (int r = 1; r <= TableRows; ++r) {
        SCOPED_TRACE(r);
        // The row is turned into a tab through the popup's own index table, and the kind picks
        // which pair of thresholds belongs to it.
        const TabEntry& f = fresh[TableRowInTabIndex[r - 1]];
        const TabEntry& a = after[TableRowInTabIndex[r - 1]];
        const bool isMax = TableRowInTabType[r - 1] == 0;
        EXPECT_EQ(isMax ? f.maxDefault : f.minDefault, isMax ? a.max : a.min);
        EXPECT_EQ(isMax ? f.dangerMaxDefault : f.dangerMinDefault,
                  isMax ? a.dangerMax : a.dangerMin);
        // The table must show the defaults as well, or the user would see numbers that no longer
        // apply.
        EXPECT_EQ(isMax ? f.maxDefault : f.minDefault, Number(popup, 3, r));
        EXPECT_EQ(isMax ? f.dangerMaxDefault : f.dangerMinDefault, Number(popup, 4, r));
    }

    // OK reads the colours and switches back.
    const std::string path = tmp.file("urms.db");
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        for (int i = 0; i < 6; ++i) db.LogRow("QelLog0", "DFREQ_10S", Day(i), 1, 1, {0.01 * i});
    }
    // OK has to come before the load: it moves the controls into the globals, and the graphs drawn
    // by the load then use those colours and switches.
    FireCtrlEvent(popup, kOptDone, kEventCommit);
    EXPECT_EQ(0x00FF00, GraphColor);
    EXPECT_EQ(0x101010, GraphBackgroundColor);
    EXPECT_EQ(0x202020, GraphGridColor);
    EXPECT_EQ(0x303030, AlarmColor);
    EXPECT_EQ(0x404040, DangerColor);
    EXPECT_EQ(0, DangerOn);
    EXPECT_EQ(1, LinesPoints);
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    const TabEntry& t = TabStr[2];
    const GraphModel& g = FindCtrl(t.panel, t.graphCtrl[0])->graph;
    EXPECT_EQ(0x101010, g.areaColor);
    EXPECT_EQ(0x202020, g.gridColor);
    // Stops here if nothing was drawn, since the next checks read the first plot.
    ASSERT_FALSE(g.plots.empty());
    EXPECT_EQ(0x00FF00, g.plots[0].color);
    EXPECT_EQ(1, g.plots[0].points);
    for (const PlotModel& p : g.plots) EXPECT_NE(kPlotDanger, p.role);  // danger lines off
    // The popup shows what was kept.
    popup = Open();
    // The panel is a new one, so these values come from the globals and not from the controls set
    // earlier.
    EXPECT_EQ(0x00FF00, Ctrl(popup, kOptGraphColor));
    EXPECT_EQ(0, Ctrl(popup, kOptDangerOn));
    EXPECT_EQ(1, Ctrl(popup, kOptLinesPoints));
}

}  // namespace
