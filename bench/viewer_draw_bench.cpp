// The viewer's drawing on screen: choosing the tab of a three-graph page and zooming it as a
// Ctrl-drag does, and moving its cursor, for a page of 522 900 points (60 days at 10 s) against
// one of 5 000, both loaded at once and their actions taken in turns, each action timed to the
// end of the drawing of the page's graphs (the cursor's steps to the end of their callbacks).
// The window is frozen while an action is timed, so the display's own paint of it falls
// between the figures, not into their time or their strokes.
// The records are made in memory as a load leaves them; the loader has its own benchmark.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "bench/alternate.h"
#include "bench/viewer_gui.h"
#include "viewer/draw_graph.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_globals.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIurmsTab = 13, kUrmsTab = 14, kCosPhiTab = 19;
constexpr int kLargeRows = 522900, kSmallRows = 5000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Record(int index, const char* tag, int rows) {
    ReportRec& r = ReportData[index];
    r.Clear();
    std::snprintf(r.name, sizeof r.name, "%s", tag);
    r.valuesPerRow = 3;
    r.rowCount = rows;
    double t0 = 0;
    MakeDateTime(0, 0, 0, 1, 1, 2024, &t0);
    r.times.resize(rows);
    r.values.resize((size_t)rows * 3);
    for (int j = 0; j < rows; ++j) {
        r.times[j] = t0 + 10.0 * j;
        for (int k = 0; k < 3; ++k)
            r.values[(size_t)j * 3 + k] =
                230 + 40 * std::sin(j / 9000.0 + k) + ((j * 7919 + k * 104729) % 2001) / 100.0 - 10;
    }
}

// The URMS page of the large record, the IURMS page (of the same kind) of the small one and a
// small COSPHI page to come from, drawn as after a load.
void Pages() {
    for (ReportRec& r : ReportData) r.Clear();
    Record(0, "IURMS", kSmallRows);
    Record(1, "URMS", kLargeRows);
    Record(2, "COSPHI", 100);
    ReportDataN = 3;
    RecalculateTabs();
    CreateTabs();
    DrawGraph(0);
    ProcessDrawEvents();
}

// Every event the display and the program have queued, handled.
void Pump() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop && loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
}

// Each graph of the page drawn by its view into a buffer of its size, as its paint handler
// does.
void Draw(const TabEntry& t) {
    for (int g = 0; g < GraphsN[t.type]; ++g) {
        auto* view = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, t.graphCtrl[g]));
        if (!view) continue;
        const wxSize size = view->GetClientSize();
        wxBitmap bmp(size.x, size.y, 24);
        wxMemoryDC dc(bmp);
        view->Render(dc, size);
    }
}

int g_drawings = 0;  // made by Repaint

// The page's repaint after an action: the program's events handled, then the page drawn (the
// display's own frame clock left out, so the figures are the program's work).
void Repaint(const TabEntry& t) {
    Pump();
    Draw(t);
    ++g_drawings;
}

// The strokes of one drawing of the page alone, no event handled in between.
unsigned long OneDrawing(const TabEntry& t) {
    const unsigned long before = GraphPlotStrokes();
    Draw(t);
    return GraphPlotStrokes() - before;
}

wxWindow* TopWindow() { return wxGetTopLevelParent(GetCtrlWindow(panelHandle, kMainTab)); }

// The display's own paint of what the last action changed, let happen where no figure is
// taken: waited for, then what the frame clock's next tick brings handled.
void Settle() {
    ProcessDrawEvents();
    for (int i = 0; i < 20; ++i) {
        Pump();
        wxMilliSleep(1);
    }
}

// An action timed with the window frozen, so that only the bench's own drawings are made
// while it runs: its time, and the strokes and drawings it made.
struct Step {
    double ms;
    unsigned long strokes;
    int drawings;
};

template <class Work>
Step FrozenStep(Work&& work) {
    wxWindow* top = TopWindow();
    top->Freeze();
    const unsigned long before = GraphPlotStrokes();
    const int drawn = g_drawings;
    Step s;
    s.ms = qelbench::TimeMs(work);
    s.strokes = GraphPlotStrokes() - before;
    s.drawings = g_drawings - drawn;
    top->Thaw();
    Settle();
    return s;
}

struct Figures {
    double tab, zoom, strokes;
};

// A cursor drag's step as the graph's view takes it: the cursor placed at the mouse's time,
// the page's callback moving the other graphs' cursors and filling the boxes, the events
// handled; 200 steps across the middle half of the page, their median. The graphs' repaint is
// the tab change's figure.
double CursorMoves(const TabEntry& t) {
    SetCtrlVal(t.panel, kPageCursorSwitch, 1);
    FireCtrlEvent(t.panel, kPageCursorSwitch, kEventCommit);
    GraphModel& graph = FindCtrl(t.panel, t.graphCtrl[0])->graph;
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        const double x = t.fullStart + (t.fullEnd - t.fullStart) * (0.25 + i / 400.0);
        const Clock::time_point t0 = Clock::now();
        graph.PlaceCursor(x, 230);
        FireCtrlEvent(t.panel, t.graphCtrl[0], kEventValueChanged);
        Pump();
        steps.push_back(Ms(Clock::now() - t0));
    }
    SetCtrlVal(t.panel, kPageCursorSwitch, 0);
    FireCtrlEvent(t.panel, kPageCursorSwitch, kEventCommit);
    return qelbench::Median(steps);
}

// The middle half of the page's first graph chosen as a zoom, as a Ctrl-drag ends; the page
// follows through its callback.
void Zoom(const TabEntry& t) {
    const double a = t.fullStart + (t.fullEnd - t.fullStart) * 0.25;
    const double b = t.fullStart + (t.fullEnd - t.fullStart) * 0.75;
    SetAxisRange(t.panel, t.graphCtrl[0], kScaleManual, a, b, kScaleUnchanged, 0, 0);
    FireCtrlEvent(t.panel, t.graphCtrl[0], kEventZoom);
}

// The tab of the page chosen, coming from the COSPHI page, and the page zoomed, then the zoom
// undone. strokes: per drawing of the zoom's repaint.
Figures Actions(const TabEntry& t) {
    const TabEntry& other = TabStr[kCosPhiTab];
    SetActiveTabPage(panelHandle, kMainTab, other.pageIndex);
    Repaint(other);
    Settle();
    const Step tab = FrozenStep([&] {
        SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
        Repaint(t);
    });
    const Step zoom = FrozenStep([&] {
        Zoom(t);
        Repaint(t);
    });
    Figures f;
    f.tab = tab.ms;
    f.zoom = zoom.ms;
    f.strokes = zoom.drawings ? double(zoom.strokes) / zoom.drawings : 0;
    FireCtrlEvent(t.panel, kPageOrigin, kEventCommit);
    Settle();
    return f;
}

// The strokes of one drawing of the page as its zoom leaves it, drawn alone.
unsigned long ZoomedDrawing(const TabEntry& t) {
    SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
    Zoom(t);
    Settle();
    const unsigned long n = OneDrawing(t);
    FireCtrlEvent(t.panel, kPageOrigin, kEventCommit);
    Settle();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qelbench::StartGuiApp(argc, argv)) return 1;
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    InstallPanelDefs(&ViewerPanelDefs());
    panelHandle = LoadPanel(0, kPanelMain);
    InitVar();
    InitTabStr();
    CreateTabs();
    DisplayPanel(panelHandle);
    wxWindow* main = GetCtrlWindow(panelHandle, kMainTab);
    for (int i = 0; i < 400 && !main->IsShownOnScreen(); ++i) {
        Pump();
        wxMilliSleep(5);
    }
    for (int i = 0; i < 40; ++i) {
        Pump();
        wxMilliSleep(5);
    }

    Pages();
    const TabEntry& large = TabStr[kUrmsTab];
    const TabEntry& small = TabStr[kIurmsTab];
    // The large page's actions and the small one's in turns, after a pair that makes the first
    // windows and fonts outside the figures.
    qelbench::Pairs zoom, strokes;
    const auto side = [&](const TabEntry& t, std::vector<double> qelbench::Pairs::*into) {
        const Figures f = Actions(t);
        (zoom.*into).push_back(f.zoom);
        (strokes.*into).push_back(f.strokes);
        return f.tab;
    };
    Actions(large);
    Actions(small);
    const qelbench::Pairs tab = qelbench::Alternate(
        31, 0, [&] { return side(large, &qelbench::Pairs::product); },
        [&] { return side(small, &qelbench::Pairs::bare); });
    // What the zoom's repaints counted, held against one drawing of each page made alone.
    const unsigned long largeOne = ZoomedDrawing(large), smallOne = ZoomedDrawing(small);
    const double largeCursor = CursorMoves(large), smallCursor = CursorMoves(small);
    std::printf(
        "viewer page of 522900 points against 5000 (three graphs, medians of %zu pairs taken in "
        "turns): tab change %.1f ms vs %.1f ms, ",
        tab.product.size(), tab.ProductMedian(), tab.BareMedian());
    const double tabRatio = qelbench::PrintRatio("ratio", tab.Ratios());
    std::printf(" %s; zoom %.1f ms vs %.1f ms, ",
                tabRatio < 2 ? "(goal < 2 met)" : "(goal < 2 NOT met)", zoom.ProductMedian(),
                zoom.BareMedian());
    const double zoomRatio = qelbench::PrintRatio("ratio", zoom.Ratios());
    std::printf(" %s; strokes per repaint %.0f vs %.0f, one drawing %lu vs %lu\n",
                zoomRatio < 2 ? "(goal < 2 met)" : "(goal < 2 NOT met)", strokes.ProductMedian(),
                strokes.BareMedian(), largeOne, smallOne);
    std::printf(
        "viewer cursor move on the page of 522900 points against 5000 (median of 200): "
        "%.3f ms vs %.3f ms %s\n",
        largeCursor, smallCursor, largeCursor < 5 ? "(goal < 5 ms met)" : "(goal < 5 ms NOT met)");
    DiscardPanel(panelHandle);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
