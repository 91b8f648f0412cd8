// The cursor shows only a point the user chose: switched on before any click its boxes stay
// empty (no 0, no date of 1900), a click shows the database's values, a value the log does not
// hold shows no number, and a new load forgets the point.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_model.h"
#include "viewer/viewer_main.h"

namespace {

constexpr int kRows = 6;
constexpr int kClicked = 2;  // the row the click lands on

using Values = std::vector<std::optional<double>>;

// Row i's values of a tag; every value has an exact binary form, so "%.3f" has one answer.
Values Row(const std::string& tag, int i) {
    const double k = i * 0.25;
    if (tag == "DFREQ_10S") return {-0.5 + k};
    if (tag == "URMS") return {220 + k, 221 + k, 222 + k};
    if (tag == "COSPHI") return {0.5 + k / 8, 0.75 + k / 8, std::nullopt};  // C never recorded
    if (tag == "ACTPWR_PHASE") return {100 + k, 101 + k, 102 + k, 103 + k};
    Values h(40);  // a harmonics phase: order n + 1 in column n
    for (int n = 0; n < 40; ++n) h[n] = n + k + (tag.back() - '0');
    return h;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

struct Page {
    const char* name;
    int tab;
    std::vector<const char*> tags;  // one per graph for the harmonics page, else one
};

const Page kPages[] = {
    {"one graph", 2, {"DFREQ_10S"}},
    {"three graphs", 14, {"URMS"}},
    {"three graphs, one phase never recorded", 19, {"COSPHI"}},
    {"four graphs", 15, {"ACTPWR_PHASE"}},
    {"harmonics", 3, {"UHARMSUBGROUP_L1_10M", "UHARMSUBGROUP_L2_10M", "UHARMSUBGROUP_L3_10M"}},
};

class CursorReadout : public ::testing::Test {
  protected:
    void SetUp() override {
        qeltest::StartViewerTabs();
        m_db = tmp.file("cursor.db");
        qeltest::LogDbBuilder db(m_db);
        for (const Page& p : kPages)
            for (const char* tag : p.tags)
                for (int i = 0; i < kRows; ++i)
                    db.Values(0, i + 1, tag, qeltest::SqlTime(2024, 1, 10, 0, i * 10, 0),
                              Row(tag, i));
    }
    std::string Text(int panel, int ctrl) {
        std::string s;
        GetCtrlVal(panel, ctrl, &s);
        return s;
    }
    // The date box and the value boxes of a page, date first.
    std::vector<std::string> Boxes(int tab) {
        const TabEntry& t = TabStr[tab];
        std::vector<std::string> b{Text(t.panel, kTypeCursorDateCtrl[t.type])};
        for (int g = 0; g < GraphsN[t.type]; ++g)
            b.push_back(Text(t.panel, kTypeValueCtrls[t.type][g]));
        return b;
    }
    void TickCursor(int tab) {
        SetCtrlVal(TabStr[tab].panel, kPageCursorSwitch, 1);
        ASSERT_EQ(kUiOk, FireCtrlEvent(TabStr[tab].panel, kPageCursorSwitch, kEventCommit));
    }
    std::string m_db;
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
    // "%c" of the C locale for the expected dates; the numbers stay in the run's locale.
    qeltest::ScopedLocale dates{LC_TIME, "C"};
};

TEST_F(CursorReadout, ShowsOnlyAChosenPoint) {
    ASSERT_EQ(0, LoadLodFile(m_db.c_str()));
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        const TabEntry& t = TabStr[p.tab];
        ASSERT_EQ(1, t.present);
        const int n = GraphsN[t.type];
        TickCursor(p.tab);
        for (const std::string& box : Boxes(p.tab)) {
            EXPECT_EQ("", box);
            EXPECT_EQ(std::string::npos, box.find("1900"));
        }
        // No cursor line at a point no one chose.
        for (int g = 0; g < n; ++g) {
            const GraphModel& gm = FindCtrl(t.panel, t.graphCtrl[g])->graph;
            EXPECT_EQ(1, gm.cursorCount);
            EXPECT_TRUE(IsAbsent(gm.cursor.x)) << g;
        }

        // A click near row kClicked of the first graph: the values of that row.
        const ReportRec& r = ReportData[t.sourceIndex[0]];
        const Values first = Row(p.tags[0], kClicked);
        ASSERT_EQ(kUiOk, SetGraphCursor(t.panel, t.graphCtrl[0], 1, r.times[kClicked] + 30,
                                        first[t.type == 2 ? 1 : 0].value()));
        ASSERT_EQ(kUiOk, FireCtrlEvent(t.panel, t.graphCtrl[0], kEventCommit));
        std::vector<std::string> want{"Wed Jan 10 00:20:00 2024"};
        for (int g = 0; g < n; ++g) {
            const Values v = Row(p.tags[t.type == 2 ? g : 0], kClicked);
            const std::optional<double> y = v[t.type == 2 ? t.harmIndex + 1 : g];
            want.push_back(y ? Fixed(*y, n == 1 ? 2 : 3) : std::string());
        }
        EXPECT_EQ(want, Boxes(p.tab));
    }

    // The same file again, the cursor still on: the new pages have no chosen point.
    ASSERT_EQ(0, LoadLodFile(m_db.c_str()));
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(1, TabStr[p.tab].cursorOn);
        for (const std::string& box : Boxes(p.tab)) EXPECT_EQ("", box);
    }
}

// A placement on the long page looks at a number of points that does not grow with the page:
// the searches of its three graphs over the ordered times, against every point of a scan.
TEST_F(CursorReadout, APlacementLooksAtFewPointsHoweverLongThePage) {
    std::vector<unsigned long> looked;
    for (const int rows : {5000, 522900}) {
        SCOPED_TRACE(rows);
        for (ReportRec& r : ReportData) r.Clear();
        ReportRec& r = ReportData[0];
        std::snprintf(r.name, sizeof r.name, "%s", "URMS");
        r.tagIndex = 19;
        r.valuesPerRow = 3;
        r.rowCount = rows;
        for (int j = 0; j < rows; ++j) {
            r.times.push_back(3.8e9 + 10.0 * j);
            for (double v : {220.0 + j % 7, 221.0, 222.0 + j % 5}) r.values.push_back(v);
        }
        ReportDataN = 1;
        RecalculateTabs();
        CreateTabs();
        DrawGraph(0);
        const TabEntry& t = TabStr[14];
        ASSERT_EQ(1, t.present);
        TickCursor(14);
        const int at = rows / 3;
        const unsigned long before = CursorPointVisits();
        ASSERT_EQ(kUiOk, SetGraphCursor(t.panel, t.graphCtrl[0], 1, r.times[at] + 3, 0));
        ASSERT_EQ(kUiOk, FireCtrlEvent(t.panel, t.graphCtrl[0], kEventCommit));
        looked.push_back(CursorPointVisits() - before);
        // Every graph's cursor on the chosen point.
        std::vector<double> xs;
        for (int g = 0; g < 3; ++g) {
            double x = 0, y = 0;
            ASSERT_EQ(kUiOk, GetGraphCursor(t.panel, t.graphCtrl[g], 1, &x, &y));
            xs.push_back(x);
        }
        EXPECT_EQ(std::vector<double>(3, r.times[at]), xs);
        EXPECT_EQ(
            (std::vector<std::string>{FormatDateTime(r.times[at], "%c"), Fixed(220.0 + at % 7, 3),
                                      Fixed(221.0, 3), Fixed(222.0 + at % 5, 3)}),
            Boxes(14));
    }
    // About two searches of log2(points) steps a graph: some forty points on the long page,
    // where a scan looks at all 522 900 of each graph.
    EXPECT_LT(looked[1], 3u * 2 * 21 + 12) << looked[1];
    EXPECT_LE(looked[1], looked[0] + 3 * 2 * 7 + 6) << looked[0] << " vs " << looked[1];
}

// Graphs that hold no point (a record shorter than the page, a harmonics phase not recorded):
// a click on one chooses nothing, and beside a chosen point they show no number.
TEST_F(CursorReadout, GraphsWithoutPointsShowNothing) {
    const std::string path = tmp.file("short.db");
    {
        qeltest::LogDbBuilder db(path);
        for (int i = 0; i < kRows; ++i) {
            const std::string at = qeltest::SqlTime(2024, 1, 10, 0, i * 10, 0);
            db.Values(0, i + 1, "IRMS", at, {1.5 + i});  // phase A only
            db.Values(0, i + 1, "UHARMSUBGROUP_L1_10M", at, Row("UHARMSUBGROUP_L1_10M", i));
        }
    }
    ASSERT_EQ(0, LoadLodFile(path.c_str()));
    for (int tab : {12, 3}) {
        SCOPED_TRACE(TabStr[tab].tag);
        const TabEntry& t = TabStr[tab];
        ASSERT_EQ(1, t.present);
        TickCursor(tab);
        // A click on the empty third graph.
        const int empty = t.graphCtrl[2];
        ASSERT_EQ(kUiOk, SetGraphCursor(t.panel, empty, 1, 0.5, 0.5));
        ASSERT_EQ(kUiOk, FireCtrlEvent(t.panel, empty, kEventCommit));
        for (const std::string& box : Boxes(tab)) EXPECT_EQ("", box);
        // A click on the first: its value, nothing beside it.
        const ReportRec& r = ReportData[t.sourceIndex[0]];
        ASSERT_EQ(kUiOk, SetGraphCursor(t.panel, t.graphCtrl[0], 1, r.times[kClicked],
                                        r.row(kClicked)[t.type == 2 ? 1 : 0]));
        ASSERT_EQ(kUiOk, FireCtrlEvent(t.panel, t.graphCtrl[0], kEventCommit));
        const std::string first = Fixed(r.row(kClicked)[t.type == 2 ? 1 : 0], 3);
        EXPECT_EQ((std::vector<std::string>{"Wed Jan 10 00:20:00 2024", first, "", ""}),
                  Boxes(tab));
    }
}

}  // namespace
