// The harmonic chart's pixels: each drawing primitive into a bitmap pre-filled with a marker
// colour, the whole chart through HPanel::Render, the empty and degenerate cases, and the
// cursor's mouse handling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include <wx/dc.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "app/h_panel.h"
#include "app/harmonic_chart.h"
#include "support/test_support.h"

namespace {

// Checks HarmonicChart pixel by pixel at two levels. ChartTest gives the chart its values, axis,
// limits and plot size, runs single primitives through Paint and samples the resulting image with
// At, so a pixel that still has the marker colour shows that nothing was drawn there.
// PanelRenderTest draws whole charts, through HPanel or HarmonicChart::Draw, and takes its probe
// positions from the rectangles the chart reports afterwards. A drawing therefore has to come
// before any check of layout, read-out or cursor, and the mouse tests rely on the same order.
const wxColour kMarker(255, 0, 255);
const wxColour kGap(0, 255, 0), kL1(255, 221, 0), kL2(0, 127, 0), kL3(192, 0, 0);
const wxColour kRed(255, 0, 0), kGrid(213, 234, 240), kBack(102, 169, 189);

// Indexed by series, in the order of the values within a group: gap, L1, L2, L3. The other twelve
// entries are value-initialised, and the tests that use this palette pass a series count of 4.
const ChartColour kPalette[16] = {ChartRgb(0, 255, 0), ChartRgb(255, 221, 0), ChartRgb(0, 127, 0),
                                  ChartRgb(192, 0, 0)};

struct Rgb {
    int r, g, b;
    // Each channel has to be within tol on its own. The default of 12 absorbs small blending
    // differences, while a tol of 0 demands the exact colour and so also catches a faint
    // anti-aliased trace.
    bool Near(const wxColour& c, int tol = 12) const {
        return std::abs(r - c.Red()) <= tol && std::abs(g - c.Green()) <= tol &&
               std::abs(b - c.Blue()) <= tol;
    }
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Needed by the assertions that stream At(...) into their failure message, which then shows the
// colour actually found.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// The pixel has to lie inside the image, so tests that probe below the zero line or beyond the
// right edge make their bitmap larger than the plot.
Rgb At(const wxImage& img, int x, int y) {
    return {img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)};
}

// Draws through an anti-aliased DC, as the chart does, into a bitmap filled with the marker.
wxImage Paint(wxSize size, const std::function<void(wxDC&)>& draw, wxPoint origin = {0, 0}) {
    wxBitmap bmp(size.x, size.y);
    {
        // The inner scope ends both contexts before the bitmap is converted: gdc goes first and
        // flushes its drawing into mdc, then mdc releases the bitmap. Converting while they are
        // alive could miss pixels.
        wxMemoryDC mdc(bmp);
        mdc.SetBackground(wxBrush(kMarker));
        mdc.Clear();
        wxGCDC gdc(mdc);
        // The series primitives put their zero line at y 0 and draw upwards into negative y. An
        // origin of {0, H} therefore places the zero line on image row H, with the plot in the
        // rows above it.
        gdc.SetDeviceOrigin(origin.x, origin.y);
        gdc.SetFont(*wxNORMAL_FONT);
        gdc.SetTextForeground(*wxBLACK);
        draw(gdc);
    }
    return bmp.ConvertToImage();
}

ChartStyle PageStyle() { return ChartStyle(0, 8, kBack, *wxWHITE, wxColour(0, 255, 0), kGrid, 0); }

class ChartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "chart", wxDefaultPosition, wxSize(700, 500));
        m_chart.SetStyle(PageStyle());
    }
    // A top-level window is released with Destroy rather than delete. The panels that
    // PanelRenderTest creates are children of this frame and go with it, so no test deletes them.
    void TearDown() override { m_frame->Destroy(); }

    wxFrame* m_frame = nullptr;
    HarmonicChart m_chart;
};

TEST_F(ChartTest, BarsInFoursWithFlatGapsPhaseColoursAndLimitMarks) {
    constexpr int W = 400, H = 200, n = 100;
    int values[n], limits[n];
    for (int i = 0; i < n; ++i) {
        values[i] = i % 4 == 0 ? 0 : 20 + 10 * (i % 4);  // 30, 40, 50 of a range of 100
        limits[i] = i % 4 == 0 ? 0 : 70;
    }
    // The raw top of 100 maps to the plot height of 200, two pixels per raw unit: the bars are 60,
    // 80 and 100 pixels high. With 100 values on 400 pixels each bar slot is 4 pixels wide.
    m_chart.SetValues(values, n, 4, MakeChartAxis(0, 25, 0, 1, 100, 0, 10, "10.2f"), kPalette);
    m_chart.SetLimits(limits, 1);
    m_chart.SetPlotSize(W, H);
    // The origin on the zero line at the bottom of a 400 x 200 plot.
    const wxImage img =
        Paint({W + 10, H + 10}, [&](wxDC& dc) { m_chart.DrawSeriesBars(dc, n); }, {0, H});
    const wxColour phase[4] = {kGap, kL1, kL2, kL3};
    for (int i = 0; i < n; ++i) {
        const int x = i * W / n + 2;  // inside the bar, off its anti-aliased edges
        if (i % 4 == 0) {
            for (int y : {H - 3, H / 2, 10})
                EXPECT_TRUE(At(img, x, y).Near(kMarker)) << i << "," << y;
            continue;
        }
        // For i = 5 the value is 30, so top = 200 - 60 = 140. The probes are row 170 in the middle
        // of the bar, row 198 near its foot, and row 137 just above it, which must be untouched.
        const int top = H - values[i] * H / 100;
        EXPECT_TRUE(At(img, x, (top + H) / 2).Near(phase[i % 4]))
            << i << " " << At(img, x, (top + H) / 2);
        EXPECT_TRUE(At(img, x, H - 2).Near(phase[i % 4])) << i;
        EXPECT_TRUE(At(img, x, top - 3).Near(kMarker)) << i;
        // The red mark, two pixels high, at the limit.
        const int ly = H - 70 * H / 100;
        // A limit of 70 gives ly = 200 - 140 = 60, above even the tallest bar, which ends at row
        // 100. Rows 60 and 61 must be red and rows 58 and 63 clear; rows 59 and 62 are left
        // unchecked.
        EXPECT_TRUE(At(img, x, ly).Near(kRed)) << i << " " << At(img, x, ly);
        EXPECT_TRUE(At(img, x, ly + 1).Near(kRed)) << i << " " << At(img, x, ly + 1);
        EXPECT_TRUE(At(img, x, ly - 2).Near(kMarker)) << i;
        EXPECT_TRUE(At(img, x, ly + 3).Near(kMarker)) << i;
    }
    // Nothing below the zero line.
    for (int x = 0; x < W; x += 7) EXPECT_TRUE(At(img, x, H + 4).Near(kMarker)) << x;
}

TEST_F(ChartTest, HiddenSeriesDrawNeitherBarsNorLimits) {
    constexpr int W = 200, H = 100, n = 40;
    int values[n], limits[n];
    for (int i = 0; i < n; ++i) {
        values[i] = i % 4 == 0 ? 0 : 50;
        limits[i] = 80;
    }
    // Hiding is a flag combined with the colour of a series, so it is set per palette entry and
    // the values stay as they are.
    ChartColour palette[4] = {kPalette[0] | kChartHidden, kPalette[1], kPalette[2] | kChartHidden,
                              kPalette[3]};
    m_chart.SetValues(values, n, 4, MakeChartAxis(0, 25, 0, 1, 100, 0, 10, "10.2f"), palette);
    m_chart.SetLimits(limits, 1);
    m_chart.SetPlotSize(W, H);
    const wxImage img = Paint({W, H + 4}, [&](wxDC& dc) { m_chart.DrawSeriesBars(dc, n); }, {0, H});
    for (int i = 0; i < n; ++i) {
        const int x = i * W / n + 2;
        // Series 0 has zero bars in any case, so series 2, with a value of 50, is the one that
        // proves bars are suppressed. The limit is 80 for every series, so its absence at row 100
        // - 80 = 20 is a real check for both hidden ones.
        const bool hidden = i % 4 == 0 || i % 4 == 2;
        const int ly = H - 80 * H / 100;
        if (hidden) {
            EXPECT_TRUE(At(img, x, H - 10).Near(kMarker)) << i;
            EXPECT_TRUE(At(img, x, ly).Near(kMarker)) << i;
        } else {
            EXPECT_TRUE(At(img, x, H - 10).Near(i % 4 == 1 ? kL1 : kL3)) << i;
            EXPECT_TRUE(At(img, x, ly).Near(kRed)) << i;
        }
    }
}

TEST_F(ChartTest, LargeValuesOfASmallRangeDrawUpwards) {
    // 7e6 raw on 300 px overflows 32 bits when multiplied first.
    constexpr int W = 40, H = 300;
    // With a raw top of 200000 on 300 pixels, 7000000 asks for a bar of 10500 pixels, far beyond
    // the plot, and 100000 for one of 150. Each of the four slots is 10 pixels wide, so x 15 lies
    // in slot 1 and x 25 in slot 2.
    int values[4] = {0, 7000000, 100000, 0};
    m_chart.SetValues(values, 4, 4, MakeChartAxis(0, 25, 0, 1, 200000, 0, 10, "10.2f"), kPalette);
    m_chart.SetLimits(nullptr, 0);
    m_chart.SetPlotSize(W, H);
    const wxImage img =
        Paint({W, H + 20}, [&](wxDC& dc) { m_chart.DrawSeriesBars(dc, 4); }, {0, H});
    EXPECT_TRUE(At(img, 15, 5).Near(kL1)) << At(img, 15, 5);  // up to the top and beyond
    EXPECT_TRUE(At(img, 15, H + 10).Near(kMarker));           // not down from the zero line
    // The 150-pixel bar covers rows 150 to 300: row 200 is inside it and row 140 is above it.
    EXPECT_TRUE(At(img, 25, H - 100).Near(kL2));
    EXPECT_TRUE(At(img, 25, H - 160).Near(kMarker));
}

TEST_F(ChartTest, NoValuesAndEmptyRangesReadNothingAndDrawNoBar) {
    int values[4] = {0, 0, 0, 0};
    // Count 0 with a pointer that must not be read: no bar, no limit.
    m_chart.SetValues(values, 0, 4, MakeChartAxis(0, 25, 0, 1, 10, 0, 10, "10.2f"), kPalette);
    m_chart.SetLimits(values, 1);
    m_chart.SetPlotSize(100, 50);
    wxImage img = Paint({100, 60},
                        [&](wxDC& dc) {
                            m_chart.DrawSeriesBars(dc, 0);
                            // Markers and lines take the index of the last sample, not a count: 2
                            // means three samples, 0 means one, and -1 means none. DrawSeriesBars
                            // takes the number of values, hence the 0 above.
                            m_chart.DrawSeriesMarkers(dc, -1);
                            m_chart.DrawSeriesLines(dc, -1);
                        },
                        {0, 50});
    for (int x = 0; x < 100; x += 3)
        for (int y = 0; y < 60; y += 3)
            ASSERT_TRUE(At(img, x, y).Near(kMarker, 0)) << x << "," << y;
    // An empty range (rawMax = rawMin) counts as one raw unit.
    m_chart.SetValues(values, 4, 4, MakeChartAxis(0, 0, 0, 0, 0, 0, 10, "10.2f"), kPalette);
    // No origin shift here: DrawZeroAxes gets its own rectangle, so its lines are expected at row
    // 49 and column 0 of the image.
    img = Paint({100, 60}, [&](wxDC& dc) {
        m_chart.DrawSeriesBars(dc, 4);
        m_chart.DrawZeroAxes(dc, wxRect(0, 0, 100, 50), m_chart.GetAxis());
    });
    // Its zero lines lie on the bottom and left edges.
    int bottom = 0, left = 0;
    // Takes 50 samples along each edge, every second pixel at the bottom and every row at the
    // left. The thresholds below ask for only a part of them to match, so the lines need not be
    // solid.
    for (int i = 0; i < 50; ++i) {
        bottom += At(img, 2 * i, 49).Near(kGrid, 40);
        left += At(img, 0, i).Near(kGrid, 40);
    }
    EXPECT_GT(bottom, 10);
    EXPECT_GT(left, 5);
    EXPECT_TRUE(At(img, 50, 25).Near(kMarker, 0));
}

TEST_F(ChartTest, MarkersStandAtTheirSamplesAndOneSampleIsReadAlone) {
    constexpr int W = 100, H = 100;
    // Two series, three samples each (n = 2): x = 0, 50, 100.
    int values[6] = {10, 20, 30, 40, 50, 60};
    const ChartColour palette[2] = {ChartRgb(255, 0, 0), ChartRgb(0, 0, 255)};
    // Values are interleaved by series: series 0 reads 10, 30, 50 and series 1 reads 20, 40, 60.
    // The marks table below lists the same pairs.
    m_chart.SetValues(values, 6, 2, MakeChartAxis(0, 1, 0, 1, 100, 0, 10, "10.2f"), palette);
    m_chart.SetPlotSize(W, H);
    // The origin is moved 2 pixels to the right, which leaves some room for the marker at x 0.
    // Every expected column below is shifted by the same 2.
    wxImage img = Paint({W + 10, H + 10},
                        [&](wxDC& dc) {
                            dc.SetBrush(*wxTRANSPARENT_BRUSH);
                            m_chart.DrawSeriesMarkers(dc, 2);
                        },
                        {2, H});
    const struct {
        int x, value;
        wxColour c;
    } marks[] = {{0, 10, *wxRED},  {50, 30, *wxRED},  {100, 50, *wxRED},
                 {0, 20, *wxBLUE}, {50, 40, *wxBLUE}, {100, 60, *wxBLUE}};
    for (const auto& m : marks) {
        // The sample at x 50 with value 30 is looked for from pixel (52, 70) onwards.
        const int px = m.x + 2, py = H - m.value * H / 100;
        bool found = false;
        // Searches a 3 x 3 block to the right and down, so the exact shape of a marker does not
        // matter. A tolerance of 100 still tells red and blue from the marker colour, which
        // differs from each of them by 255 in one channel.
        for (int dx = 0; dx <= 2 && !found; ++dx)
            for (int dy = 0; dy <= 2 && !found; ++dy)
                found = At(img, px + dx, py + dy).Near(m.c, 100);
        EXPECT_TRUE(found) << m.x << "," << m.value;
    }
    // One sample per series: only values[0] and values[1] are read, both at x 0.
    int one[2] = {50, 50};
    // The array ends after one sample per series, so a second sample would be read past its end.
    m_chart.SetValues(one, 2, 2, MakeChartAxis(0, 1, 0, 1, 100, 0, 10, "10.2f"), palette);
    img = Paint({W + 10, H + 10}, [&](wxDC& dc) { m_chart.DrawSeriesMarkers(dc, 0); }, {2, H});
    // Counts every pixel that differs at all from the marker. All must lie at x 6 or less, near
    // the origin at 2, and the count must not be zero, or an empty image would pass.
    int coloured = 0;
    for (int x = 0; x < W + 10; ++x)
        for (int y = 0; y < H + 10; ++y)
            if (!At(img, x, y).Near(kMarker, 0)) {
                ++coloured;
                EXPECT_LE(x, 6) << y;
            }
    EXPECT_GT(coloured, 0);
}

TEST_F(ChartTest, LinesKeepOneMinMaxPairPerColumn) {
    // 1000 steps on 50 pixels make 20 samples per column, and with H equal to the raw top of 100
    // one raw unit is one pixel.
    constexpr int W = 50, H = 100, n = 1000;  // 1001 samples per series, two series
    std::vector<int> values(2 * (n + 1));
    for (int i = 0; i <= n; ++i) {
        // Series 0: two spikes in each column of 20 samples, the low one first in even
        // columns and the high one first in odd columns.
        const int col = i == 0 ? 0 : (i - 1) / 20, r = i == 0 ? 0 : (i - 1) % 20;
        // In column 0, sample 4 is 10 and sample 16 is 90; in column 1, sample 24 is 90 and sample
        // 36 is 10. All other samples are 50. Swapping the order shows whether a column keeps its
        // extremes in time order rather than always the minimum first.
        const int early = col % 2 ? 90 : 10, late = col % 2 ? 10 : 90;
        values[2 * i] = r == 3 ? early : r == 15 ? late : 50;
        values[2 * i + 1] = 25;
    }
    // Series 1 is a constant 25, so if it were drawn it would show as red along row H - 25, which
    // is counted at the end.
    const ChartColour palette[2] = {ChartRgb(0, 0, 255), ChartRgb(255, 0, 0) | kChartHidden};
    m_chart.SetValues(values.data(), static_cast<int>(values.size()), 2,
                      MakeChartAxis(0, 1, 0, 1, 100, 0, 10, "10.2f"), palette);
    m_chart.SetPlotSize(W, H);
    const wxImage img =
        Paint({W + 2, H + 2}, [&](wxDC& dc) { m_chart.DrawSeriesLines(dc, n); }, {0, H});
    const std::vector<wxPoint>& p = m_chart.GetPoints();
    // Guards the indexing below, which goes up to p[2 * W - 1]. The buffer may hold more points
    // than that.
    ASSERT_GE(p.size(), 2u * W);
    // The hidden series 1 is skipped, so the buffer holds series 0: column c ends at sample
    // 20 (c + 1) and keeps its two extremes, the earlier one first.
    for (int c = 0; c < W; ++c) {
        EXPECT_EQ(p[2 * c].x, c);
        EXPECT_EQ(p[2 * c + 1].x, c);
        // Buffer coordinates are relative to the zero line, so a value of 10 is stored as y = -10.
        EXPECT_EQ(p[2 * c].y, c % 2 ? -90 : -10) << c;
        EXPECT_EQ(p[2 * c + 1].y, c % 2 ? -10 : -90) << c;
    }
    // The column's vertical stroke from 10 to 90 is there; the hidden series (25) is not.
    for (int c = 1; c < W - 1; c += 5) EXPECT_TRUE(At(img, c, H - 50).Near(*wxBLUE, 120)) << c;
    int red = 0;
    for (int x = 0; x < W; ++x)
        if (At(img, x, H - 25).Near(*wxRED, 60)) ++red;
    EXPECT_EQ(red, 0);
}

TEST_F(ChartTest, GridOfNoVerticalAndEightHorizontalDivisionsDrawsSevenLines) {
    const wxRect plot(0, 0, 201, 161);
    const wxImage img = Paint({201, 161}, [&](wxDC& dc) { m_chart.DrawGrid(dc, plot, 0, 8); });
    // Eight divisions of the 160-pixel span put a line every 20 pixels. Only the seven inner lines
    // count: rows 0 and 160 must not show the grid colour.
    std::set<int> rows;
    for (int y = 0; y < 161; ++y)
        if (At(img, 100, y).Near(kGrid, 30)) rows.insert(y);
    EXPECT_EQ(rows, (std::set<int>{20, 40, 60, 80, 100, 120, 140}));
    // Row 30 lies between two horizontal lines, so any vertical line would have to cross it and
    // leave a trace.
    for (int x = 0; x < 201; ++x) EXPECT_TRUE(At(img, x, 30).Near(kMarker, 0)) << x;
}

TEST_F(ChartTest, FrameLiesOnePixelOutsideItsRectangle) {
    const wxImage img = Paint({130, 80}, [&](wxDC& dc) {
        // The rectangle covers x 10 to 109 and y 10 to 59, so its frame lies on columns 9 and 110
        // and rows 9 and 60. The first colour goes to the bottom and right edges, the second to
        // the top and left.
        m_chart.DrawFrame(dc, wxRect(10, 10, 100, 50), *wxBLUE, *wxRED);
    });
    EXPECT_TRUE(At(img, 50, 60).Near(*wxBLUE)) << At(img, 50, 60);    // bottom edge at y 60
    EXPECT_TRUE(At(img, 110, 30).Near(*wxBLUE)) << At(img, 110, 30);  // right edge at x 110
    EXPECT_TRUE(At(img, 50, 9).Near(*wxRED)) << At(img, 50, 9);
    EXPECT_TRUE(At(img, 9, 30).Near(*wxRED)) << At(img, 9, 30);
    // Neighbours of the edges, inside and outside. With a tolerance of 0 they show that the lines
    // are one pixel thick and do not blur into the rectangle.
    for (const wxPoint& p : {wxPoint(50, 61), wxPoint(111, 30), wxPoint(50, 59), wxPoint(109, 30),
                             wxPoint(50, 10), wxPoint(10, 30), wxPoint(50, 8)})
        EXPECT_TRUE(At(img, p.x, p.y).Near(kMarker, 0)) << p.x << "," << p.y;
}

// The texts a label primitive must draw, drawn by hand with the same font: the images match
// only when every text and place does.
TEST_F(ChartTest, ValueLabelsNineTextsFromTopToBottom) {
    const ChartAxis axis = MakeChartAxis(0, 25, 0, 9, 90000, 0, 10, "10.2f");
    const wxRect area(0, 20, 120, 240);
    const wxImage got =
        Paint({130, 280}, [&](wxDC& dc) { m_chart.DrawValueLabels(dc, area, 8, axis); });
    // Eight divisions of the range 0 to 9 give steps of 1.125, listed from the top down.
    const double values[9] = {9.0, 7.875, 6.75, 5.625, 4.5, 3.375, 2.25, 1.125, 0.0};
    const wxImage want = Paint({130, 280}, [&](wxDC& dc) {
        wxCoord tw, th0, th;
        dc.GetTextExtent(wxString::Format("%10.2f", 9.0), &tw, &th0);
        for (int k = 0; k < 9; ++k) {
            const wxString text = wxString::Format("%10.2f", values[k]);
            EXPECT_EQ(text.length(), 10u);
            dc.GetTextExtent(text, &tw, &th);
            // The first label starts at the top of the area and the last ends just above its
            // bottom, so neither sticks out. Those between are centred on their division line by
            // the height of the first text: for k = 4, y = 20 + 120 - th0 / 2.
            const int y = k == 0 ? 20 : k == 8 ? 20 + 240 - th - 1 : 20 - th0 / 2 + 240 * k / 8;
            // Right-aligned to x 119, the last column of the area. The padding spaces belong to
            // the measured width, so they move the start of the text to the left.
            dc.DrawText(text, 119 - tw, y);
        }
    });
    EXPECT_TRUE(got.IsOk() && want.IsOk());
    // Compares exactly, anti-aliased pixels included. This works because both images come from
    // Paint with the same font and background.
    int differ = 0;
    for (int x = 0; x < 130; ++x)
        for (int y = 0; y < 280; ++y)
            if (!(At(got, x, y) == At(want, x, y))) ++differ;
    EXPECT_EQ(differ, 0);
    // Pins the format itself to fixed strings, since the images above were both made with
    // formatted text and could agree on a wrong one.
    EXPECT_EQ(wxString::Format("%10.2f", 9.0), qeltest::LocaleNumber("      9.00"));
    EXPECT_EQ(wxString::Format("%10.2f", 0.0), qeltest::LocaleNumber("      0.00"));
}

TEST_F(ChartTest, GroupLabelsReadNDWhereLabelsAreMissing) {
    int values[20] = {};
    m_chart.SetValues(values, 20, 4, MakeChartAxis(0, 25, 0, 1, 1, 0, 10, "10.2f"), kPalette);
    // Twenty values in fours make five groups but only two have a label, so groups 2 to 4 must
    // fall back to ND.
    wxVector<wxString> labels;
    labels.push_back("1");
    labels.push_back("3");
    m_chart.SetLabels(labels);
    const wxRect area(5, 10, 200, 20);
    const wxImage got = Paint(
        {220, 40}, [&](wxDC& dc) { m_chart.DrawGroupLabels(dc, area, 20, m_chart.GetAxis()); });
    const wxImage want = Paint({220, 40}, [&](wxDC& dc) {
        const char* texts[5] = {"1", "3", "ND", "ND", "ND"};
        // Each text starts one bar width, 200 / 20 = 10, after the start of its group, which skips
        // the gap bar. The integer division gives x = 15, 54, 94, 134 and 174.
        for (int g = 0; g < 5; ++g) dc.DrawText(texts[g], 5 + 199 * g / 5 + 200 / 20, 10);
    });
    int differ = 0;
    for (int x = 0; x < 220; ++x)
        for (int y = 0; y < 40; ++y)
            if (!(At(got, x, y) == At(want, x, y))) ++differ;
    EXPECT_EQ(differ, 0);
}

class PanelRenderTest : public ChartTest {
  protected:
    HPanel* MakePanel(int kind) { return new HPanel(m_frame, kind); }
    static wxImage RenderPanel(HPanel* panel, wxSize size, bool* drawn) {
        // A bitmap needs at least one pixel each way, so an empty size still gets an image to
        // inspect. Render receives the unclamped size and has to handle the zero itself.
        wxBitmap bmp(std::max(size.x, 1), std::max(size.y, 1));
        {
            wxMemoryDC mdc(bmp);
            mdc.SetBackground(wxBrush(kMarker));
            mdc.Clear();
            *drawn = panel->Render(mdc, size);
        }
        return bmp.ConvertToImage();
    }
};

TEST_F(PanelRenderTest, BackgroundPlotCursorAndReadout) {
    HPanel* panel = MakePanel(HPanel::kOdd);
    std::vector<double> l1(25), l2(25), l3(25);
    for (int k = 1; k < 25; ++k) {
        // L1 varies between 1 and 3 percent while L2 and L3 stay constant, and entry 0 remains
        // zero in all three.
        l1[k] = 1.0 + k % 3;
        l2[k] = 0.5;
        l3[k] = 2.0;
    }
    panel->SetValues(l1, l2, l3, 10000.0, 0);
    bool drawn = false;
    const wxImage img = RenderPanel(panel, {600, 300}, &drawn);
    ASSERT_TRUE(drawn);
    HarmonicChart* chart = panel->GetChart();
    const wxRect plot = chart->GetPlotRect();
    ASSERT_GT(plot.width, 100);
    ASSERT_GT(plot.height, 100);
    EXPECT_TRUE(At(img, 1, 1).Near(kBack, 0)) << At(img, 1, 1);
    EXPECT_TRUE(At(img, 599, 299).Near(kBack, 0)) << At(img, 599, 299);
    for (const wxPoint& p :
         {wxPoint(plot.x + 1, plot.y), plot.GetTopRight(), wxPoint(plot.x + 3, plot.y + 3)})
        EXPECT_TRUE(At(img, p.x, p.y).Near(*wxWHITE, 0)) << p.x << "," << p.y << At(img, p.x, p.y);
    // The cursor starts in the middle of the plot; above the bars it stands on white.
    const int cx = plot.x + (plot.width - 1) / 2;
    EXPECT_EQ(chart->GetCursorX(), (plot.width - 1) / 2);
    EXPECT_TRUE(At(img, cx, plot.y + 5).Near(wxColour(0, 255, 0), 0)) << At(img, cx, plot.y + 5);
    EXPECT_TRUE(At(img, cx - 3, plot.y + 5).Near(*wxWHITE, 0));
    // Bars of the three phases somewhere in the plot.
    bool seen[3] = {};
    // Scans one row close to the bottom, where even the lowest phase, at 0.5 percent, should have
    // a bar. The exact match accepts only pixels that carry a pure phase colour.
    for (int x = plot.x; x < plot.GetRight(); ++x) {
        const Rgb c = At(img, x, plot.GetBottom() - 2);
        seen[0] |= c.Near(kL1, 0);
        seen[1] |= c.Near(kL2, 0);
        seen[2] |= c.Near(kL3, 0);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // The read-out: the bar under the cursor in percent, on entry 0's colour.
    const int k = chart->GetCursorX() * 100 / plot.width;
    // Bars are stored as percent times 10000, so the division restores the percent.
    EXPECT_EQ(chart->GetReadoutText(), wxString::Format("%8.3f", panel->GetBars()[k] / 10000.0));
    const wxPoint at = chart->GetReadoutPos();
    EXPECT_TRUE(At(img, at.x + 1, at.y + 1).Near(wxColour(0, 255, 0), 0))
        << At(img, at.x + 1, at.y + 1);
    // The top band and plot stay inside the panel.
    EXPECT_GE(chart->GetTopRect().y, 0);
    EXPECT_LE(chart->GetGroupLabelRect().GetBottom(), 299);
    EXPECT_EQ(chart->GetXDivisions(), 0);
    EXPECT_LE(chart->GetYDivisions(), 8);
}

TEST_F(PanelRenderTest, EmptyOrNarrowRectanglesDrawNothing) {
    HPanel* panel = MakePanel(HPanel::kEven);
    bool drawn = true;
    wxImage img = RenderPanel(panel, {600, 300}, &drawn);
    ASSERT_TRUE(drawn);
    // The width of the value label band comes from a successful drawing, because it is not a fixed
    // number the test could know.
    const int band = panel->GetChart()->GetValueLabelRect().width;
    ASSERT_GT(band, 0);
    // A width of band + 9 is the largest that must be refused; band + 10, tried after the loop,
    // must draw. A refused rectangle has to leave every pixel alone, not merely return false.
    const wxSize cases[] = {{0, 300}, {600, 0}, {band + 9, 300}, {1, 1}};
    for (const wxSize& s : cases) {
        img = RenderPanel(panel, s, &drawn);
        EXPECT_FALSE(drawn) << s.x << "x" << s.y;
        for (int x = 0; x < img.GetWidth(); ++x)
            for (int y = 0; y < img.GetHeight(); ++y)
                ASSERT_TRUE(At(img, x, y).Near(kMarker, 0)) << s.x << "x" << s.y;
    }
    img = RenderPanel(panel, {band + 10, 300}, &drawn);
    EXPECT_TRUE(drawn);
    // Low but drawable: no crash, only background and frames below.
    img = RenderPanel(panel, {600, 12}, &drawn);
    EXPECT_TRUE(drawn);
}

TEST_F(PanelRenderTest, AllZeroAndNoValuesDrawNoBar) {
    HPanel* panel = MakePanel(HPanel::kOdd);
    const std::vector<double> zero(25, 0.0);
    panel->SetValues(zero, zero, zero, 10000.0, 0);
    bool drawn = false;
    wxImage img = RenderPanel(panel, {600, 300}, &drawn);
    ASSERT_TRUE(drawn);
    const wxRect plot = panel->GetChart()->GetPlotRect();
    // Looks at every column and every second row of the panel's plot, and is used again for the
    // standalone chart of the same outer size. The green cursor does not count as a bar, since it
    // differs from the L2 colour by 128 in the green channel.
    auto noBar = [&](const wxImage& image) {
        for (int x = plot.x; x < plot.GetRight(); ++x)
            for (int y = plot.y; y < plot.GetBottom(); y += 2) {
                const Rgb c = At(image, x, y);
                if (c.Near(kL1, 30) || c.Near(kL2, 30) || c.Near(kL3, 30)) return false;
            }
        return true;
    };
    EXPECT_TRUE(noBar(img));
    EXPECT_EQ(panel->GetChart()->GetReadoutText(), qeltest::LocaleNumber("   0.000"));

    // The chart with no values at all, and with every range empty.
    HarmonicChart chart;
    chart.SetStyle(PageStyle());
    // The count passed below is 0, so this conspicuous value must not reach the read-out.
    int none[1] = {12345};
    // The chart reads one limit per value: the array covers the 8 values drawn below too.
    int limits[8] = {12345, 12345, 12345, 12345, 12345, 12345, 12345, 12345};
    chart.SetValues(none, 0, 4, MakeChartAxis(0, 0, 2, 2, 0, 0, 10, "10.2f"), kPalette);
    chart.SetLimits(limits, 1);
    wxBitmap bmp(600, 300);
    {
        wxMemoryDC mdc(bmp);
        EXPECT_TRUE(chart.Draw(mdc, wxRect(0, 0, 600, 300)));
    }
    img = bmp.ConvertToImage();
    EXPECT_TRUE(noBar(img));
    EXPECT_EQ(chart.GetReadoutText(),
              qeltest::LocaleNumber("   2.000"));  // yMin of the empty range
    // Values of an empty range read out yMin too.
    int zeros[8] = {0, 7, 7, 7, 0, 7, 7, 7};
    // The raw values of 7 lie outside the empty range from 0 to 0, and the read-out must still
    // give 2.000 instead of dividing by a zero range.
    chart.SetValues(zeros, 8, 4, MakeChartAxis(0, 25, 2, 2, 0, 0, 10, "10.2f"), kPalette);
    {
        wxMemoryDC mdc(bmp);
        EXPECT_TRUE(chart.Draw(mdc, wxRect(0, 0, 600, 300)));
    }
    EXPECT_EQ(chart.GetReadoutText(), qeltest::LocaleNumber("   2.000"));
}

TEST_F(PanelRenderTest, MouseMovesTheCursorInsideThePlotOnly) {
    HarmonicChart chart;
    chart.SetStyle(PageStyle());
    int values[100] = {};
    for (int i = 0; i < 100; ++i) values[i] = i % 4 ? 10 * i : 0;
    // The raw top of 1000 corresponds to 0.1 on the value axis, which gives the factor 0.1 / 1000
    // in the read-out check further down.
    chart.SetValues(values, 100, 4, MakeChartAxis(0, 25, 0, 0.1f, 1000, 0, 10, "10.2f"), kPalette);
    wxBitmap bmp(700, 400);
    // The offset of (5, 7) is deliberate: it separates window coordinates from chart coordinates,
    // which would be identical with a rectangle at the origin.
    const wxRect rect(5, 7, 600, 300);
    {
        // This first drawing computes the plot rectangle that the mouse handling tests against.
        wxMemoryDC mdc(bmp);
        ASSERT_TRUE(chart.Draw(mdc, rect));
    }
    const wxRect plot = chart.GetPlotRect();
    // The plot rectangle is relative to the chart, while mouse events arrive in window
    // coordinates, so the helper adds the position of the chart.
    auto move = [&](int x, int y) {
        wxMouseEvent ev(wxEVT_MOTION);
        ev.m_x = rect.x + x;
        ev.m_y = rect.y + y;
        return chart.OnMouseMove(ev);
    };
    EXPECT_TRUE(move(plot.x, plot.y));  // left and top edges are inside
    EXPECT_EQ(chart.GetCursorX(), 0);
    EXPECT_TRUE(move(plot.x + 40, plot.GetBottom()));
    EXPECT_EQ(chart.GetCursorX(), 40);
    // GetRight() is the last column inside the plot, x + width - 1, and so gives the largest
    // possible cursor position. One pixel further is already outside, as the table below checks.
    EXPECT_TRUE(move(plot.GetRight(), plot.y + 10));
    EXPECT_EQ(chart.GetCursorX(), plot.width - 1);
    // Parks the cursor at 77, so that the rejected moves below have a known position to leave
    // unchanged.
    EXPECT_TRUE(move(plot.x + 77, plot.y + 1));
    const struct {
        int x, y;
    } outside[] = {
        {plot.x + plot.width, plot.y + 5},   // right edge
        {plot.x + 5, plot.y + plot.height},  // bottom edge
        {plot.x - 1, plot.y + 5},           {plot.x + 5, plot.y - 1}, {2, 2}, {-50, -50}};
    for (const auto& p : outside) {
        EXPECT_FALSE(move(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(chart.GetCursorX(), 77);
    }
    // The read-out follows the cursor at the next drawing.
    {
        wxMemoryDC mdc(bmp);
        chart.Draw(mdc, rect);
    }
    // Same mapping as the chart's: 100 bars over the plot width, rounded down to the bar that
    // contains the cursor.
    const int k = 77 * 100 / plot.width;
    EXPECT_EQ(chart.GetReadoutText(), wxString::Format("%8.3f", values[k] * 0.1 / 1000));
    // A resize re-centres the cursor.
    {
        wxMemoryDC mdc(bmp);
        // The size changes from 600 x 300 to 500 x 250, so a position measured in the old plot no
        // longer applies.
        ASSERT_TRUE(chart.Draw(mdc, wxRect(5, 7, 500, 250)));
    }
    EXPECT_EQ(chart.GetCursorX(), (chart.GetPlotRect().width - 1) / 2);
    // The same rectangle again keeps a moved cursor.
    EXPECT_TRUE(move(chart.GetPlotRect().x + 3, chart.GetPlotRect().y + 3));
    {
        wxMemoryDC mdc(bmp);
        chart.Draw(mdc, wxRect(5, 7, 500, 250));
    }
    EXPECT_EQ(chart.GetCursorX(), 3);
}

TEST_F(PanelRenderTest, PanelMotionReachesTheChart) {
    HPanel* panel = MakePanel(HPanel::kOdd);
    // Renders at the client size, so that the layout computed by the drawing belongs to the same
    // area the event coordinates refer to.
    panel->SetSize(600, 300);
    bool drawn = false;
    RenderPanel(panel, panel->GetClientSize(), &drawn);
    ASSERT_TRUE(drawn);
    const wxRect plot = panel->GetChart()->GetPlotRect();
    wxMouseEvent ev(wxEVT_MOTION);
    ev.SetEventObject(panel);
    ev.m_x = plot.x + 11;
    ev.m_y = plot.y + 11;
    // ProcessEvent runs the handlers before it returns, so the cursor can be checked at once
    // without an event loop. Going through the panel's event handler tests that motion is actually
    // connected to the chart.
    panel->GetEventHandler()->ProcessEvent(ev);
    EXPECT_EQ(panel->GetChart()->GetCursorX(), 11);
}

}  // namespace
