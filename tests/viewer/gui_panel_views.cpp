// The layer's wx views on a display: a graph drawn into a bitmap, mouse actions turned into the
// graph's and table's events, tab pages shown, and a panel's JPEG picture read back.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/test_support.h"
#include "support/typed_numbers.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"

namespace {

// One callback as the test saw it. For a table's commit d1 is the row and d2 the column, both from
// 1; for an axis change d1 is the axis.
struct Call {
    int control, event, d1, d2;
};
// Calls in order of arrival. It outlives a single test, so SetUp empties it, and tests empty it
// again before a step whose events they wait for.
std::vector<Call> g_calls;

// Callback of the graph and the table; it notes the event and changes nothing in the panel. The
// tab control has no callback, so it leaves no entries here.
int Record(int, int control, int event, void*, int d1, int d2) {
    g_calls.push_back({control, event, d1, d2});
    return 0;
}

enum { kViewPanel = 80, kViewPage = 81 };
// Colours as 0xRRGGBB, the order in which Near takes them apart. They lie far enough apart for the
// tolerances used below, so that a pixel of one is not counted as another.
const int kArea = 0xFFFFE0, kGrid = 0x00C000, kData = 0x000080, kAlarm = 0xFF0000,
          kDanger = 0x808000;

// Held in a static because InstallPanelDefs is given its address, which must stay good from one
// test to the next. Control 1 is the graph, 2 the table and 3 the tab; the table's columns are
// text, number and click, in that order.
const std::vector<PanelDef>& Defs() {
    static std::vector<PanelDef> defs = [] {
        std::vector<PanelDef> d;
        PanelDef p{kViewPanel, L"views", 900, 600, {}};
        p.controls.push_back(CtrlDef(1, CtrlKind::Graph, nullptr, Record, 10, 10, 500, 300));
        CtrlDef t(2, CtrlKind::Table, nullptr, Record, 10, 320, 400, 150);
        t.columns = {{L"a", kCellText, 100}, {L"b", kCellNumber, 100}, {L"c", kCellClick, 100}};
        p.controls.push_back(t);
        p.controls.push_back(CtrlDef(3, CtrlKind::Tab, nullptr, nullptr, 520, 10, 370, 300));
        d.push_back(p);
        PanelDef page{kViewPage, L"page", 360, 260, {}};
        page.controls.push_back(
            CtrlDef(1, CtrlKind::Indicator, L"on the page", nullptr, 5, 5, 200, 20));
        d.push_back(page);
        return d;
    }();
    return defs;
}

// Each channel must lie within tol on its own. For kData, 0x000080, and a tolerance of 24 that
// means blue from 104 to 152 with red and green at most 24.
bool Near(const wxImage& img, int x, int y, int rgb, int tol) {
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return std::abs(img.GetRed(x, y) - r) <= tol && std::abs(img.GetGreen(x, y) - g) <= tol &&
           std::abs(img.GetBlue(x, y) - b) <= tol;
}

// The default tolerance leaves room for smoothed line edges; checks of flat areas pass a tighter
// one.
int Count(const wxImage& img, const wxRect& r, int rgb, int tol = 24) {
    int n = 0;
    for (int y = r.y; y < r.GetBottom(); ++y)
        for (int x = r.x; x < r.GetRight(); ++x) n += Near(img, x, y, rgb, tol);
    return n;
}

// Fixture with one loaded panel, not yet displayed. A test first prepares the model, then calls
// Show, which finds the graph's window, and then acts with real input and reads the result from
// g_calls, popups or the model.
class PanelViews : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pumping needs an active event loop, so this comes before any window work.
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        // The definitions go in first, since LoadPanel finds the panel by its id.
        InstallPanelDefs(&Defs());
        panel = LoadPanel(0, kViewPanel);
        ASSERT_GT(panel, 0);
        // A level data line, alarm above, danger below, over a day from 2024-01-01.
        MakeDateTime(0, 0, 0, 1, 1, 2024, &t0);
        std::vector<double> x, y;
        // 145 points 600 s apart: the last is at 144 * 600 = 86400 s, so both midnights are
        // included.
        for (int i = 0; i <= 144; ++i) {
            x.push_back(t0 + i * 600.0);
            y.push_back(50);
        }
        // The handle returned is what the role is attached to; the two limit lines below pass
        // theirs on directly.
        const int plot = PlotXY(panel, 1, x.data(), y.data(), x.size(), 0, 24, 0, 1, kData);
        SetPlotAttribute(panel, 1, plot, kAttrPlotRole, kPlotData);
        SetPlotAttribute(panel, 1, PlotLine(panel, 1, x.front(), 80, x.back(), 80, kAlarm),
                         kAttrPlotRole, kPlotAlarm);
        SetPlotAttribute(panel, 1, PlotLine(panel, 1, x.front(), 20, x.back(), 20, kDanger),
                         kAttrPlotRole, kPlotDanger);
        // Both axes are fixed, so 20, 50 and 80 lie at known heights and the end labels of the Y
        // axis read 0 and 100.
        SetAxisRange(panel, 1, kScaleManual, x.front(), x.back(), kScaleManual, 0, 100);
        SetCtrlAttribute(panel, 1, kAttrPlotAreaColor, kArea);
        SetCtrlAttribute(panel, 1, kAttrGridColor, kGrid);
        // Last, so that events from the preparation do not count for the test.
        g_calls.clear();
    }
    void TearDown() override {
        DiscardPanel(panel);
        // The panel is discarded while the loop is still active, and the pump lets window
        // deletions left to the loop finish. The loop is deactivated after that.
        qeltest::PumpFor(std::chrono::milliseconds(20));
        m_activator.reset();
    }
    void Show() {
        DisplayPanel(panel);
        // Control windows are looked up after the display. The panel owns the window, so the
        // pointer is good until TearDown discards the panel.
        graph = dynamic_cast<GraphView*>(GetCtrlWindow(panel, 1));
        ASSERT_NE(nullptr, graph);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return graph->IsShownOnScreen(); }));
        // Time for layout and first paint, since mouse positions are worked out from the window's
        // place on screen.
        qeltest::PumpFor(std::chrono::milliseconds(200));
    }
    // Looks through the calls since g_calls was last emptied, so an event that has already come
    // counts at once. The result is false when none comes before PumpUntil gives up.
    bool WaitEvent(int control, int event) {
        return qeltest::PumpUntil([&] {
            for (const Call& c : g_calls)
                if (c.control == control && c.event == event) return true;
            return false;
        });
    }
    // The simulator moves the pointer in screen coordinates, while the painter answers in the
    // graph's own.
    wxPoint Screen(const wxPoint& p) { return graph->ClientToScreen(p); }

    wxGUIEventLoop m_loop;
    // Declared after m_loop and so destroyed before it, even if TearDown did not get to release
    // it.
    std::unique_ptr<wxEventLoopActivator> m_activator;
    // Catches messages, so a refused entry does not stop the test at a dialog.
    qeltest::ScriptedPopups popups;
    int panel = 0;
    // Midnight at the start of 2024-01-01 in seconds, the zero of the sample times.
    double t0 = 0;
    GraphView* graph = nullptr;
};

TEST_F(PanelViews, RenderedGraphShowsAreaGridDataAlarmAndDanger) {
    Show();
    const wxSize size(500, 300);
    wxBitmap bmp(size.x, size.y, 24);
    {
        // The inner scope ends the DC before the bitmap is converted, because a bitmap should not
        // be read while a DC has it selected.
        wxMemoryDC dc(bmp);
        graph->Render(dc, size);
    }
    wxImage img = bmp.ConvertToImage();
    // wxImage owns the handlers added to it, so one is added just when none is registered yet.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (qeltest::ScreenshotsWanted())
        img.SaveFile(wxString::FromUTF8(qeltest::ScreenshotFile("graph.png")), wxBITMAP_TYPE_PNG);
    // A painter over the same model and size has the same layout as the Render above, so its
    // rectangle and ToPixel can locate things in the picture.
    const GraphPainter gp(FindCtrl(panel, 1)->graph, size);
    const wxRect area = gp.PlotRect();
    EXPECT_GT(Count(img, area, kArea, 4), area.width * area.height / 2);
    EXPECT_GT(Count(img, area, kGrid), 20);
    // Each line lies where its value is, in its own colour.
    const struct {
        double y;
        int rgb;
    } lines[] = {{50, kData}, {80, kAlarm}, {20, kDanger}};
    for (auto l : lines) {
        // Just the height is wanted, so the x value passed is of no account.
        const int py = gp.ToPixel(0, l.y).y;
        // Two pixels either side of the line's computed height, which allows for rounding and line
        // width. More than a third of the band's width in pixels of the colour means a line rather
        // than a stray mark.
        const wxRect band(area.x, py - 2, area.width, 5);
        EXPECT_GT(Count(img, band, l.rgb), area.width / 3) << std::hex << l.rgb;
        // A strip near the top of the plot, above the highest line at 80, must hold none of the
        // three colours.
        EXPECT_EQ(0, Count(img, wxRect(area.x, area.y + 3, area.width, 10), l.rgb, 8));
    }
    // Another area colour is drawn as set.
    SetCtrlAttribute(panel, 1, kAttrPlotAreaColor, 0x203040);
    {
        wxMemoryDC dc(bmp);
        graph->Render(dc, size);
    }
    img = bmp.ConvertToImage();
    EXPECT_GT(Count(img, area, 0x203040, 4), area.width * area.height / 2);
}

TEST_F(PanelViews, CtrlDragZoomsTheDraggedRangeThenSendsZoom) {
    Show();
    // The drag runs at mid height from a quarter to three quarters of the plot's width, which is
    // about 06:00 to 18:00 of the day shown.
    const wxRect area = graph->Painter().PlotRect();
    const wxPoint a(area.x + area.width / 4, area.y + area.height / 2);
    const wxPoint b(area.x + area.width * 3 / 4, area.y + area.height / 2);
    double xa, xb, y;
    // The values are read before the drag, because the zoom changes what a pixel stands for.
    graph->Painter().FromPixel(a, &xa, &y);
    graph->Painter().FromPixel(b, &xb, &y);
    wxUIActionSimulator sim;
    sim.MouseMove(Screen(a));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    // Control goes down before the button and up after it, so the whole drag counts as a zoom.
    sim.KeyDown(WXK_CONTROL);
    sim.MouseDown();
    // The pointer goes in five steps with events pumped between them, so the view sees movement
    // and not one jump. Step 5 lands exactly on b.
    for (int k = 1; k <= 5; ++k) {
        sim.MouseMove(Screen(a + wxSize((b.x - a.x) * k / 5, 0)));
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
    sim.MouseUp();
    sim.KeyUp(WXK_CONTROL);
    ASSERT_TRUE(WaitEvent(1, kEventZoom));
    double lo, hi;
    int mode;
    GetAxisScalingMode(panel, 1, kAxisX, &mode, &lo, &hi);
    // With a plot 400 pixels wide the drag would cover 200 pixels and 43200 s, or 216 s a pixel,
    // and the ends could be off by 432 s.
    const double px = (xb - xa) / (b.x - a.x);  // one pixel in seconds
    EXPECT_NEAR(xa, lo, 2 * px);
    EXPECT_NEAR(xb, hi, 2 * px);
    // The drag was level, so the Y axis must keep its range.
    GetAxisScalingMode(panel, 1, kAxisLeftY, &mode, &lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(100, hi);
    for (const Call& c : g_calls) EXPECT_NE(kEventCommit, c.event);  // no cursor without one
}

TEST_F(PanelViews, CursorDragSendsValueChangesThenCommitOnRelease) {
    SetCtrlAttribute(panel, 1, kAttrCursorCount, 1);
    SetCursorAttribute(panel, 1, 1, kAttrCursorSnap, 1);
    // The cursor starts on the first sample, an hour of axis away from where the button goes down.
    SetGraphCursor(panel, 1, 1, t0, 50);
    Show();
    const wxRect area = graph->Painter().PlotRect();
    const wxPoint from = graph->Painter().ToPixel(t0 + 3600, 50);
    // The release aims at 52, two units off the line, so a cursor that did not snap would show in
    // cy.
    const wxPoint to = graph->Painter().ToPixel(t0 + 43200, 52);
    ASSERT_TRUE(area.Contains(from));
    wxUIActionSimulator sim;
    sim.MouseMove(Screen(from));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    sim.MouseDown();
    for (int k = 1; k <= 4; ++k) {
        sim.MouseMove(Screen(from + wxSize((to.x - from.x) * k / 4, (to.y - from.y) * k / 4)));
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
    sim.MouseUp();
    ASSERT_TRUE(WaitEvent(1, kEventCommit));
    // At least one value change during the drag and the commit at its end. Their order is checked
    // through the first and last entries.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(kEventValueChanged, g_calls.front().event);
    EXPECT_EQ(kEventCommit, g_calls.back().event);
    double cx, cy;
    GetGraphCursor(panel, 1, 1, &cx, &cy);
    EXPECT_NEAR(t0 + 43200, cx, 1200);  // snapped onto a sample near the release point
    // Samples lie at whole multiples of 600 s from t0, so no remainder means the cursor is on one.
    // The time aimed at is sample 72, and 1200 s allows two samples either way.
    EXPECT_EQ(0, std::fmod(cx - t0, 600.0));
    EXPECT_EQ(50, cy);
}

TEST_F(PanelViews, ClickOnAnAxisEndLabelEditsItThenSendsAxisChanged) {
    Show();
    // The last argument picks the end of the axis: 1 is the upper one, whose editor opens with
    // "100".
    const wxRect label = graph->Painter().EndLabelRect(kAxisLeftY, 1);
    wxUIActionSimulator sim;
    sim.MouseMove(Screen(label.GetPosition() + wxSize(label.width / 2, label.height / 2)));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    sim.MouseClick();
    wxTextCtrl* editor = nullptr;
    // The editor is found by its window name among the graph's children, and typing has to wait
    // until it holds the focus.
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        editor = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("axis-label-editor", graph));
        return editor && editor->HasFocus();
    }));
    EXPECT_EQ("100", editor->GetValue());
    // ChangeValue empties the field without sending a text event, which SetValue would do.
    editor->ChangeValue("");
    sim.Text("250");
    // Enter is sent once the whole text has arrived, so that a half-typed number is not taken.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue() == "250"; }));
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(WaitEvent(1, kEventAxisChanged));
    EXPECT_EQ(1, g_calls.back().d1);  // the left Y axis
    double lo, hi;
    int mode;
    GetAxisScalingMode(panel, 1, kAxisLeftY, &mode, &lo, &hi);
    // Editing the upper end leaves the lower one as it was.
    EXPECT_EQ(0, lo);
    EXPECT_EQ(250, hi);
}

// The table of typed numbers through the Y axis's end field: a number takes the point or the
// comma and Enter sets the axis; a wrong text, or an end not above the axis's start (0), is
// refused with a message and the axis stays as it was.
TEST_F(PanelViews, AxisEndTakesANumberAboveItsStart) {
    Show();
    // The view may destroy the editor between two entries. The weak reference then turns null
    // instead of pointing at a deleted window.
    wxWeakRef<wxTextCtrl> editor;
    auto open = [&]() -> wxTextCtrl* {
        // An editor still shown, as after a refusal, is used again; otherwise a click on the label
        // opens a new one. The result is null when the click or the wait fails.
        if (editor && editor->IsShown()) return editor;
        editor = nullptr;
        const wxRect label = graph->Painter().EndLabelRect(kAxisLeftY, 1);
        if (!qeltest::ClickInto(graph,
                                label.GetPosition() + wxSize(label.width / 2, label.height / 2)))
            return nullptr;
        qeltest::PumpUntil([&] {
            editor =
                dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("axis-label-editor", graph));
            return editor && editor->IsShown() && editor->HasFocus();
        });
        return editor;
    };
    qeltest::NumberField f;
    f.name = "Y axis end";
    // What the end takes above the start 0.
    f.rule = ShownRealRule();
    // DBL_MIN, the smallest positive normal double, turns "above 0" into an inclusive minimum: 0
    // is refused and any ordinary positive number passes.
    f.rule.min = DBL_MIN;
    f.window = open;
    f.text = [&] { return open() ? editor->GetValue() : wxString(); };
    f.clear = [&] {
        if (open()) editor->ChangeValue(wxString());
    };
    // Presses Enter and tells the outcome: the axis's end when the text was taken, nothing when it
    // was refused.
    f.read = [&]() -> std::optional<double> {
        double lo = 0, hi = 0, before = 0;
        int mode = 0;
        // The end in force before Enter is read each time, since numbers taken earlier in the
        // table have moved it.
        GetAxisScalingMode(panel, 1, kAxisLeftY, &mode, &lo, &before);
        const wxString typed = editor->GetValue();
        // Both lists are emptied so that whichever fills first tells how Enter ended. The axis's
        // own text fills neither, and the wait then runs until PumpUntil gives up.
        g_calls.clear();
        popups.messages.clear();
        wxUIActionSimulator().Char(WXK_RETURN);
        qeltest::PumpUntil([&] { return !g_calls.empty() || !popups.messages.empty(); });
        GetAxisScalingMode(panel, 1, kAxisLeftY, &mode, &lo, &hi);
        if (!popups.messages.empty()) {
            // A refusal must send no event, leave the end alone and quote the text as typed.
            EXPECT_EQ(g_calls.size(), 0u);
            EXPECT_EQ(hi, before);
            EXPECT_NE(popups.messages[0].find("Ось Y, конец: \"" + typed.utf8_string() + "\""),
                      std::string::npos)
                << popups.messages[0];
            return std::nullopt;
        }
        // The end's own text typed again keeps it without an event.
        if (typed != ShownNumberText(before) && !WaitEvent(1, kEventAxisChanged))
            return std::nullopt;
        return hi;
    };
    qeltest::TypeNumberTable(f);
}

// A number cell takes a point or a comma; a wrong text is refused with one message when the
// cell is left, and after it the cell's editor holds the text typed, marked and focused, while
// the model keeps its number; Escape shows the number again.
TEST_F(PanelViews, NumberCellTakesANumberOrKeepsItsOwn) {
    InsertTableRows(panel, 2, -1, 1, -1);
    // The model's points are column then row, counted from 1, so (2, 1) is the wxGrid's row 0,
    // column 1.
    SetTableCellVal(panel, 2, MakePoint(2, 1), 7.0);
    Show();
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(panel, 2));
    ASSERT_NE(nullptr, grid);
    auto editorText = [&]() -> wxTextCtrl* {
        wxGridCellEditor* e = grid->GetCellEditor(0, 1);
        // An editor has no window until the grid first opens it, so the lambda answers null before
        // then. The grid keeps its own reference, so the control outlives the DecRef.
        auto* t = e->IsCreated() ? dynamic_cast<wxTextCtrl*>(e->GetWindow()) : nullptr;
        e->DecRef();
        return t;
    };
    const NumberRule rule = ShownRealRule();
    for (const qeltest::TypedText& c : qeltest::kTypedTexts) {
        // Texts that simulated keys cannot produce are left out.
        if (!qeltest::TypableText(c.text)) continue;
        SCOPED_TRACE(c.text);
        // A text taken in the previous round has changed the cell, and the refusal checks below
        // rely on 7.
        SetTableCellVal(panel, 2, MakePoint(2, 1), 7.0);
        qeltest::PumpFor(std::chrono::milliseconds(20));
        const wxRect cell = grid->CellToRect(0, 1);
        // The cell's place is relative to the grid's inner cell window, while ClickInto is given
        // the grid itself, so the point goes through screen coordinates to allow for the row and
        // column labels.
        const wxPoint at =
            grid->ScreenToClient(grid->GetGridWindow()->ClientToScreen(grid->CalcScrolledPosition(
                cell.GetPosition() + wxSize(cell.width / 2, cell.height / 2))));
        ASSERT_TRUE(qeltest::ClickInto(grid, at));
        g_calls.clear();
        popups.messages.clear();
        wxUIActionSimulator sim;
        sim.Text(c.text);
        qeltest::PumpUntil([&] {
            wxTextCtrl* t = editorText();
            return t && t->GetValue() == c.text;
        });
        sim.Char(WXK_RETURN);
        TypedNumber n;
        // The expected outcome comes from the reader with the rule for shown numbers, so the cell
        // is held to the same decision and the same value.
        const bool takes = ReadTypedNumber(c.text, rule, &n);
        double v = 0;
        if (takes) {
            EXPECT_TRUE(qeltest::PumpUntil([&] {
                return GetTableCellVal(panel, 2, MakePoint(2, 1), &v) == kUiOk && v == n.value;
            }));
            EXPECT_TRUE(popups.messages.empty());
        } else {
            // The message comes first and the editor gets the focus back after it, so all the
            // conditions are awaited together.
            EXPECT_TRUE(qeltest::PumpUntil([&] {
                wxTextCtrl* t = editorText();
                return !popups.messages.empty() && grid->IsCellEditControlShown() && t &&
                       t->HasFocus();
            }));
            ASSERT_EQ(popups.messages.size(), 1u);
            // The message starts from the column's label, here "b", and quotes the text.
            EXPECT_NE(popups.messages[0].find("b: \"" + std::string(c.text) + "\" — нужно"),
                      std::string::npos)
                << popups.messages[0];
            ASSERT_EQ(GetTableCellVal(panel, 2, MakePoint(2, 1), &v), kUiOk);
            EXPECT_EQ(v, 7.0);
            wxTextCtrl* t = editorText();
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->GetValue(), c.text);
            EXPECT_TRUE(t->GetToolTipText().StartsWith(wxS("Нужно ")));
            // Escape drops the wrong text. The count below stays at one, so giving up the entry is
            // not refused a second time.
            sim.Char(WXK_ESCAPE);
            EXPECT_TRUE(qeltest::PumpUntil([&] { return !grid->IsCellEditControlShown(); }));
            EXPECT_EQ(grid->GetCellValue(0, 1), "7");
            EXPECT_EQ(popups.messages.size(), 1u);
        }
    }
    // An editor still open is closed before TearDown discards the panel under it.
    if (grid->IsCellEditControlEnabled()) grid->DisableCellEditControl();
    qeltest::PumpFor(std::chrono::milliseconds(50));
}

// What the axis end and a number cell show they take back: the value in fixed decimals with
// the desktop's separator, and Enter on the unchanged text (or on the same text typed anew)
// keeps it without a message.
TEST_F(PanelViews, ShownNumbersAreTakenBack) {
    Show();
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(panel, 2));
    ASSERT_NE(nullptr, grid);
    // The fields show the desktop's separator, so the expected texts, written with a point, are
    // converted to it before they are compared or typed.
    const wxString sep = DesktopDecimalSeparator();
    const struct {
        double value;
        const char* shown;  // with a point
    } cases[] = {{1.5e6, "1500000"},
                 {0.000123457, "0.000123457"},
                 {-0.01435, "-0.01435"},
                 {12345.678, "12345.678"},
                 {123456789012.345, "123456789012.345"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        wxString shown = wxString::FromUTF8(c.shown);
        shown.Replace(".", sep);
        // The axis end: shown, Enter on it unchanged, then typed anew.
        for (int pass = 0; pass < 2; ++pass) {
            // The start is -1 so that every end in the table lies above it, -0.01435 included. The
            // second pass starts from 1e14, so the number typed must really change the axis.
            SetAxisRange(panel, 1, kScaleUnchanged, 0, 0, kScaleManual, -1,
                         pass == 0 ? c.value : 1e14);
            graph->Refresh();
            qeltest::PumpFor(std::chrono::milliseconds(20));
            popups.messages.clear();
            const wxRect label = graph->Painter().EndLabelRect(kAxisLeftY, 1);
            const wxPoint at = label.GetPosition() + wxSize(label.width / 2, label.height / 2);
            // A click on a window not yet active may only activate it.
            ASSERT_TRUE(qeltest::ClickInto(graph, at) || qeltest::ClickInto(graph, at));
            wxTextCtrl* editor = nullptr;
            // The editor is looked up anew in each pass, as the one before it may be gone.
            ASSERT_TRUE(qeltest::PumpUntil([&] {
                editor = dynamic_cast<wxTextCtrl*>(
                    wxWindow::FindWindowByName("axis-label-editor", graph));
                return editor && editor->IsShown() && editor->HasFocus();
            }));
            EXPECT_EQ(editor->GetValue(), pass == 0 ? shown : wxString("100000000000000"));
            if (pass == 1) {
                editor->ChangeValue(wxString());
                wxUIActionSimulator().Text(shown.utf8_string().c_str());
                EXPECT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue() == shown; }));
            }
            wxUIActionSimulator().Char(WXK_RETURN);
            // Enter has been dealt with once the editor is either destroyed or hidden.
            EXPECT_TRUE(qeltest::PumpUntil([&] {
                return !wxWindow::FindWindowByName("axis-label-editor", graph) ||
                       !editor->IsShown();
            }));
            qeltest::PumpFor(std::chrono::milliseconds(30));
            double lo = 0, hi = 0;
            int mode = 0;
            GetAxisScalingMode(panel, 1, kAxisLeftY, &mode, &lo, &hi);
            // Exact equality is meant: the text shown must read back to the same double. The
            // longest case, 123456789012.345, has 15 significant digits, which a double can hold.
            EXPECT_EQ(hi, c.value);
            EXPECT_TRUE(popups.messages.empty()) << popups.messages[0];
        }
    }
    InsertTableRows(panel, 2, -1, 1, -1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        wxString shown = wxString::FromUTF8(c.shown);
        shown.Replace(".", sep);
        // The number cell: shown, then Enter on it unchanged.
        SetTableCellVal(panel, 2, MakePoint(2, 1), c.value);
        qeltest::PumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(grid->GetCellValue(0, 1), shown);
        TypedNumber n;
        ASSERT_TRUE(ReadTypedNumber(shown, ShownRealRule(), &n));
        EXPECT_EQ(n.value, c.value);
        popups.messages.clear();
        grid->SetFocus();
        grid->SetGridCursor(0, 1);
        // The editor is opened from code here. Disabling it writes its text back as leaving the
        // cell would, so an untouched number must come through that path unchanged.
        grid->EnableCellEditControl();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return grid->IsCellEditControlShown(); }));
        grid->DisableCellEditControl();
        qeltest::PumpFor(std::chrono::milliseconds(30));
        double v = 0;
        ASSERT_EQ(GetTableCellVal(panel, 2, MakePoint(2, 1), &v), kUiOk);
        EXPECT_EQ(v, c.value);
        EXPECT_TRUE(popups.messages.empty());
    }
    // A number the fields cannot keep as typed is refused: 25 digits.
    TypedNumber n;
    EXPECT_FALSE(ReadTypedNumber("1234567890123456789012345", ShownRealRule(), &n));
    // One digit decides: this has 16 significant digits and is refused, while the next has 15 and
    // is taken. The comma serves as the decimal separator in both.
    EXPECT_FALSE(ReadTypedNumber("1,234567890123456", ShownRealRule(), &n));
    EXPECT_TRUE(ReadTypedNumber("1,23456789012345", ShownRealRule(), &n));
}

// A refused axis end shows one message, even when the message takes the keyboard; after it
// the editor holds the text typed, marked and focused.
TEST_F(PanelViews, ARefusedAxisEndIsToldOnceAndStaysAsTyped) {
    Show();
    // Takes the messages in place of the fixture's popups and, on a message, gives the focus to
    // the thief window, here the table.
    qeltest::FocusTakingPopups box;
    wxWindow* other = GetCtrlWindow(panel, 2);
    box.thief = other;
    const wxRect label = graph->Painter().EndLabelRect(kAxisLeftY, 1);
    ASSERT_TRUE(
        qeltest::ClickInto(graph, label.GetPosition() + wxSize(label.width / 2, label.height / 2)));
    wxTextCtrl* editor = nullptr;
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        editor = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("axis-label-editor", graph));
        return editor && editor->HasFocus();
    }));
    editor->ChangeValue("");
    wxUIActionSimulator sim;
    sim.Text("12a");
    ASSERT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue() == "12a"; }));
    sim.Char(WXK_RETURN);
    // The focus must come back to the editor after the table has had it. Losing it could count as
    // leaving the field, which is how a second message might arise.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return !box.messages.empty() && editor->HasFocus(); }));
    // A repeated message would arrive within this time and spoil the count below.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(box.messages.size(), 1u);
    EXPECT_NE(box.messages[0].find("Ось Y, конец: \"12a\" — нужно"), std::string::npos);
    EXPECT_TRUE(editor->IsShown());
    EXPECT_EQ(editor->GetValue(), "12a");
    EXPECT_TRUE(editor->GetToolTipText().StartsWith(wxS("Нужно ")));
    double lo = 0, hi = 0;
    int mode = 0;
    GetAxisScalingMode(panel, 1, kAxisLeftY, &mode, &lo, &hi);
    EXPECT_EQ(hi, 100);
}

TEST_F(PanelViews, TableCellClicksCommitWithRowAndColumn) {
    InsertTableRows(panel, 2, -1, 3, -1);
    // Column 1 of row 2, which the grid below has at row 1, column 0.
    SetTableCellVal(panel, 2, MakePoint(1, 2), wxS("Максимум"));
    SetTableCellVal(panel, 2, MakePoint(3, 2), wxS("Установить"));
    Show();
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(panel, 2));
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(3, grid->GetNumberRows());
    EXPECT_EQ(wxString(wxS("Максимум")), grid->GetCellValue(1, 0));
    wxUIActionSimulator sim;
    // Grid row 1, column 2 is the click column in a row whose cell holds no text; the click must
    // commit all the same.
    const wxRect cell = grid->CellToRect(1, 2);
    sim.MouseMove(grid->GetGridWindow()->ClientToScreen(
        grid->CalcScrolledPosition(cell.GetPosition() + wxSize(cell.width / 2, cell.height / 2))));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    sim.MouseClick();
    ASSERT_TRUE(WaitEvent(2, kEventCommit));
    // The event gives the row first and the column second, both from 1, the reverse of MakePoint's
    // order.
    EXPECT_EQ(2, g_calls.back().d1);
    EXPECT_EQ(3, g_calls.back().d2);
    // Rows deleted in the model go from the grid.
    DeleteTableRows(panel, 2, 1, -1);
    // The deletion started at row 1 with -1 as the count, which takes the rest of the table.
    EXPECT_EQ(0, grid->GetNumberRows());
}

TEST_F(PanelViews, TabPagesShowTheActivePageAndAJpegReopens) {
    const int tmpl = LoadPanel(0, kViewPage);
    // The same template goes in twice, and each page is a panel with a handle of its own, fetched
    // below. Page indexes count from 0, so the label set next belongs to the second page.
    InsertPanelAsTabPage(panel, 3, -1, tmpl);
    InsertPanelAsTabPage(panel, 3, -1, tmpl);
    SetTabPageAttribute(panel, 3, 1, kAttrTabLabelText, wxS("URMS"));
    SetTabPageAttribute(panel, 3, 1, kAttrTabLabelColor, 0xFF0000);
    Show();
    int p0 = 0, p1 = 0;
    GetPanelHandleFromTabPage(panel, 3, 0, &p0);
    GetPanelHandleFromTabPage(panel, 3, 1, &p1);
    wxWindow* w0 = GetCtrlWindow(p0, 1);
    wxWindow* w1 = GetCtrlWindow(p1, 1);
    ASSERT_NE(nullptr, w0);
    ASSERT_NE(nullptr, w1);
    // Nothing has chosen a page yet, so the first one is showing and the second is hidden.
    EXPECT_TRUE(qeltest::PumpUntil([&] { return w0->IsShownOnScreen(); }));
    EXPECT_FALSE(w1->IsShownOnScreen());
    SetActiveTabPage(panel, 3, 1);
    EXPECT_TRUE(qeltest::PumpUntil([&] { return w1->IsShownOnScreen(); }));
    EXPECT_FALSE(w0->IsShownOnScreen());

    // The picture is drawn from the controls, at the panel's size.
    int bmp = 0;
    // With -1 for both sizes the picture takes in the whole panel, 900 by 600.
    ASSERT_EQ(kUiOk, GetPanelDisplayBitmap(panel, 0, 0, 0, -1, -1, &bmp));
    qeltest::TempDir tmp;
    const std::string path = qeltest::PictureFile(tmp, "page.jpg");
    ASSERT_EQ(kUiOk, SaveBitmapToJPEGFile(bmp, path, 0, 100));
    DiscardBitmap(bmp);
    wxImage img;
    ASSERT_TRUE(img.LoadFile(path, wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(900, img.GetWidth());
    EXPECT_EQ(600, img.GetHeight());
    const GraphPainter gp(FindCtrl(panel, 1)->graph, wxSize(500, 300));
    // The first offset goes from the plot's corner to a point inside it; the second is the graph's
    // own place on the panel, (10, 10). JPEG does not keep colours exactly, hence the tolerance of
    // 12 in the next check.
    const wxPoint inside = gp.PlotRect().GetPosition() + wxSize(10, 40) + wxSize(10, 10);
    EXPECT_TRUE(Near(img, inside.x, inside.y, kArea, 12));
    // The red label of the second page is drawn in the strip.
    int red = 0;
    // The tab control starts at (520, 10) and is 370 wide, so these bounds cover its top 28 rows,
    // where the labels are. Red need only exceed the other channels by 80, so the blurred edges of
    // letters count too.
    for (int y = 10; y < 38; ++y)
        for (int x = 520; x < 890; ++x)
            red += img.GetRed(x, y) > img.GetGreen(x, y) + 80 &&
                   img.GetRed(x, y) > img.GetBlue(x, y) + 80;
    EXPECT_GT(red, 10);
    // The template is a panel of its own, which TearDown does not discard.
    DiscardPanel(tmpl);
}

}  // namespace
