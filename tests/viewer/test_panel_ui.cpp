// The panel-UI layer without a window: widget values, tab pages, graphs, tables, popups, dates.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "tests/viewer/viewer_fixtures.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_ui.h"

namespace {

// The tests drive the panel layer by panel handle and control id, with no window behind it. Before
// each fixture test the definitions built in TestDefs are installed and panel 90 is loaded from
// them; the tests pass its handle to setters and read the result back through the matching
// getters. Controls that have a callback share one function, which appends to the global g_calls,
// so a test fires an event and then looks at what arrived. SetUp empties that list after the load.
// The date and file tests need no panel.
struct Call {
    int panel, control, event, d1, d2;
};
std::vector<Call> g_calls;

// Keeps the five integers it is given and drops the user pointer. Controls 4, 5 and 7 of the test
// panel are defined without it, so events on them never reach g_calls.
int Record(int panel, int control, int event, void*, int d1, int d2) {
    g_calls.push_back({panel, control, event, d1, d2});
    return 0;
}

enum { kTestPanel = 90, kTestPage = 91 };

// The vector is a function-local static, built by the lambda on the first call. InstallPanelDefs
// is given its address, so it has to outlive each test; a local copy would leave that pointer
// dangling.
const std::vector<PanelDef>& TestDefs() {
    static std::vector<PanelDef> defs = [] {
        std::vector<PanelDef> d;
        PanelDef p{kTestPanel, L"test", 800, 600, {}};
        p.controls.push_back(CtrlDef(1, CtrlKind::Button, L"b", Record, 0, 0, 50, 20));
        p.controls.push_back(CtrlDef(2, CtrlKind::Switch, L"s", Record, 0, 30, 50, 20));
        CtrlDef num(3, CtrlKind::Numeric, L"n", Record, 0, 60, 50, 20);
        // These limits decide what a set stores: 0 becomes 1, 99 becomes 31, and 15 stays as it
        // is.
        num.minValue = 1;
        num.maxValue = 31;
        p.controls.push_back(num);
        p.controls.push_back(CtrlDef(4, CtrlKind::Indicator, L"start", nullptr, 0, 90, 50, 20));
        p.controls.push_back(CtrlDef(5, CtrlKind::TextBox, nullptr, nullptr, 0, 120, 50, 20));
        p.controls.push_back(CtrlDef(6, CtrlKind::Color, nullptr, Record, 0, 150, 50, 20));
        p.controls.push_back(CtrlDef(7, CtrlKind::Tab, nullptr, nullptr, 100, 0, 600, 400));
        p.controls.push_back(CtrlDef(8, CtrlKind::Graph, nullptr, Record, 0, 400, 400, 200));
        CtrlDef t(9, CtrlKind::Table, nullptr, Record, 400, 400, 400, 200);
        // One column of each cell type. A row inserted with type -1 takes its cell types from
        // here, so the table test finds kCellClick in column 3.
        t.columns = {{L"a", kCellText, 80}, {L"b", kCellNumber, 80}, {L"c", kCellClick, 80}};
        p.controls.push_back(t);
        d.push_back(p);
        PanelDef page{kTestPage, L"page", 600, 370, {}};
        // The indicator has no label, so a text found on a tab page later can't come from the
        // definition; it must have been copied from the loaded template.
        page.controls.push_back(CtrlDef(1, CtrlKind::Indicator, nullptr, nullptr, 0, 0, 50, 20));
        // This graph has the recording callback, which lets the popup test show that events on the
        // popup itself still arrive.
        page.controls.push_back(CtrlDef(2, CtrlKind::Graph, nullptr, Record, 0, 30, 400, 200));
        d.push_back(page);
        return d;
    }();
    return defs;
}

class PanelUi : public ::testing::Test {
  protected:
    void SetUp() override {
        // The definitions must be in place before LoadPanel looks up kTestPanel in them. g_calls
        // is cleared last, so anything recorded by an earlier test or during the load is not
        // counted.
        InstallPanelDefs(&TestDefs());
        panel = LoadPanel(0, kTestPanel);
        ASSERT_GT(panel, 0);
        g_calls.clear();
    }
    // Each test loads and discards its own panel, so values, dimming, plots and rows set by one
    // test don't reach the next.
    void TearDown() override { DiscardPanel(panel); }
    int panel = 0;
};

TEST_F(PanelUi, WidgetValuesSetAndGetAsEachKindDefines) {
    // The cases run in order on the same panel, and each one overwrites what the one before it
    // left in that control. For the colour, 0x7F00FF00 loses its top byte and reads back as
    // 0x00FF00.
    struct Case {
        int ctrl;
        int set;
        int want;  // INT_MIN: the set is refused
    } cases[] = {
        {1, 1, INT32_MIN},  // a button holds no value
        {2, 1, 1},
        {2, 5, 1},
        {2, 0, 0},  // a switch is binary
        {3, 15, 15},
        {3, 0, 1},
        {3, 99, 31},  // a field keeps its range
        {6, 0x123456, 0x123456},
        {6, 0x7F00FF00, 0x00FF00},  // a colour is 0x00RRGGBB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.ctrl << " set " << c.set);
        int rc = SetCtrlVal(panel, c.ctrl, c.set);
        // A refused set has no value to compare, so the case ends here without a read.
        if (c.want == INT32_MIN) {
            EXPECT_LT(rc, 0);
            continue;
        }
        EXPECT_EQ(kUiOk, rc);
        // Starts at -1, which no case wants, so a getter that reports success without writing is
        // caught.
        int got = -1;
        EXPECT_EQ(kUiOk, GetCtrlVal(panel, c.ctrl, &got));
        EXPECT_EQ(c.want, got);
    }
    // Indicators keep the last text (their label first), text boxes append.
    std::string s;
    // Read before any set, so the text can only be the label L"start" from the definition.
    GetCtrlVal(panel, 4, &s);
    EXPECT_EQ("start", s);
    SetCtrlVal(panel, 4, "один");
    // Narrow and wide text go through different overloads, but both are read back as UTF-8. The
    // second set replaces the first instead of being added to it.
    SetCtrlVal(panel, 4, wxS("два"));
    char buf[16];
    GetCtrlVal(panel, 4, buf, sizeof buf);
    EXPECT_STREQ("два", buf);
    SetCtrlVal(panel, 5, wxS("Первая строка.\n"));
    SetCtrlVal(panel, 5, "second\n");
    GetCtrlVal(panel, 5, &s);
    EXPECT_EQ("Первая строка.\nsecond\n", s);
    // Room for three bytes and the terminator. The text starts with two letters of two bytes each,
    // so the cut falls inside the second letter: the limit counts bytes, not characters.
    char small[4];
    GetCtrlVal(panel, 5, small, sizeof small);
    EXPECT_STREQ("\xD0\x9F\xD0", small);  // cut to the buffer, terminated
    // Any control can be dimmed; a dimmed control sends no events.
    for (int id = 1; id <= 9; ++id) {
        EXPECT_EQ(kUiOk, SetCtrlAttribute(panel, id, kAttrDimmed, 1)) << id;
        int d = 0;
        GetCtrlAttribute(panel, id, kAttrDimmed, &d);
        EXPECT_EQ(1, d) << id;
    }
    // Control 1 is still dimmed from the loop. The empty list also shows that the earlier
    // SetCtrlVal calls on controls 2, 3 and 6 did not run their callback: setting a value from
    // code sends no event.
    FireCtrlEvent(panel, 1, kEventCommit);
    EXPECT_TRUE(g_calls.empty());
    SetCtrlAttribute(panel, 1, kAttrDimmed, 0);
    // The two trailing integers are the event data and must reach the callback unchanged and in
    // this order.
    FireCtrlEvent(panel, 1, kEventCommit, 3, 4);
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(panel, g_calls[0].panel);
    EXPECT_EQ(1, g_calls[0].control);
    EXPECT_EQ(kEventCommit, g_calls[0].event);
    EXPECT_EQ(3, g_calls[0].d1);
    EXPECT_EQ(4, g_calls[0].d2);
    // An unknown control and an unknown panel both give a negative result, which is how this layer
    // reports failure.
    EXPECT_LT(SetCtrlVal(panel, 42, 1), 0);
    EXPECT_LT(SetCtrlVal(999, 1, 1), 0);
}

TEST_F(PanelUi, TabPagesAreFreshCopiesWithTheirOwnLabels) {
    const int tmpl = LoadPanel(0, kTestPage);
    // The text is set on the loaded template, so the pages must copy its current state and not
    // just its definition.
    SetCtrlVal(tmpl, 1, "from template");
    // The result is the index of the new page. Index -1 appends, giving 0 and then 1; inserting at
    // 0 moves both older pages one place to the right.
    EXPECT_EQ(0, InsertPanelAsTabPage(panel, 7, -1, tmpl));
    EXPECT_EQ(1, InsertPanelAsTabPage(panel, 7, -1, tmpl));
    EXPECT_EQ(0, InsertPanelAsTabPage(panel, 7, 0, tmpl));
    int n = 0;
    GetNumTabPages(panel, 7, &n);
    ASSERT_EQ(3, n);
    int pages[3];
    // The handles are kept in page order, because the checks after the deletion need them when the
    // tab can no longer supply them.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(kUiOk, GetPanelHandleFromTabPage(panel, 7, i, &pages[i]));
        EXPECT_NE(tmpl, pages[i]);
        std::string s;
        GetCtrlVal(pages[i], 1, &s);
        EXPECT_EQ("from template", s);
    }
    EXPECT_NE(pages[0], pages[1]);
    // A write to one copy must show neither in the template nor in a sibling page.
    SetCtrlVal(pages[1], 1, "changed");
    std::string s;
    GetCtrlVal(tmpl, 1, &s);
    EXPECT_EQ("from template", s);
    GetCtrlVal(pages[2], 1, &s);
    EXPECT_EQ("from template", s);

    EXPECT_EQ(kUiOk, SetTabPageAttribute(panel, 7, 1, kAttrTabLabelText, wxS("URMS")));
    EXPECT_EQ(kUiOk, SetTabPageAttribute(panel, 7, 1, kAttrTabLabelColor, 0xFF0000));
    EXPECT_EQ(kUiOk, SetTabPageAttribute(panel, 7, 1, kAttrTabLabelBold, 1));
    std::string label;
    int colour = 0, bold = 0;
    GetTabPageAttribute(panel, 7, 1, kAttrTabLabelText, &label);
    GetTabPageAttribute(panel, 7, 1, kAttrTabLabelColor, &colour);
    GetTabPageAttribute(panel, 7, 1, kAttrTabLabelBold, &bold);
    EXPECT_EQ("URMS", label);
    EXPECT_EQ(0xFF0000, colour);
    EXPECT_EQ(1, bold);
    // Page 0 keeps colour 0, as label attributes belong to one page and not to the whole tab
    // control.
    GetTabPageAttribute(panel, 7, 0, kAttrTabLabelColor, &colour);
    EXPECT_EQ(0, colour);
    // Three pages have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_LT(SetTabPageAttribute(panel, 7, 3, kAttrTabLabelBold, 1), 0);

    // Deleting every page discards the page panels; the template stays.
    EXPECT_EQ(kUiOk, DeleteTabPage(panel, 7, 0, -1));
    GetNumTabPages(panel, 7, &n);
    EXPECT_EQ(0, n);
    // A discarded handle no longer resolves. FindPanel gives null for it, so code that holds on to
    // a page handle can find out that the page is gone.
    for (int h : pages) EXPECT_EQ(nullptr, FindPanel(h));
    EXPECT_NE(nullptr, FindPanel(tmpl));
    // The tab control holds copies and does not own the template, so whoever loaded it must
    // discard it.
    DiscardPanel(tmpl);
}

TEST_F(PanelUi, PlotsGiveTheirDataBackAndKeepTheirAttributes) {
    const double x[4] = {10, 20, 30, 40}, y[4] = {1.5, -2, 3.25, 4};
    const int plot = PlotXY(panel, 8, x, y, 4, 0, 24, 0, 1, 0x000080);
    ASSERT_GT(plot, 0);
    const int line = PlotLine(panel, 8, 10, 3, 40, 3, 0xFF0000);
    ASSERT_GT(line, 0);
    EXPECT_NE(plot, line);
    int xs = 0, ys = 0;
    // Sizes are in bytes, not points: 4 points of 8-byte doubles make 32.
    GetPlotAttribute(panel, 8, plot, kAttrPlotXSize, &xs);
    GetPlotAttribute(panel, 8, plot, kAttrPlotYSize, &ys);
    EXPECT_EQ(32, xs);
    EXPECT_EQ(32, ys);
    // The data getters take a bare pointer with no length, so the buffers must be sized from the
    // byte counts first: 32 / 8 = 4 elements.
    std::vector<double> bx(xs / 8), by(ys / 8);
    EXPECT_EQ(kUiOk, GetPlotAttribute(panel, 8, plot, kAttrPlotXData, bx.data()));
    EXPECT_EQ(kUiOk, GetPlotAttribute(panel, 8, plot, kAttrPlotYData, by.data()));
    EXPECT_EQ(std::vector<double>(x, x + 4), bx);
    EXPECT_EQ(std::vector<double>(y, y + 4), by);
    // A line is stored as its two end points, so each coordinate takes 2 x 8 = 16 bytes.
    GetPlotAttribute(panel, 8, line, kAttrPlotXSize, &xs);
    EXPECT_EQ(16, xs);

    for (int role : {kPlotData, kPlotDanger, kPlotAlarm}) {
        EXPECT_EQ(kUiOk, SetPlotAttribute(panel, 8, line, kAttrPlotRole, role));
        int got = 0;
        GetPlotAttribute(panel, 8, line, kAttrPlotRole, &got);
        EXPECT_EQ(role, got);
    }
    SetPlotAttribute(panel, 8, plot, kAttrPlotPoints, 1);
    int pts = 0;
    GetPlotAttribute(panel, 8, plot, kAttrPlotPoints, &pts);
    EXPECT_EQ(1, pts);
    // The graph's own attributes: colours drawn, the others kept.
    const struct {
        int attr, value;
    } attrs[] = {{kAttrGridColor, 0x112233}, {kAttrPlotAreaColor, 0x445566},
                 {kAttrGraphKeep1118, 810},  {kAttrGraphKeep1129, 60},
                 {kAttrGraphKeep1139, 1},    {kAttrCursorCount, 1}};
    for (auto a : attrs) {
        EXPECT_EQ(kUiOk, SetCtrlAttribute(panel, 8, a.attr, a.value)) << a.attr;
        int got = -1;
        GetCtrlAttribute(panel, 8, a.attr, &got);
        EXPECT_EQ(a.value, got) << a.attr;
    }

    EXPECT_EQ(kUiOk, DeleteGraphPlot(panel, 8, plot, 1));
    // The handle of a deleted plot is refused, while the handle of the other plot stays valid;
    // deleting does not renumber what is left.
    EXPECT_LT(GetPlotAttribute(panel, 8, plot, kAttrPlotXSize, &xs), 0);
    EXPECT_EQ(kUiOk, GetPlotAttribute(panel, 8, line, kAttrPlotXSize, &xs));
    // Plot -1 stands for all plots of the graph. The model is then inspected directly, since no
    // handle is left to ask with.
    EXPECT_EQ(kUiOk, DeleteGraphPlot(panel, 8, -1, 1));
    EXPECT_TRUE(FindCtrl(panel, 8)->graph.plots.empty());
}

TEST_F(PanelUi, AxisRangesFollowTheirModes) {
    double lo, hi;
    int mode;
    ASSERT_EQ(kUiOk, SetAxisRange(panel, 8, kScaleManual, 100, 200, kScaleManual, -1, 1));
    // -1 leaves an axis as it is.
    ASSERT_EQ(kUiOk, SetAxisRange(panel, 8, kScaleUnchanged, 0, 0, kScaleManual, 5, 10));
    GetAxisScalingMode(panel, 8, kAxisX, &mode, &lo, &hi);
    EXPECT_EQ(kScaleManual, mode);
    EXPECT_EQ(100, lo);
    EXPECT_EQ(200, hi);
    GetAxisScalingMode(panel, 8, kAxisLeftY, &mode, &lo, &hi);
    EXPECT_EQ(5, lo);
    EXPECT_EQ(10, hi);
    // An inverted range is refused and changes neither axis.
    EXPECT_LT(SetAxisRange(panel, 8, kScaleManual, 300, 400, kScaleManual, 9, 2), 0);
    // The X half of the refused call, 300 to 400, was valid by itself. Finding 100 here shows that
    // both halves are checked before either is stored.
    GetAxisScalingMode(panel, 8, kAxisX, &mode, &lo, &hi);
    EXPECT_EQ(100, lo);
    EXPECT_LT(SetAxisScalingMode(panel, 8, kAxisLeftY, kScaleManual, 3, 1), 0);
    GetAxisScalingMode(panel, 8, kAxisLeftY, &mode, &lo, &hi);
    EXPECT_EQ(5, lo);
    // A zero-width range is widened around its value.
    EXPECT_EQ(kUiOk, SetAxisScalingMode(panel, 8, kAxisX, kScaleManual, 3000, 3000));
    GetAxisScalingMode(panel, 8, kAxisX, &mode, &lo, &hi);
    // Only the direction of the widening is fixed here, not its amount.
    EXPECT_LT(lo, 3000);
    EXPECT_GT(hi, 3000);
    // Zero is tried separately because a margin taken as a share of the value would be 0 here and
    // leave the range with no width.
    EXPECT_EQ(kUiOk, SetAxisScalingMode(panel, 8, kAxisLeftY, kScaleManual, 0, 0));
    GetAxisScalingMode(panel, 8, kAxisLeftY, &mode, &lo, &hi);
    EXPECT_LT(lo, 0);
    EXPECT_GT(hi, 0);
    // Comparisons with NaN are false, so a test for "low above high" alone would let this through.
    EXPECT_LT(SetAxisScalingMode(panel, 8, kAxisLeftY, kScaleManual, NAN, 1), 0);
}

TEST_F(PanelUi, CursorSnapsToTheNearestDataPointWhenAsked) {
    const double x[3] = {0, 100, 200}, y[3] = {10, 50, 20};
    PlotXY(panel, 8, x, y, 3, 0, 24, 0, 1, 0);
    // Its ends lie at x 0 and 200, the same as two data points. The wanted values 10 and 20 at
    // those places, not 45, show that the line was left out.
    PlotLine(panel, 8, 0, 45, 200, 45, 0xFF0000);  // a threshold line is no data point
    SetAxisRange(panel, 8, kScaleManual, 0, 200, kScaleManual, 0, 100);
    double cx, cy;
    // Cursors are numbered from 1, and number 1 exists only after kAttrCursorCount has been raised
    // to 1.
    EXPECT_LT(GetGraphCursor(panel, 8, 1, &cx, &cy), 0);  // no cursor yet
    SetCtrlAttribute(panel, 8, kAttrCursorCount, 1);
    SetCursorAttribute(panel, 8, 1, kAttrCursorColor, 0xFF0000);
    SetCursorAttribute(panel, 8, 1, kAttrCursorKeep1200, 1);
    ASSERT_EQ(kUiOk, SetGraphCursor(panel, 8, 1, 90, 44));
    GetGraphCursor(panel, 8, 1, &cx, &cy);
    EXPECT_EQ(90, cx);  // free cursor
    EXPECT_EQ(44, cy);
    // Snapping acts on the positions set from here on. Each wanted point is also the nearest in x:
    // 160 is 40 away from 200 and 60 away from 100, so it goes to 200.
    SetCursorAttribute(panel, 8, 1, kAttrCursorSnap, 1);
    const struct {
        double x, y, wantX, wantY;
    } cases[] = {{90, 45, 100, 50}, {160, 25, 200, 20}, {30, 10, 0, 10}, {140, 100, 100, 50}};
    for (auto c : cases) {
        SetGraphCursor(panel, 8, 1, c.x, c.y);
        GetGraphCursor(panel, 8, 1, &cx, &cy);
        EXPECT_EQ(c.wantX, cx) << c.x << "," << c.y;
        EXPECT_EQ(c.wantY, cy) << c.x << "," << c.y;
    }
    int v = 0;
    GetCursorAttribute(panel, 8, 1, kAttrCursorColor, &v);
    EXPECT_EQ(0xFF0000, v);
    GetCursorAttribute(panel, 8, 1, kAttrCursorKeep1200, &v);
    EXPECT_EQ(1, v);
}

// The search over ordered times keeps the rules of a scan from the first point: a tie goes to
// the earlier point, equal times to the first of them, a point with a value before any without,
// and a plot of no values to its nearest time.
TEST_F(PanelUi, CursorSnapsInOrderedTimesAsAScanWould) {
    const double kNan = NAN;
    // In the gap case the time asked is 24. The nearest time, 20, has no value, so the choice is
    // between 10 (14 away) and 40 (16 away), and 10 wins. With equal times the asked value plays
    // no part: 9 is closer to 6 than to 2, yet the first point, 2, is taken.
    const struct Case {
        const char* name;
        std::vector<double> x, y;
        double at, wantX, wantY;  // wantY NaN: no value
        // NaN here turns the search round to points without a value. At 36 the nearest time is 40,
        // but it has a value, so the cursor goes to 30. If every point has a value, the cursor
        // itself becomes NaN.
        double ask = 9;           // the value asked for with the time
    } cases[] = {
        {"before the first", {10, 20, 30}, {1, 2, 3}, -5, 10, 1},
        {"after the last", {10, 20, 30}, {1, 2, 3}, 99, 30, 3},
        {"on a point", {10, 20, 30}, {1, 2, 3}, 20, 20, 2},
        {"half way: the earlier", {10, 20, 30}, {1, 2, 3}, 25, 20, 2},
        {"equal times: the first", {10, 20, 20, 20, 30}, {1, 2, 5, 6, 3}, 21, 20, 2},
        {"equal times ahead: the first", {10, 20, 20, 30}, {1, 2, 5, 3}, 19, 20, 2},
        {"a gap: the nearest with a value", {10, 20, 30, 40}, {1, kNan, kNan, 4}, 24, 10, 1},
        {"no values: the nearest time", {10, 20, 30}, {kNan, kNan, kNan}, 24, 20, kNan},
        {"one point", {10}, {7}, 1e9, 10, 7},
        {"no value asked: the nearest without",
         {10, 20, 30, 40},
         {1, kNan, kNan, 4},
         36,
         30,
         kNan,
         kNan},
        {"no value asked, none without: nothing", {10, 20}, {1, 2}, 12, kNan, kNan, kNan},
    };
    SetCtrlAttribute(panel, 8, kAttrCursorCount, 1);
    SetCursorAttribute(panel, 8, 1, kAttrCursorSnap, 1);
    // Some cases ask for -5, 99 or 1e9, outside this axis, and must still snap to a data point.
    SetAxisRange(panel, 8, kScaleManual, 0, 50, kScaleManual, 0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The graph is shared by all cases, so points left from the previous one would be
        // candidates too.
        DeleteGraphPlot(panel, 8, -1, 0);
        PlotXY(panel, 8, c.x.data(), c.y.data(), c.x.size(), 0, 24, 0, 1, 0);
        PlotLine(panel, 8, 0, 45, 200, 45, 0xFF0000);  // no data point
        ASSERT_EQ(kUiOk, SetGraphCursor(panel, 8, 1, c.at, c.ask));
        double cx = 0, cy = 0;
        GetGraphCursor(panel, 8, 1, &cx, &cy);
        // NaN equals nothing, not even itself, so EXPECT_EQ could never pass for it.
        if (std::isnan(c.wantX))
            EXPECT_TRUE(std::isnan(cx)) << cx;
        else
            EXPECT_EQ(c.wantX, cx);
        if (std::isnan(c.wantY))
            EXPECT_TRUE(std::isnan(cy)) << cy;
        else
            EXPECT_EQ(c.wantY, cy);
    }
}

TEST_F(PanelUi, TableRowsAreAddedDeletedAndClicked) {
    // Index -1 appends, and type -1 takes the cell types from the columns. The result is the
    // number of the first new row, counted from 1: two rows give 1, one more gives 3.
    EXPECT_EQ(1, InsertTableRows(panel, 9, -1, 2, -1));
    EXPECT_EQ(3, InsertTableRows(panel, 9, -1, 1, -1));
    int rows = 0, cols = 0;
    GetNumTableRows(panel, 9, &rows);
    GetNumTableColumns(panel, 9, &cols);
    EXPECT_EQ(3, rows);
    EXPECT_EQ(3, cols);
    int type = -1;
    // MakePoint takes the column first and then the row, so this is column 3 of row 2.
    GetTableCellAttribute(panel, 9, MakePoint(3, 2), kAttrCellType, &type);
    EXPECT_EQ(kCellClick, type);  // from the column
    EXPECT_EQ(kUiOk, SetTableCellVal(panel, 9, MakePoint(1, 2), wxS("Максимум")));
    EXPECT_EQ(kUiOk, SetTableCellVal(panel, 9, MakePoint(2, 2), 4.25));
    std::string s;
    GetTableCellVal(panel, 9, MakePoint(1, 2), &s);
    EXPECT_EQ("Максимум", s);
    double v = 0;
    GetTableCellVal(panel, 9, MakePoint(2, 2), &v);
    EXPECT_EQ(4.25, v);
    EXPECT_LT(SetTableCellVal(panel, 9, MakePoint(0, 1), 1.0), 0);  // a header holds no value
    // With three columns and three rows, row 4 here and column 4 in the next call are each one
    // past the end.
    EXPECT_LT(SetTableCellVal(panel, 9, MakePoint(1, 4), 1.0), 0);
    EXPECT_LT(SetTableCellVal(panel, 9, MakePoint(4, 1), 1.0), 0);

    const struct {
        int attr, value;
    } cellAttrs[] = {{kAttrCellTextColor, 0xFF0000},
                     {kAttrCellBold, 1},
                     {kAttrCellUnderline, 1},
                     {kAttrCellType, kCellClick}};
    // The cell is in a text column, so reading back kCellClick shows that a cell's own type
    // overrides the column's.
    for (auto a : cellAttrs) {
        EXPECT_EQ(kUiOk, SetTableCellAttribute(panel, 9, MakePoint(1, 1), a.attr, a.value));
        int got = -1;
        GetTableCellAttribute(panel, 9, MakePoint(1, 1), a.attr, &got);
        EXPECT_EQ(a.value, got);
    }
    EXPECT_EQ(kUiOk, SetTableRowAttribute(panel, 9, 1, kAttrRowKeep1621, 0));
    EXPECT_EQ(kUiOk, SetTableRowAttribute(panel, 9, 1, kAttrRowHeight, 35));
    int h = 0;
    GetTableRowAttribute(panel, 9, 1, kAttrRowHeight, &h);
    EXPECT_EQ(35, h);
    EXPECT_EQ(kUiOk, SetCtrlAttribute(panel, 9, kAttrTableKeep1518, 35));

    // Inserted before row 2: the old row 2 moves down with its values.
    InsertTableRows(panel, 9, 2, 1, kCellText);
    GetTableCellVal(panel, 9, MakePoint(1, 3), &s);
    EXPECT_EQ("Максимум", s);
    // Removing the inserted row brings the text back from row 3 to row 2.
    EXPECT_EQ(kUiOk, DeleteTableRows(panel, 9, 2, 1));
    GetTableCellVal(panel, 9, MakePoint(1, 2), &s);
    EXPECT_EQ("Максимум", s);
    FireCtrlEvent(panel, 9, kEventCommit, 2, 3);
    // Exactly one call: inserting, filling and deleting rows above sent no event of their own.
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(2, g_calls[0].d1);
    EXPECT_EQ(3, g_calls[0].d2);
    EXPECT_EQ(kUiOk, DeleteTableRows(panel, 9, 1, -1));
    GetNumTableRows(panel, 9, &rows);
    EXPECT_EQ(0, rows);
}

TEST_F(PanelUi, PopupDisablesTheOtherPanelsUntilRemoved) {
    // Stands in for the dialogs: it records messages and requests and answers file requests from a
    // list, so no call waits for a user.
    qeltest::ScriptedPopups popups;
    const int popup = LoadPanel(0, kTestPage);
    EXPECT_EQ(kUiOk, InstallPopup(popup));  // returns at once
    EXPECT_EQ(popup, GetActivePopup());
    FireCtrlEvent(panel, 1, kEventCommit);
    EXPECT_TRUE(g_calls.empty());
    FireCtrlEvent(popup, 2, kEventCommit);
    EXPECT_EQ(1u, g_calls.size());
    EXPECT_EQ(kUiOk, RemovePopup(0));
    EXPECT_EQ(0, GetActivePopup());
    // The count goes from 1 to 2, not 3: the event fired while the popup was up was dropped, not
    // held back for later.
    FireCtrlEvent(panel, 1, kEventCommit);
    EXPECT_EQ(2u, g_calls.size());
    DiscardPanel(popup);

    MessagePopup(wxS("Помощь"), wxS("Текст"));
    ASSERT_EQ(1u, popups.messages.size());
    EXPECT_EQ("Помощь|Текст", popups.messages[0]);
    // The answers are used up in order, and an empty one means the user cancelled.
    popups.fileAnswers = {"/tmp/x.db", ""};
    std::string path;
    EXPECT_EQ(kFileNew, FileSelectPopup("", "*.db", "", "", 0, 0, 1, 1, 0, &path));
    EXPECT_EQ("/tmp/x.db", path);
    EXPECT_EQ("*.db", popups.requests[0].defaultSpec);
    EXPECT_EQ(kFileNone, FileSelectPopup("", "*.db", "", "", 0, 0, 1, 1, 0, &path));
    EXPECT_EQ("/tmp/x.db", path);  // untouched on cancel
}

TEST(PanelUiDates, SecondsSince1900OfTheWallClock) {
    qeltest::ScopedTz tz("Europe/Berlin");
    double t = 0;
    // The arguments run hour, minute, second, month, day, year. From 1900 to 1970 there are 25567
    // days, and 25567 x 86400 = 2208988800. Going through Berlin local time would shift this by an
    // hour.
    ASSERT_EQ(kUiOk, MakeDateTime(0, 0, 0, 1, 1, 1970, &t));
    EXPECT_EQ(2208988800.0, t);
    ASSERT_EQ(kUiOk, MakeDateTime(0, 0, 0, 1, 1, 1900, &t));
    EXPECT_EQ(0.0, t);
    // In the spring-forward gap here; calendar arithmetic knows no zone.
    ASSERT_EQ(kUiOk, MakeDateTime(2, 30, 0, 3, 31, 2024, &t));
    // On this date Berlin clocks jump from 02:00 to 03:00, so a conversion through local time
    // would move 02:30. The elements must come back exactly as given.
    int h, mi, s, mo, d, y;
    ASSERT_EQ(kUiOk, GetDateTimeElements(t, &h, &mi, &s, &mo, &d, &y));
    EXPECT_EQ(2, h);
    EXPECT_EQ(30, mi);
    EXPECT_EQ(0, s);
    EXPECT_EQ(3, mo);
    EXPECT_EQ(31, d);
    EXPECT_EQ(2024, y);
    EXPECT_EQ("2024-03-31 02:30:00", FormatDateTime(t, "%Y-%m-%d %H:%M:%S"));
    // Beyond 32-bit seconds from 1900 and on leap days.
    ASSERT_EQ(kUiOk, MakeDateTime(23, 59, 59, 2, 29, 2040, &t));
    // An unsigned 32-bit count of seconds from 1900 runs out in 2036, so this date needs the
    // double.
    EXPECT_EQ("2040-02-29 23:59:59", FormatDateTime(t, "%Y-%m-%d %H:%M:%S"));
    ASSERT_EQ(kUiOk, MakeDateTime(12, 0, 0.75, 12, 31, 2023, &t));
    GetDateTimeElements(t, &h, &mi, &s, &mo, &d, &y);
    EXPECT_EQ(0, s);  // the fraction is dropped
    // Month 13 and hour 24 are refused, not carried over into the next year or day.
    EXPECT_LT(MakeDateTime(0, 0, 0, 13, 1, 2024, &t), 0);
    EXPECT_LT(MakeDateTime(24, 0, 0, 1, 1, 2024, &t), 0);
}

TEST(PanelUiDates, PercentCFollowsTheLocale) {
    qeltest::ScopedLocale dates(LC_TIME, "C");
    double t = 0;
    MakeDateTime(2, 30, 0, 3, 31, 2024, &t);
    EXPECT_EQ("Sun Mar 31 02:30:00 2024", FormatDateTime(t, "%c"));
    MakeDateTime(0, 0, 0, 1, 1, 1900, &t);
    EXPECT_EQ("Mon Jan  1 00:00:00 1900", FormatDateTime(t, "%c"));
    MakeDateTime(14, 5, 9, 7, 4, 2026, &t);
    EXPECT_EQ("Sat Jul  4 14:05:09 2026", FormatDateTime(t, "%c"));
    char buf[8];
    // The text has 24 characters and needs 25 bytes. Unlike the text getter of a control, this
    // call fails instead of cutting.
    EXPECT_LT(FormatDateTimeString(t, "%c", buf, sizeof buf), 0);  // too small a buffer
}

TEST(PanelUiFiles, PathsAndFileSizes) {
    std::string drive, dir, file;
    SplitPath("/a/b c/qel_viewer", &drive, &dir, &file);
    EXPECT_EQ("", drive);
    // The folder keeps its closing slash, so folder and file joined give the path back.
    EXPECT_EQ("/a/b c/", dir);
    EXPECT_EQ("qel_viewer", file);
    qeltest::TempDir tmp;
    qeltest::WriteFile(tmp.file("f.db"), "12345");
    long size = 0;
    EXPECT_EQ(kUiOk, GetFileSize(tmp.file("f.db"), &size));
    EXPECT_EQ(5, size);
    EXPECT_LT(GetFileSize(tmp.file("none.db"), &size), 0);
    EXPECT_LT(GetFileSize(tmp.path(), &size), 0);  // a folder is no file
    std::string full;
    GetFullPathFromProject("qel_viewer.set", &full);
    // Only the tail is checked, because the folder in front depends on where the test runs.
    EXPECT_NE(std::string::npos, full.find("/qel_viewer.set"));
}

}  // namespace

// A date typed into an axis end: only one that exists, never moved to a neighbouring day.
TEST(PanelDates, TypedDateTimesThatExist) {
    // The time may be left out, but a date must be complete. 29.02.2023 fails because 2023 is no
    // leap year, and "1e1" fails although a floating-point reader would take it as 10.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"29.02.2024 12:30:15", true},
                 {"29.02.2024", true},
                 {"29.02.2023 00:00:00", false},
                 {"31.02.2024 00:00:00", false},
                 {"32.01.2024 00:00:00", false},
                 {"10.13.2024 00:00:00", false},
                 {"10.01.2024 25:00:00", false},
                 {"10.01.2024 23:60:00", false},
                 {"10,01.2024", false},
                 {"10.01.2024 1e1:00:00", false},
                 {"", false},
                 {"10.01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double t = -1;
        EXPECT_EQ(ParseDateTimeText(c.text, &t) == kUiOk, c.ok);
        if (!c.ok) continue;
        int h, mi, s, mo, d, y;
        ASSERT_EQ(GetDateTimeElements(t, &h, &mi, &s, &mo, &d, &y), kUiOk);
        // Fixed numbers are enough here, since both accepted texts name 29.02.2024.
        EXPECT_EQ(d, 29);
        EXPECT_EQ(mo, 2);
        EXPECT_EQ(y, 2024);
    }
}
