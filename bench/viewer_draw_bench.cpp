// The viewer's drawing on screen: choosing the tab of a three-graph page and zooming it as a
// Ctrl-drag does, and moving its cursor, for a page of 522 900 points (60 days at 10 s) against
// one of 5 000, each action timed to the end of the drawing of the page's graphs (the cursor's
// steps to the end of their callbacks). The records are made in memory as a
// load leaves them; the loader has its own benchmark.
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
constexpr int kUrmsTab = 14, kCosPhiTab = 19;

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

// The URMS page of `rows` points and a small COSPHI page to come from, drawn as after a load.
void Pages(int rows) {
    for (ReportRec& r : ReportData) r.Clear();
    Record(0, "URMS", rows);
    Record(1, "COSPHI", 100);
    ReportDataN = 2;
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

// The page's repaint after an action: the program's events handled, then each graph drawn by
// its view into a buffer of its size, as its paint handler does (the display's own frame
// clock left out, so the figures are the program's work).
void Repaint(const TabEntry& t) {
    Pump();
    for (int g = 0; g < GraphsN[t.type]; ++g) {
        auto* view = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, t.graphCtrl[g]));
        if (!view) continue;
        const wxSize size = view->GetClientSize();
        wxBitmap bmp(size.x, size.y, 24);
        wxMemoryDC dc(bmp);
        view->Render(dc, size);
    }
}

struct Figures {
    double tab, zoom, strokes, cursor;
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

Figures Measure(int rows) {
    Pages(rows);
    const TabEntry& urms = TabStr[kUrmsTab];
    const TabEntry& other = TabStr[kCosPhiTab];
    std::vector<double> tab, zoom;
    const unsigned long before = GraphPlotStrokes();
    for (int run = 0; run < 9; ++run) {
        SetActiveTabPage(panelHandle, kMainTab, other.pageIndex);
        Repaint(other);
        Clock::time_point t0 = Clock::now();
        SetActiveTabPage(panelHandle, kMainTab, urms.pageIndex);
        Repaint(urms);
        tab.push_back(Ms(Clock::now() - t0));

        // The middle half, chosen on the first graph; the page follows through its callback.
        const double a = urms.fullStart + (urms.fullEnd - urms.fullStart) * 0.25;
        const double b = urms.fullStart + (urms.fullEnd - urms.fullStart) * 0.75;
        t0 = Clock::now();
        SetAxisRange(urms.panel, urms.graphCtrl[0], kScaleManual, a, b, kScaleUnchanged, 0, 0);
        FireCtrlEvent(urms.panel, urms.graphCtrl[0], kEventZoom);
        Repaint(urms);
        zoom.push_back(Ms(Clock::now() - t0));
        FireCtrlEvent(urms.panel, kPageOrigin, kEventCommit);
    }
    const double strokes = double(GraphPlotStrokes() - before) / (9 * 2);
    return {qelbench::Median(tab), qelbench::Median(zoom), strokes, CursorMoves(urms)};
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

    Measure(5000);  // the first windows and fonts are made outside the figures
    // The large page and the small one in turns; each figure of a side is the median of its
    // passes, each ratio the median of the pairs'.
    qelbench::Pairs tab, zoom, cursor, strokes;
    const auto measured = [&](int rows, std::vector<double> qelbench::Pairs::*side) {
        const Figures f = Measure(rows);
        (zoom.*side).push_back(f.zoom);
        (cursor.*side).push_back(f.cursor);
        (strokes.*side).push_back(f.strokes);
        return f.tab;
    };
    tab = qelbench::Alternate(
        5, 0, [&] { return measured(522900, &qelbench::Pairs::product); },
        [&] { return measured(5000, &qelbench::Pairs::bare); });
    std::printf(
        "viewer page of 522900 points against 5000 (three graphs, medians of 9 in each of %zu "
        "pairs taken in turns): tab change %.1f ms vs %.1f ms, ",
        tab.product.size(), tab.ProductMedian(), tab.BareMedian());
    const double tabRatio = qelbench::PrintRatio("ratio", tab.Ratios());
    std::printf(" %s; zoom %.1f ms vs %.1f ms, ",
                tabRatio < 2 ? "(goal < 2 met)" : "(goal < 2 NOT met)", zoom.ProductMedian(),
                zoom.BareMedian());
    const double zoomRatio = qelbench::PrintRatio("ratio", zoom.Ratios());
    std::printf(" %s; strokes per repaint %.0f vs %.0f\n",
                zoomRatio < 2 ? "(goal < 2 met)" : "(goal < 2 NOT met)", strokes.ProductMedian(),
                strokes.BareMedian());
    std::printf(
        "viewer cursor move on the page of 522900 points against 5000 (medians of 200 in each "
        "pair): %.3f ms vs %.3f ms %s\n",
        cursor.ProductMedian(), cursor.BareMedian(),
        cursor.ProductMedian() < 5 ? "(goal < 5 ms met)" : "(goal < 5 ms NOT met)");
    DiscardPanel(panelHandle);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
