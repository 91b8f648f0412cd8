// The viewer's tabs on the layer's model over fixture databases: binding, pages, drawing with
// thresholds and alarm marks, the event table, the interaction callbacks, the load sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

// The tests write small databases, load them with LoadLodFile and check the tab table, the page
// controls and the graph models that result. Loading fills ReportData, binds its records to
// entries of TabStr, creates the pages and draws them; user actions are then imitated by setting a
// control and firing its event. TabStr, ReportData and DangerOn are globals shared by the tests,
// so the fixture starts the viewer anew each time and a changed option has to be put back. A
// database is closed before it is loaded.
std::string Day(int i) {  // one row every ten minutes from 2024-01-10 00:00:00
    char buf[32];
    // Row 143 is 10 January 23:50, and row 144 rolls over to 11 January 00:00. The hour is i / 6 %
    // 24 and the minute is i % 6 * 10.
    std::snprintf(buf, sizeof buf, "2024-01-%02d %02d:%02d:00", 10 + i / 144, i / 6 % 24,
                  i % 6 * 10);
    return buf;
}

class ViewerTabs : public ::testing::Test {
  protected:
    void SetUp() override { qeltest::StartViewerTabs(); }
    // Gives a path in the test's own folder without creating anything, so a name that was never
    // written serves as a missing file.
    std::string Db(const std::string& name) { return tmp.file(name); }
    int Pages() {
        int n = -1;
        GetNumTabPages(panelHandle, kMainTab, &n);
        return n;
    }
    std::string Label(int page) {
        std::string s;
        GetTabPageAttribute(panelHandle, kMainTab, page, kAttrTabLabelText, &s);
        return s;
    }
    int LabelColor(int tab) {
        int c = -1;
        // Tab numbers are fixed places in TabStr, while pages are numbered as they are shown: URMS
        // is tab 14 but can be page 0. Label queries therefore go through pageIndex.
        GetTabPageAttribute(panelHandle, kMainTab, TabStr[tab].pageIndex, kAttrTabLabelColor, &c);
        return c;
    }
    int LabelBold(int tab) {
        int c = -1;
        GetTabPageAttribute(panelHandle, kMainTab, TabStr[tab].pageIndex, kAttrTabLabelBold, &c);
        return c;
    }
    // The roles of one graph's plots in list order, so a test can count data, danger and alarm
    // plots.
    std::vector<int> Roles(int tab, int g) {
        std::vector<int> r;
        for (const PlotModel& p :
             FindCtrl(TabStr[tab].panel, TabStr[tab].graphCtrl[g])->graph.plots)
            r.push_back(p.role);
        return r;
    }
    // The first data plot, or null when the graph has none. The pointer leads into the graph's own
    // plot list, so use it before the next draw or load.
    const PlotModel* DataPlot(int tab, int g) {
        for (const PlotModel& p :
             FindCtrl(TabStr[tab].panel, TabStr[tab].graphCtrl[g])->graph.plots)
            if (p.role == kPlotData) return &p;
        return nullptr;
    }
    std::string Text(int panel, int ctrl) {
        std::string s;
        GetCtrlVal(panel, ctrl, &s);
        return s;
    }
    // A log database with URMS (3 phases) over 144 ten-minute rows and the given extra rows.
    std::string UrmsDb(const std::string& name, int rows = 144) {
        // Phase g of row i holds 220 + g + i, so row 4 reads 224, 225 and 226. Tests work out
        // their expected values from this.
        const std::string p = Db(name);
        TestDb db(p);
        db.LogParams();
        db.LogTable("QelLog0");
        // One transaction holds all the inserts; otherwise each row would be committed by itself.
        db.Exec("BEGIN;");
        for (int i = 0; i < rows; ++i)
            db.LogRow("QelLog0", "URMS", Day(i), 3, 1, {220.0 + i, 221.0 + i, 222.0 + i});
        db.Exec("COMMIT;");
        return p;
    }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

TEST_F(ViewerTabs, BindingAndPagesFollowTheCatalogue) {
    EXPECT_EQ(0, Pages());  // before any load
    const std::string reg = Db("reg.db");
    {
        // The inner block closes the database before the viewer opens it. The other tests use the
        // same pattern.
        TestDb db(reg);
        db.RegTables();
        db.RegRow("URMS", "2024-05-01 12:00:00", 3, {230, 231, 232});
        db.RegRow("URMS", "2024-05-01 12:00:03", 3, {230, 231, 232});
    }
    ASSERT_EQ(0, LoadLodFile(reg.c_str()));
    ASSERT_EQ(1, Pages());
    EXPECT_EQ("URMS", Label(0));
    // Tab 14 alone is present, although it is page 0: entries without data keep their place in
    // TabStr and get no page.
    for (int i = 0; i < TabsN; ++i) EXPECT_EQ(i == 14, TabStr[i].present == 1) << i;
    EXPECT_EQ(0, TabStr[14].pageIndex);
    EXPECT_EQ(14, GetTabByPanelHandle(TabStr[14].panel));
    EXPECT_EQ(14, GetTabIndexFromHandle(TabStr[14].panel));
    // The main panel belongs to no tab, and the lookup says so with -1, not with a valid index
    // such as 0.
    EXPECT_EQ(-1, GetTabByPanelHandle(panelHandle));
    EXPECT_EQ(std::string(wxString(wxS("Действующее значение фазного напряжения, В")).utf8_str()),
              Text(TabStr[14].panel, 34));

    // Only L1 and L3 harmonics; COSPHI in the first table, URMS after: pages in catalogue order.
    const std::string log = Db("log.db");
    {
        TestDb db(log);
        db.LogParams();
        db.LogTable("QelLog0");
        db.LogTable("QelLog1");
        std::vector<double> h(40, 1.0);
        db.LogRow("QelLog0", "COSPHI", Day(0), 3, 1, {0.9, 0.9, 0.9});
        db.LogRow("QelLog0", "UHARMSUBGROUP_L3_10M", Day(0), 40, 1, h);
        db.LogRow("QelLog1", "UHARMSUBGROUP_L1_10M", Day(0), 40, 1, h);
        db.LogRow("QelLog1", "URMS", Day(0), 3, 1, {1, 2, 3});
    }
    ASSERT_EQ(0, LoadLodFile(log.c_str()));
    // Three pages, not four: the page of the first load was removed before the new ones were made.
    ASSERT_EQ(3, Pages());
    EXPECT_EQ("UHARMSUBGROUP_10M", Label(0));
    EXPECT_EQ("URMS", Label(1));
    EXPECT_EQ("COSPHI", Label(2));
    const TabEntry& h = TabStr[3];
    EXPECT_EQ(1, h.present);
    // Sources are placed by phase, not by the order they are found. L3 is in the first table yet
    // lands in slot 2, L1 in slot 0, and the missing L2 leaves -1, which must not be used as an
    // index into ReportData.
    EXPECT_GE(h.sourceIndex[0], 0);
    EXPECT_EQ(-1, h.sourceIndex[1]);
    EXPECT_GE(h.sourceIndex[2], 0);
    EXPECT_STREQ("UHARMSUBGROUP_L1_10M", ReportData[h.sourceIndex[0]].name);
    EXPECT_STREQ("UHARMSUBGROUP_L3_10M", ReportData[h.sourceIndex[2]].name);
    EXPECT_EQ(0, h.sourceFound[1]);
    // The harmonics table: orders 2 to 40, the selected one in both styles.
    std::string cell;
    // Column c shows order c + 1, so column 1 is order 2 and column 39 is order 40.
    GetTableCellVal(h.panel, 40, MakePoint(1, 1), &cell);
    EXPECT_EQ("2", cell);
    GetTableCellVal(h.panel, 40, MakePoint(39, 1), &cell);
    EXPECT_EQ("40", cell);
    int bold = 0, type = 0;
    // After a load the first column is the selected one: it is bold, and column 2 is not.
    GetTableCellAttribute(h.panel, 40, MakePoint(1, 1), kAttrCellBold, &bold);
    GetTableCellAttribute(h.panel, 40, MakePoint(1, 1), kAttrCellType, &type);
    EXPECT_EQ(1, bold);
    EXPECT_EQ(kCellClick, type);
    GetTableCellAttribute(h.panel, 40, MakePoint(2, 1), kAttrCellBold, &bold);
    EXPECT_EQ(0, bold);
}

TEST_F(ViewerTabs, DrawingMarksThresholdsAsTheCasesSay) {
    std::vector<double> harm(40, 0.1);
    std::vector<double> harm5 = harm;
    harm5[4] = 9.0;  // column 4 = order 5; 1.5 x 6.0
    // A limit counts as reached when the value equals it. 9.99 stays under the maximum of 10 while
    // 10.0 is marked, and for DFREQ -0.4 is marked while -0.39 and 0.39 are not.
    const struct Case {
        const char* what;
        const char* tag;
        int len;
        std::vector<std::vector<double>> rows;
        // The danger field is the value given to DangerOn for the case; the alarm result must not
        // depend on it.
        int tab, danger;
        bool marked;
    } cases[] = {
        {"below max", "URMSOVER_10M", 3, {{9.9, 1, 1}, {1, 9.99, 1}}, 8, 1, false},
        {"equal to max", "URMSOVER_10M", 3, {{1, 1, 1}, {1, 1, 10.0}}, 8, 1, true},
        {"DFREQ at -0.4", "DFREQ_10S", 1, {{0.01}, {-0.4}, {0.02}}, 2, 1, true},
        {"DFREQ inside", "DFREQ_10S", 1, {{0.01}, {-0.39}, {0.39}}, 2, 1, false},
        {"no danger lines", "URMSOVER_10M", 3, {{1, 1, 1}}, 8, 0, false},
        {"order 5 on L2", "UHARMSUBGROUP_L2_10M", 40, {harm, harm5}, 3, 0, true},
        {"harmonics inside", "UHARMSUBGROUP_L2_10M", 40, {harm, harm}, 3, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, so no rows of an earlier case are loaded with it.
        const std::string path = Db("d" + std::to_string(n++) + ".db");
        {
            TestDb db(path);
            db.LogParams();
            db.LogTable("QelLog0");
            for (size_t i = 0; i < c.rows.size(); ++i)
                db.LogRow("QelLog0", c.tag, Day(i), c.len, 1, c.rows[i]);
        }
        // Must be set before the load, because the load already draws the graphs.
        DangerOn = c.danger;
        ASSERT_EQ(0, LoadLodFile(path.c_str()));
        const TabEntry& t = TabStr[c.tab];
        ASSERT_EQ(1, t.present);
        EXPECT_EQ(c.marked ? 1 : 0, t.alarm);
        EXPECT_EQ(c.marked ? AlarmColor : 0, LabelColor(c.tab));
        EXPECT_EQ(c.marked ? 1 : 0, LabelBold(c.tab));
        // Type 2 is the harmonics page. Its cases load only L2, which is drawn on the second
        // graph; the other cases are checked on their first graph.
        const int g = t.type == 2 ? 1 : 0;
        const std::vector<int> roles = Roles(c.tab, g);
        const int dangers = (int)std::count(roles.begin(), roles.end(), (int)kPlotDanger);
        const int alarms = (int)std::count(roles.begin(), roles.end(), (int)kPlotAlarm);
        if (t.type == 2) {
            EXPECT_EQ(1, dangers);  // harmonics keep theirs whatever DangerOn says
            EXPECT_EQ(1, alarms);
            int colour = -1;
            // Column 4 is order 5, where the 9.0 was put. Its alarm flag is harmAlarm[3], since
            // index 0 is order 2. Column 5 shows that the colour does not spread to the neighbour.
            GetTableCellAttribute(t.panel, 40, MakePoint(4, 1), kAttrCellTextColor, &colour);
            EXPECT_EQ(c.marked ? AlarmColor : 0, colour);
            GetTableCellAttribute(t.panel, 40, MakePoint(5, 1), kAttrCellTextColor, &colour);
            EXPECT_EQ(0, colour);
            EXPECT_EQ(c.marked ? 1 : 0, t.harmAlarm[3]);
            EXPECT_TRUE(Roles(c.tab, 0).empty());  // L1 not loaded: empty
        } else {
            // A quantity that also has a lower limit gets two lines of each kind, otherwise one.
            // Switching the danger lines off leaves the alarm lines in place.
            EXPECT_EQ(c.danger ? (t.minOn ? 2 : 1) : 0, dangers);
            EXPECT_EQ(t.minOn ? 2 : 1, alarms);
        }
    }
    // DangerOn is global and outlives this test, and the following tests expect the lines to be
    // on.
    DangerOn = 1;
}

TEST_F(ViewerTabs, PlotsHoldTheRecordsAndTheRangeIsTheWholeData) {
    const std::string path = UrmsDb("urms.db", 144);
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    const TabEntry& t = TabStr[14];
    // A reference into ReportData, good until the next load rebuilds the records.
    const ReportRec& r = ReportData[t.sourceIndex[0]];
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        int xs = 0, ys = 0;
        GetPlotAttribute(t.panel, t.graphCtrl[g], t.plot[g], kAttrPlotXSize, &xs);
        GetPlotAttribute(t.panel, t.graphCtrl[g], t.plot[g], kAttrPlotYSize, &ys);
        // The size is in bytes, 144 doubles of 8 each, and has to match the buffers below before
        // they are filled.
        ASSERT_EQ(144 * 8, xs);
        ASSERT_EQ(144 * 8, ys);
        std::vector<double> x(144), y(144);
        GetPlotAttribute(t.panel, t.graphCtrl[g], t.plot[g], kAttrPlotXData, x.data());
        GetPlotAttribute(t.panel, t.graphCtrl[g], t.plot[g], kAttrPlotYData, y.data());
        EXPECT_EQ(r.times, x);
        // Graph g shows value g of each row. Exact comparison is right, as the doubles are copied
        // and not recalculated.
        for (int j = 0; j < 144; ++j) EXPECT_EQ(r.row(j)[g], y[j]);
        double lo, hi;
        int mode;
        GetAxisScalingMode(t.panel, t.graphCtrl[g], kAxisX, &mode, &lo, &hi);
        // The time axis runs exactly from the first record to the last, with no margin.
        EXPECT_EQ(r.times.front(), lo);
        EXPECT_EQ(r.times.back(), hi);
        GetAxisScalingMode(t.panel, t.graphCtrl[g], kAxisLeftY, &mode, &lo, &hi);
        // The Y range is not fitted to the data: the third phase climbs to 222 + 143 = 365, and
        // the axis still ends at 350.
        EXPECT_EQ(0, lo);
        EXPECT_EQ(350, hi);
        int c = 0;
        GetCtrlAttribute(t.panel, t.graphCtrl[g], kAttrPlotAreaColor, &c);
        EXPECT_EQ(GraphBackgroundColor, c);
        EXPECT_EQ(GraphColor, DataPlot(14, g)->color);
    }
    EXPECT_EQ(r.times.front(), t.fullStart);
    EXPECT_EQ(r.times.back(), t.fullEnd);
    EXPECT_EQ("12345", Text(t.panel, 31));
    // The twelve fields show the range.
    const int want[12] = {10, 1, 2024, 0, 0, 0, 10, 1, 2024, 23, 50, 0};
    // Fields 0 to 5 are day, month, year, hour, minute and second of the start, and 6 to 11 the
    // same for the end. Row 143 gives the end 23:50.
    for (int k = 0; k < 12; ++k) {
        int v = -1;
        GetCtrlVal(t.panel, GetTimeCtrl(k, 1), &v);
        EXPECT_EQ(want[k], v) << k;
    }
    // The second argument is the page type. Type 4 has no such fields and gives 0; on type 3 they
    // begin at control 21.
    EXPECT_EQ(0, GetTimeCtrl(0, 4));
    EXPECT_EQ(21, GetTimeCtrl(0, 3));
}

TEST_F(ViewerTabs, EventTableListsFinishedEventsOnceWithTheirTexts) {
    // The expected dates are the C locale's "%c"; the numbers stay in the run's locale.
    qeltest::ScopedLocale dates(LC_TIME, "C");
    const std::string path = Db("evt.db");
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        // The first value selects the text and the scale of the fifth: 1 gives 231500 / 1000 =
        // 231.500, 0 gives 15000 / 100 = 150.000, and 7 leaves 42 as it is.
        db.LogRow("QelLog0", "EVT_DATA", "2024-01-10 10:00:00", 6, 0, {1, 0, 0, 1500, 231500, 0});
        // The third and fourth values form one duration in milliseconds: 1 x 65536 + 2 = 65538,
        // shown as 65.538.
        db.LogRow("QelLog0", "EVT_DATA", "2024-01-10 11:00:00", 6, 0, {0, 0, 1, 2, 15000, 0});
        // The second value is 1, which marks an event that is not finished, so this row is missing
        // from the expected list.
        db.LogRow("QelLog0", "EVT_DATA", "2024-01-10 12:00:00", 6, 0, {2, 1, 0, 5, 100, 0});
        db.LogRow("QelLog0", "EVT_DATA", "2024-01-10 13:00:00", 6, 0, {7, 0, 0, 5, 42, 0});
    }
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    const TabEntry& t = TabStr[9];
    ASSERT_EQ(1, t.present);
    const std::vector<std::vector<std::string>> want = {
        {"Wed Jan 10 10:00:00 2024", "1.500", "превышение", "231.500", "завершено"},
        {"Wed Jan 10 11:00:00 2024", "65.538", "провал", "150.000", "завершено"},
        {"Wed Jan 10 13:00:00 2024", "0.005", "отсутствует", "42.000", "завершено"},
    };
    // The second pass reads the table after the redraw at the end of the first. Rows added without
    // clearing the old ones would make six.
    for (int pass = 0; pass < 2; ++pass) {
        int rows = 0;
        GetNumTableRows(t.panel, 6, &rows);
        ASSERT_EQ(3, rows);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) {
                std::string s;
                GetTableCellVal(t.panel, 6, MakePoint(c + 1, r + 1), &s);
                EXPECT_EQ(want[r][c], s) << r << "," << c;
            }
        EXPECT_EQ("12345", Text(t.panel, 7));
        DrawGraph(1);  // a redraw lists each event once
    }
}

TEST_F(ViewerTabs, ShortRecordsRedrawsAndFailedLoadsAreSafe) {
    // A one-value record on a three-graph tab: only the first graph has data.
    const std::string one = Db("one.db");
    {
        TestDb db(one);
        db.LogParams();
        db.LogTable("QelLog0");
        // The length is 1, so reading values 1 and 2 for the other graphs would run past the row.
        db.LogRow("QelLog0", "URMS", Day(0), 1, 1, {230});
        db.LogRow("QelLog0", "URMS", Day(1), 1, 1, {231});
        std::vector<double> h(10, 0.5);  // harmonics cut short: orders past the row stay empty
        db.LogRow("QelLog0", "UHARMSUBGROUP_L1_10M", Day(0), 10, 1, h);
    }
    ASSERT_EQ(0, LoadLodFile(one.c_str()));
    EXPECT_NE(nullptr, DataPlot(14, 0));
    EXPECT_EQ(nullptr, DataPlot(14, 1));
    EXPECT_EQ(nullptr, DataPlot(14, 2));
    EXPECT_NE(nullptr, DataPlot(3, 0));
    // Index 20 is order 22, stored as value 21, but the row holds 10 values. The draw must leave
    // the graph without data and not read beyond the row.
    TabStr[3].harmIndex = 20;
    DrawGraph(1);
    EXPECT_EQ(nullptr, DataPlot(3, 0));
    // Setting the flag does nothing to the graphs by itself; ConfigureCursor applies it.
    TabStr[14].cursorOn = 1;
    ConfigureCursor(14);
    EXPECT_TRUE(std::isnan(GetY(TabStr[14].fullStart, 14, 2, 0)));  // no value, never 0

    // A failed load: pages go, tabs no longer present, a redraw touches nothing freed.
    EXPECT_EQ(1, LoadLodFile(Db("missing.db").c_str()));
    EXPECT_EQ(0, Pages());
    // With every entry marked absent, the redraw below passes over all of them, so it never
    // follows an index into records that are gone.
    for (int i = 0; i < TabsN; ++i) EXPECT_EQ(0, TabStr[i].present);
    EXPECT_EQ(0, DrawGraph(1));
    // And the status box holds both loads.
    const std::string s = qeltest::StatusText();
    const std::string ok =
        "Начата загрузка пакетного файла.\nЗапущена загрузка журнала QelLog0\n"
        "Загрузка журнала закончена.\nЗагрузка закончена. Начат анализ журнала.\n"
        "Загрузка и анализ закончены успешно.\n";
    EXPECT_EQ(ok + "Начата загрузка пакетного файла.\nЗагрузка не выполнена из-за ошибки.\n", s);
    // Only the failed load put up a message; the good one before it was silent.
    ASSERT_EQ(1u, popups.messages.size());
    EXPECT_EQ("Error|Can't open file", popups.messages[0]);
}

TEST_F(ViewerTabs, CursorsMoveTogetherAndShowTheirValues) {
    // The expected dates are the C locale's "%c"; the numbers stay in the run's locale.
    qeltest::ScopedLocale dates(LC_TIME, "C");
    ASSERT_EQ(0, LoadLodFile(UrmsDb("urms.db", 10).c_str()));
    TabEntry& t = TabStr[14];
    const int page = t.panel;
    // Off: boxes dimmed; on: values at once.
    int dim = 0;
    GetCtrlAttribute(page, 33, kAttrDimmed, &dim);
    EXPECT_EQ(1, dim);
    // Setting the switch from code does not run its callback, so the event is fired separately, as
    // a click would do.
    SetCtrlVal(page, kPageCursorSwitch, 1);
    FireCtrlEvent(page, kPageCursorSwitch, kEventCommit);
    EXPECT_EQ(1, t.cursorOn);
    for (int id : {33, 32, 30, 29}) {
        GetCtrlAttribute(page, id, kAttrDimmed, &dim);
        EXPECT_EQ(0, dim) << id;
    }
    // No point chosen yet: no time and no value.
    for (int id : {33, 32, 30, 29}) EXPECT_EQ("", Text(page, id)) << id;
    // The cursor of the second graph at row 4: the others follow to that time and their values.
    const ReportRec& r = ReportData[t.sourceIndex[0]];
    // The time is 100 s past row 4 and 500 s before row 5, so the cursor snaps back to row 4
    // before the callback reads it.
    SetGraphCursor(page, 35, 1, r.times[4] + 100, 221.0 + 4);
    FireCtrlEvent(page, 35, kEventCommit);
    EXPECT_EQ(r.times[4], t.cursorTime);
    double x, y;
    GetGraphCursor(page, 36, 1, &x, &y);
    EXPECT_EQ(r.times[4], x);
    // Each graph takes the value of its own phase at the common time: 224 and 226 around the 225
    // of the graph that was moved.
    EXPECT_EQ(224, y);
    GetGraphCursor(page, 2, 1, &x, &y);
    EXPECT_EQ(r.times[4], x);
    EXPECT_EQ(226, y);
    // Row 4 is 00:40. Field 33 shows the time, and 32, 30 and 29 show the values of the three
    // graphs.
    EXPECT_EQ("Wed Jan 10 00:40:00 2024", Text(page, 33));
    EXPECT_EQ("224.000", Text(page, 32));
    EXPECT_EQ("225.000", Text(page, 30));
    EXPECT_EQ("226.000", Text(page, 29));
    SetCtrlVal(page, kPageCursorSwitch, 0);
    FireCtrlEvent(page, kPageCursorSwitch, kEventCommit);
    GetCtrlAttribute(page, 33, kAttrDimmed, &dim);
    EXPECT_EQ(1, dim);
    // Switching off also takes the cursor out of the graph, not just the text fields out of use.
    GetCtrlAttribute(page, 35, kAttrCursorCount, &dim);
    EXPECT_EQ(0, dim);
}

TEST_F(ViewerTabs, ZoomFieldsOriginAndCloneKeepPagesInStep) {
    const std::string path = Db("power.db");
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        for (int i = 0; i < 144; ++i) {
            db.LogRow("QelLog0", "ACTPWR_PHASE", Day(i), 4, 1, {1, 2, 3, 6});
            db.LogRow("QelLog0", "URMS", Day(i), 3, 1, {220, 221, 222});
        }
    }
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    TabEntry& p = TabStr[15];
    ASSERT_EQ(3, p.type);
    double zs, ze;
    MakeDateTime(6, 0, 0, 1, 10, 2024, &zs);
    MakeDateTime(12, 30, 0, 1, 10, 2024, &ze);
    // The axis is changed first and the event fired after it, as in a zoom with the mouse: the
    // callback reads the new range from this graph and passes it on to the other three.
    SetAxisRange(p.panel, 37, kScaleManual, zs, ze, kScaleUnchanged, 0, 0);
    FireCtrlEvent(p.panel, 37, kEventZoom);
    for (int g : {38, 37, 3, 2}) {
        double lo, hi;
        int mode;
        GetAxisScalingMode(p.panel, g, kAxisX, &mode, &lo, &hi);
        EXPECT_EQ(zs, lo) << g;
        EXPECT_EQ(ze, hi) << g;
        GetAxisScalingMode(p.panel, g, kAxisLeftY, &mode, &lo, &hi);
        // A zoom in time leaves the Y range of each graph alone.
        EXPECT_EQ(0, lo);
        EXPECT_EQ(350, hi);
    }
    const int want[12] = {10, 1, 2024, 6, 0, 0, 10, 1, 2024, 12, 30, 0};
    for (int k = 0; k < 12; ++k) {
        int v = -1;
        GetCtrlVal(p.panel, GetTimeCtrl(k, 3), &v);
        EXPECT_EQ(want[k], v) << k;
    }
    // Typed start and end.
    SetCtrlVal(p.panel, GetTimeCtrl(3, 3), 8);  // start hour
    // Each commit is applied at once. After the start hour the range is 08:00 to 12:30, still in
    // order, so the end hour can follow.
    FireCtrlEvent(p.panel, GetTimeCtrl(3, 3), kEventCommit);
    SetCtrlVal(p.panel, GetTimeCtrl(9, 3), 9);  // end hour
    FireCtrlEvent(p.panel, GetTimeCtrl(9, 3), kEventCommit);
    double a, b;
    MakeDateTime(8, 0, 0, 1, 10, 2024, &a);
    // Only the hour was typed, so the 30 minutes of the zoom remain and the end is 09:30.
    MakeDateTime(9, 30, 0, 1, 10, 2024, &b);
    EXPECT_EQ(a, p.viewStart);
    EXPECT_EQ(b, p.viewEnd);
    double lo, hi;
    int mode;
    GetAxisScalingMode(p.panel, 2, kAxisX, &mode, &lo, &hi);
    EXPECT_EQ(a, lo);
    EXPECT_EQ(b, hi);
    // Clone: every graph page takes this range.
    FireCtrlEvent(p.panel, kPageClone, kEventCommit);
    TabEntry& u = TabStr[14];
    // Clone was fired on the power page, and the voltage page must follow in its axis, its stored
    // range and its time fields.
    GetAxisScalingMode(u.panel, 35, kAxisX, &mode, &lo, &hi);
    EXPECT_EQ(a, lo);
    EXPECT_EQ(b, hi);
    EXPECT_EQ(a, u.viewStart);
    int v = 0;
    GetCtrlVal(u.panel, GetTimeCtrl(3, 1), &v);
    EXPECT_EQ(8, v);
    // The whole range again.
    FireCtrlEvent(u.panel, kPageOrigin, kEventCommit);
    GetAxisScalingMode(u.panel, 36, kAxisX, &mode, &lo, &hi);
    EXPECT_EQ(u.fullStart, lo);
    EXPECT_EQ(u.fullEnd, hi);
    EXPECT_EQ(a, u.viewStart);  // kept
    // Dates fields of a graph on a page of no tab do nothing.
    EXPECT_EQ(0, GRAPH_F(panelHandle, 2, kEventZoom, nullptr, 0, 0));
}

TEST_F(ViewerTabs, HarmonicOrderChoiceAndItsOwnYMaximum) {
    const std::string path = Db("harm.db");
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        for (const char* tag :
             {"UHARMSUBGROUP_L1_10M", "UHARMSUBGROUP_L2_10M", "UHARMSUBGROUP_L3_10M"}) {
            std::vector<double> h(40);
            // Value k belongs to order k + 1, so order 5 holds 0.04 in every row and phase.
            for (int k = 0; k < 40; ++k) h[k] = k * 0.01;
            db.LogRow("QelLog0", tag, Day(0), 40, 1, h);
            db.LogRow("QelLog0", tag, Day(1), 40, 1, h);
        }
    }
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    TabEntry& t = TabStr[3];
    // Row 0 or column 0 does nothing; column 4 is order 5.
    FireCtrlEvent(t.panel, 40, kEventCommit, 0, 4);
    FireCtrlEvent(t.panel, 40, kEventCommit, 1, 0);
    EXPECT_EQ(0, t.harmIndex);
    FireCtrlEvent(t.panel, 40, kEventCommit, 1, 4);
    // The event data is row and then column, the reverse of MakePoint. Column 4 gives index 3,
    // because column 1 is index 0.
    EXPECT_EQ(3, t.harmIndex);
    std::vector<double> y(2);
    GetPlotAttribute(t.panel, 35, t.plot[1], kAttrPlotYData, y.data());
    EXPECT_EQ(0.04, y[0]);
    // The limit of the neighbouring order, kept to show that a typed maximum changes the selected
    // order alone.
    const double before = t.harmLimit[4];
    // A typed Y maximum on one graph: all three take it, and order 5 keeps it on the next draw.
    SetAxisRange(t.panel, 35, kScaleUnchanged, 0, 0, kScaleManual, 0, 20);
    // The event data names the changed axis. The callback takes the new maximum from graph 35 and
    // gives it to graphs 36 and 2 as well.
    FireCtrlEvent(t.panel, 35, kEventAxisChanged, kAxisLeftY);
    EXPECT_EQ(20, t.harmLimit[3]);
    EXPECT_EQ(before, t.harmLimit[4]);
    for (int g : {36, 35, 2}) {
        double lo, hi;
        int mode;
        GetAxisScalingMode(t.panel, g, kAxisLeftY, &mode, &lo, &hi);
        EXPECT_EQ(20, hi) << g;
    }
    FireCtrlEvent(t.panel, 40, kEventCommit, 1, 39);
    EXPECT_EQ(38, t.harmIndex);
    double lo, hi;
    int mode;
    GetAxisScalingMode(t.panel, 36, kAxisLeftY, &mode, &lo, &hi);
    // For order 40 nothing was typed, so the maximum is worked out: 0.2 x 1.5 is the alarm level,
    // and a tenth more gives 0.33.
    EXPECT_DOUBLE_EQ(1.1 * 1.5 * 0.2, hi);
    // Coming back to order 5 must restore the typed 20, not a calculated maximum.
    FireCtrlEvent(t.panel, 40, kEventCommit, 1, 4);
    GetAxisScalingMode(t.panel, 2, kAxisLeftY, &mode, &lo, &hi);
    EXPECT_EQ(20, hi);
    // On a harmonics page the other cursors take their own phase's value.
    t.cursorOn = 1;
    // The flag was set directly, without the switch, so a draw is needed to put the cursors into
    // the graphs before one is moved.
    DrawGraph(1);
    SetGraphCursor(t.panel, 36, 1, ReportData[t.sourceIndex[0]].times[1], 0.04);
    FireCtrlEvent(t.panel, 36, kEventCommit);
    double x, v;
    GetGraphCursor(t.panel, 2, 1, &x, &v);
    EXPECT_EQ(0.04, v);
}

TEST_F(ViewerTabs, HelpAndOpenGoThroughThePopups) {
    FireCtrlEvent(panelHandle, kMainHelp, kEventCommit);
    ASSERT_EQ(1u, popups.messages.size());
    EXPECT_EQ(std::string("Помощь|") + (const char*)wxString(kHelpText).utf8_str(),
              popups.messages[0]);
    // Checks that the line break in the help text survives the conversion from wide text.
    EXPECT_NE(std::string::npos, popups.messages[0].find("оси и откорректируйте их.\nДля"));
    // One blank between words, none before a line break.
    EXPECT_EQ(std::string::npos, popups.messages[0].find("  "));
    EXPECT_EQ(std::string::npos, popups.messages[0].find(" \n"));
    EXPECT_NE(std::string::npos, popups.messages[0].find("фрагмент, который"));
    const std::string path = UrmsDb("open.db", 3);
    // The first open is answered with an empty name, a cancel, and must load nothing; the second
    // gets the path.
    popups.fileAnswers = {"", path};
    FireCtrlEvent(panelHandle, kMainOpen, kEventCommit);  // cancelled
    EXPECT_EQ(0, Pages());
    FireCtrlEvent(panelHandle, kMainOpen, kEventCommit);
    EXPECT_EQ(1, Pages());
    EXPECT_STREQ(path.c_str(), FiePathWithName);
    // The cancelled attempt counts as a request too, so there are two.
    ASSERT_EQ(2u, popups.requests.size());
    EXPECT_EQ("*.db", popups.requests[0].defaultSpec);
    EXPECT_EQ(0, popups.requests[0].button);
    EXPECT_EQ(1, popups.requests[0].restrictExt);
    EXPECT_EQ(0, popups.requests[0].allowMakeDir);
}

}  // namespace
