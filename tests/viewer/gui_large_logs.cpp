// The viewer at the size of real logs: a load through the views whose table work grows with the
// events, not their square; graphs drawn per pixel column at a long page's points per column,
// with the picture of every point; half a million points' extremes and gaps.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/image.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <string>

#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/draw_graph.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_main.h"

namespace {

constexpr int kEventTab = 9, kDfreqTab = 2, kUrmsTab = 14;
constexpr int kLongPage = 522900;
// A long page's points per pixel column (about 635 at the view's width): an eighth of its rows
// over an eighth of the columns, since the point-by-point reference strokes every point.
constexpr int kNarrowShare = 8;

class LargeLogs : public qeltest::ViewerPanelTest {
  protected:
    // A log database whose one-minute log (QelLog4) holds `events` finished EVT_DATA records
    // next to a URMS series, one a minute.
    std::string EventDb(int events) {
        const std::string path = m_tmp.file("events" + std::to_string(events) + ".db");
        qeltest::LogDbBuilder db(path, {4});
        for (int i = 0; i < events; ++i) {
            const std::string date =
                qeltest::SqlTime(2024, 3, 1 + i / 1440, i / 60 % 24, i % 60, 0);
            db.Raw(4, i + 1, "EVT_DATA", date, {i % 3, 0, 0, 1500 + i, 23150 + i, 0});
            db.Values(4, i + 1, "URMS", date, {230.0 + i % 7, 231.0, 232.0});
        }
        db.Close();
        return path;
    }

    // Table cells the views wrote during one load of that database, shown on screen.
    unsigned long CellWritesOfLoad(int events) {
        const std::string path = EventDb(events);
        const unsigned long before = TableCellWrites();
        EXPECT_EQ(0, LoadLodFile(path.c_str()));
        ProcessDrawEvents();
        const unsigned long writes = TableCellWrites() - before;
        // The load went through the event page's grid, which shows every event.
        const TabEntry& t = TabStr[kEventTab];
        EXPECT_EQ(1, t.present);
        auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(t.panel, kPageEventTable));
        EXPECT_NE(nullptr, grid);
        if (grid) {
            EXPECT_EQ(events, grid->GetNumberRows());
            std::string cell;
            GetTableCellVal(t.panel, kPageEventTable, MakePoint(4, events), &cell);
            EXPECT_EQ(wxString::FromUTF8(cell.c_str()), grid->GetCellValue(events - 1, 3));
            EXPECT_EQ(wxString("231.500"), grid->GetCellValue(0, 3));
        }
        return writes;
    }

    // The viewer's pages for one record held as a load leaves it (rows 10 s apart), drawn.
    void ShowRecord(const char* tag, int values, int rows,
                    const std::function<double(int row, int col)>& value) {
        for (ReportRec& r : ReportData) r.Clear();
        ReportRec& r = ReportData[0];
        std::snprintf(r.name, sizeof r.name, "%s", tag);
        r.valuesPerRow = values;
        r.rowCount = rows;
        double t0 = 0;
        MakeDateTime(0, 0, 0, 1, 1, 2024, &t0);
        for (int j = 0; j < rows; ++j) {
            r.times.push_back(t0 + 10.0 * j);
            for (int k = 0; k < values; ++k) r.values.push_back(value(j, k));
        }
        ReportDataN = 1;
        RecalculateTabs();
        CreateTabs();
        DrawGraph(0);
    }

    // The graph as its view draws it and as drawn point by point, over the graph's size; with
    // a share, over a plot of that share of the graph's columns.
    struct Pictures {
        wxImage shown, everyPoint;
        wxRect plot;
    };
    Pictures Draw(const TabEntry& t, int g, unsigned long* strokes = nullptr, int share = 1) {
        auto* view = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, t.graphCtrl[g]));
        EXPECT_NE(nullptr, view);
        if (!view) return {};
        const GraphModel& model = FindCtrl(t.panel, t.graphCtrl[g])->graph;
        wxSize size = view->GetSize();
        const int columns = GraphPainter(model, size).PlotRect().width;
        size.x -= columns - columns / share;
        wxBitmap a(size.x, size.y, 24), b(size.x, size.y, 24);
        {
            wxMemoryDC dc(a);
            const unsigned long before = GraphPlotStrokes();
            view->Render(dc, size);
            if (strokes) *strokes = GraphPlotStrokes() - before;
        }
        {
            wxMemoryDC dc(b);
            GraphPainter(model, size, PlotDetail::EveryPoint).Paint(dc);
        }
        return {a.ConvertToImage(), b.ConvertToImage(), GraphPainter(model, size).PlotRect()};
    }

    qeltest::TempDir m_tmp;
    qeltest::ScriptedPopups m_popups;
};

bool Same(const wxImage& a, const wxImage& b, int x, int y) {
    return a.GetRed(x, y) == b.GetRed(x, y) && a.GetGreen(x, y) == b.GetGreen(x, y) &&
           a.GetBlue(x, y) == b.GetBlue(x, y);
}

// Pixels of the plot colour in r.
int DataPixels(const wxImage& img, const wxRect& r) {
    int n = 0;
    for (int y = r.y; y <= r.GetBottom(); ++y)
        for (int x = r.x; x <= r.GetRight(); ++x)
            n += img.GetBlue(x, y) > img.GetRed(x, y) + 60 &&
                 img.GetBlue(x, y) > img.GetGreen(x, y) + 60;
    return n;
}

// The topmost and bottommost rows of the plot colour in column x of r; {-1, -1} when none.
std::pair<int, int> DataSpan(const wxImage& img, const wxRect& r, int x) {
    int top = -1, bottom = -1;
    for (int y = r.y; y <= r.GetBottom(); ++y)
        if (img.GetBlue(x, y) > img.GetRed(x, y) + 60 &&
            img.GetBlue(x, y) > img.GetGreen(x, y) + 60) {
            if (top < 0) top = y;
            bottom = y;
        }
    return {top, bottom};
}

// A noisy mains voltage with a slow swing, the same in every run.
double Voltage(int row, int col) {
    uint32_t h = (uint32_t)row * 2654435761u + (uint32_t)col * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 230 + 40 * std::sin(row / 9000.0 + col) + (h % 2001) / 100.0 - 10;
}

}  // namespace

// Each event costs the grid a fixed number of cells: four times the events, four times the
// writes (a whole-table rewrite per operation would make it sixteen).
TEST_F(LargeLogs, EventTableCellWritesGrowWithTheEvents) {
    DisplayPanel(panelHandle);
    const int n = 600;
    const unsigned long small = CellWritesOfLoad(n);
    const unsigned long large = CellWritesOfLoad(4 * n);
    ASSERT_GT(small, 0u);
    EXPECT_GE(small, (unsigned long)n * 5);  // each event's five cells at least once
    EXPECT_LE(large, small * 9 / 2) << "writes for N: " << small << ", for 4N: " << large;
}

// The picture drawn per pixel column against the one drawn point by point: at a long page's
// points per column (whole blocks of them in a column, also zoomed to a tenth) and on a short
// page at the view's width, each graph, in every pixel column the topmost and bottommost pixels
// of the plot colour are the same (each column's extremes), at most 1 % of the plot's pixels
// differ, and the strokes drawn are bounded by the plot's width, not by the points.
TEST_F(LargeLogs, PerColumnPictureIsThatOfEveryPoint) {
    DisplayPanel(panelHandle);
    // Scattered NULL values and short runs of them inside the dense columns, eleven runs a page;
    // and NULLs that open a block of points, each before the highest point of its column.
    const int denseRows = kLongPage / kNarrowShare;
    constexpr int blockOpener = 200 * int(kPlotBlock);
    auto holed = [](int row, int col) {
        if (row % 997 == 0 || row % (50000 / kNarrowShare) < 40 || row % blockOpener == 0)
            return kAbsentValue;
        return Voltage(row, col) + (row % blockOpener == 1 ? 25 : 0);
    };
    const struct {
        int rows, share;  // share: of the view's columns drawn
        bool zoomed, holes;
    } cases[] = {{denseRows, kNarrowShare, false, false},
                 {denseRows, kNarrowShare, true, false},
                 {denseRows, kNarrowShare, false, true},
                 {denseRows, kNarrowShare, true, true},
                 {144, 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " over 1/" + std::to_string(c.share) +
                     (c.zoomed ? " zoomed" : "") + (c.holes ? " with NULLs" : ""));
        if (c.holes)
            ShowRecord("URMS", 3, c.rows, holed);
        else
            ShowRecord("URMS", 3, c.rows, Voltage);
        const TabEntry& t = TabStr[kUrmsTab];
        ASSERT_EQ(1, t.present);
        if (c.zoomed) {
            // A tenth of the page, as a Ctrl-drag leaves it.
            const double a = t.fullStart + (t.fullEnd - t.fullStart) * 0.45;
            const double b = t.fullStart + (t.fullEnd - t.fullStart) * 0.55;
            for (int g = 0; g < 3; ++g)
                SetAxisRange(t.panel, t.graphCtrl[g], kScaleManual, a, b, kScaleUnchanged, 0, 0);
        }
        for (int g = 0; g < 3; ++g) {
            unsigned long strokes = 0;
            const Pictures p = Draw(t, g, &strokes, c.share);
            ASSERT_TRUE(p.shown.IsOk());
            // At most four points per pixel column: first, extremes and last.
            EXPECT_LE(strokes, 4ul * (p.plot.width + 2)) << "graph " << g;
            int differ = 0;
            for (int y = p.plot.y; y <= p.plot.GetBottom(); ++y)
                for (int x = p.plot.x; x <= p.plot.GetRight(); ++x)
                    differ += !Same(p.shown, p.everyPoint, x, y);
            const int area = p.plot.width * p.plot.height;
            EXPECT_LE(differ, area / 100) << "graph " << g << ": " << differ << " of " << area;
            // The first and the last column too: a zoomed view's points half a column beyond
            // the axis's ends are in them, and its line comes in from beyond.
            int wrong = 0;
            std::string shown;
            for (int x = p.plot.x; x <= p.plot.GetRight(); ++x) {
                const auto a = DataSpan(p.shown, p.plot, x), b = DataSpan(p.everyPoint, p.plot, x);
                if (a == b) continue;
                if (wrong++ < 4)
                    shown += "column " + std::to_string(x) + ": " + std::to_string(a.first) + ".." +
                             std::to_string(a.second) + " against " + std::to_string(b.first) +
                             ".." + std::to_string(b.second) + "; ";
            }
            EXPECT_EQ(0, wrong) << "graph " << g << ", " << shown;
            EXPECT_GT(DataPixels(p.shown, p.plot), p.plot.width) << "graph " << g;
        }
    }
}

// One spike among half a million level points is drawn where it lies.
TEST_F(LargeLogs, OneSpikeAmongHalfAMillionPointsIsDrawn) {
    DisplayPanel(panelHandle);
    const int rows = 500000, spike = 312345;
    ShowRecord("DFREQ_10S", 1, rows, [](int row, int) { return row == spike ? 0.45 : 0.0; });
    const TabEntry& t = TabStr[kDfreqTab];
    ASSERT_EQ(1, t.present);
    const Pictures p = Draw(t, 0);
    ASSERT_TRUE(p.shown.IsOk());
    const ReportRec& r = ReportData[t.sourceIndex[0]];
    auto* view = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, t.graphCtrl[0]));
    const GraphPainter gp(FindCtrl(t.panel, t.graphCtrl[0])->graph, view->GetSize());
    const wxPoint top = gp.ToPixel(r.times[spike], 0.45), level = gp.ToPixel(r.times[0], 0.0);
    ASSERT_LT(top.y + 10, level.y);
    // The spike's top and the stroke down to the level, in its column.
    EXPECT_GT(DataPixels(p.shown, wxRect(top.x - 1, top.y - 1, 3, 3)), 0);
    EXPECT_GT(DataPixels(p.shown, wxRect(top.x - 1, (top.y + level.y) / 2 - 1, 3, 3)), 0);
    // Nowhere else above the level.
    EXPECT_EQ(
        0, DataPixels(p.shown, wxRect(p.plot.x, top.y, top.x - 3 - p.plot.x, level.y - top.y - 3)));
}

// NULL rows stay gaps: nothing drawn across them, and a lone point between them is still drawn.
TEST_F(LargeLogs, NullGapsStayGapsOnALongPage) {
    DisplayPanel(panelHandle);
    const int gapFrom = kLongPage * 3 / 10, gapTo = kLongPage * 6 / 10, lone = kLongPage / 2;
    ShowRecord("DFREQ_10S", 1, kLongPage, [&](int row, int) {
        if (row >= gapFrom && row < gapTo && row != lone) return kAbsentValue;
        return 0.2 * std::sin(row / 3000.0);
    });
    const TabEntry& t = TabStr[kDfreqTab];
    const Pictures p = Draw(t, 0);
    ASSERT_TRUE(p.shown.IsOk());
    const ReportRec& r = ReportData[t.sourceIndex[0]];
    auto* view = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, t.graphCtrl[0]));
    const GraphPainter gp(FindCtrl(t.panel, t.graphCtrl[0])->graph, view->GetSize());
    const int from = gp.ToPixel(r.times[gapFrom - 1], 0).x + 2,
              to = gp.ToPixel(r.times[gapTo], 0).x - 2;
    const wxPoint dot = gp.ToPixel(r.times[lone], r.row(lone)[0]);
    ASSERT_GT(to - from, 100);
    const wxRect left(from, p.plot.y, dot.x - 2 - from, p.plot.height);
    const wxRect right(dot.x + 2, p.plot.y, to - dot.x - 2, p.plot.height);
    // The alarm and danger lines cross the gap: only the plot colour is looked for.
    EXPECT_EQ(0, DataPixels(p.shown, left));
    EXPECT_EQ(0, DataPixels(p.shown, right));
    EXPECT_GT(DataPixels(p.shown, wxRect(dot.x - 1, dot.y - 1, 3, 3)), 0);
    EXPECT_GT(DataPixels(p.shown, wxRect(p.plot.x, p.plot.y, from - p.plot.x - 2, p.plot.height)),
              100);
    EXPECT_GT(
        DataPixels(p.shown, wxRect(to + 2, p.plot.y, p.plot.GetRight() - to - 2, p.plot.height)),
        100);
}
