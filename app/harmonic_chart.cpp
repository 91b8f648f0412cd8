// The harmonic bar chart: layout, the off-screen painting, the cursor read-out and the nine
// drawing primitives.
#include "app/harmonic_chart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/dc.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/font.h>

namespace {

// Drawn coordinates stay far inside what the graphics backend can take; whatever lies beyond
// is outside the clipped plot anyway.
constexpr int64_t kMaxCoord = 1 << 20;

// Callers multiply in 64 bits and clamp the quotient here, so a large raw value cannot wrap before
// it is narrowed to int.
int ClampCoord(int64_t v) { return static_cast<int>(std::clamp(v, -kMaxCoord, kMaxCoord)); }

// Truncation toward zero of a floating coordinate; not-a-number draws at 0.
int TruncCoord(double v) {
    // This test has to come first: std::clamp passes not-a-number through, and converting that to
    // int is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int>(
        std::clamp(v, -static_cast<double>(kMaxCoord), static_cast<double>(kMaxCoord)));
}

// Red is the low byte, then green, then blue: 0x00DDFF gives 255, 221, 0. The top byte is dropped
// and the colour is opaque.
wxColour ToColour(ChartColour c) {
    return wxColour(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, 255);
}

wxPen SolidPen(const wxColour& c) { return wxPen(c, 1, wxPENSTYLE_SOLID); }

}  // namespace

// Sixteen entries, because series numbers are taken modulo 16. Entry 0 serves twice, for series 0
// and as the background of the read-out text.
const ChartColour kChartPalette[16] = {
    ChartRgb(0, 255, 0),   ChartRgb(255, 221, 0), ChartRgb(0, 127, 0),     ChartRgb(192, 0, 0),
    ChartRgb(255, 0, 255), ChartRgb(255, 255, 0), ChartRgb(255, 255, 255), ChartRgb(0, 0, 128),
    ChartRgb(0, 128, 0),   ChartRgb(0, 128, 128), ChartRgb(128, 0, 0),     ChartRgb(128, 0, 128),
    ChartRgb(128, 128, 0), ChartRgb(0, 0, 0),     ChartRgb(192, 128, 0),   ChartRgb(192, 0, 0)};

ChartStyle::ChartStyle()
    : m_backColour(*wxWHITE),
      m_plotColour(*wxWHITE),
      m_cursorColour(*wxBLACK),
      m_gridColour(*wxLIGHT_GREY) {}

ChartStyle::ChartStyle(int32_t maxXDivisions, int32_t maxYDivisions, const wxColour& backColour,
                       const wxColour& plotColour, const wxColour& cursorColour,
                       const wxColour& gridColour, int32_t blackFrames)
    : m_maxXDivisions(maxXDivisions),
      m_maxYDivisions(maxYDivisions),
      m_blackFrames(blackFrames),
      m_backColour(backColour),
      m_plotColour(plotColour),
      m_cursorColour(cursorColour),
      m_gridColour(gridColour) {}

ChartAxis MakeChartAxis(float xMin, float xMax, float yMin, float yMax, float rawMax, float rawMin,
                        int32_t labelChars, const char* format) {
    // The empty braces zero the format text, and a null format becomes an empty one. The copy
    // below cuts a format that is too long, and the last byte is set to zero because strncpy does
    // not terminate a cut string.
    ChartAxis a{xMin, xMax, yMin, yMax, rawMax, rawMin, labelChars, {}};
    std::strncpy(a.format, format ? format : "", sizeof a.format - 1);
    a.format[sizeof a.format - 1] = '\0';
    return a;
}

HarmonicChart::HarmonicChart()
    : m_colours(kChartPalette),
      m_fontFamily(wxFONTFAMILY_DEFAULT),
      m_scale(MakeChartAxis(0, 1, 0, 1, 1, 0, 10, "10.2f")) {}

void HarmonicChart::SetFont(int size, int family) {
    m_fontSize = size;
    m_fontFamily = family;
}

void HarmonicChart::SetStyle(const ChartStyle& style) { m_style = style; }

void HarmonicChart::SetLabels(const wxVector<wxString>& labels) { m_labels = labels; }

// The chart keeps the pointers and reads the numbers when it draws, so the arrays must outlive it
// or be replaced first. A null values pointer forces the count to 0, and a null palette leaves the
// colours in use. Nothing is repainted here.
void HarmonicChart::SetValues(const int* values, int count, int groupSize, const ChartAxis& axis,
                              const ChartColour* palette) {
    m_values = values;
    m_count = values ? std::max(count, 0) : 0;
    m_groupSize = std::max(groupSize, 1);  // the group labels divide by it
    m_scale = axis;
    m_scale.format[sizeof m_scale.format - 1] = '\0';
    if (palette) m_colours = palette;
}

// limits runs parallel to the values, so it needs an entry for each bar drawn. It is borrowed like
// them, and show = 0 or a null pointer leaves the marks out.
void HarmonicChart::SetLimits(const int* limits, int show) {
    m_limits = limits;
    m_showLimits = show;
}

// DrawSeriesLines stores two points per pixel column, so a plot 300 wide needs 600. The buffer
// grows and is not shrunk, which spares a reallocation at each repaint.
void HarmonicChart::SetPlotSize(int width, int height) {
    m_plotWidth = width;
    m_plotHeight = height;
    const size_t need = 2 * static_cast<size_t>(std::max(width, 0));
    if (m_points.size() < need) m_points.resize(need);
}

bool HarmonicChart::Hidden(int series) const {
    return (m_colours[series % 16] & kChartHidden) != 0;
}

wxColour HarmonicChart::SeriesColour(int series) const { return ToColour(m_colours[series % 16]); }

// Whole-number divisor for bars and markers, kept within 1 to INT32_MAX. A range of 40.7 gives 40;
// an empty or reversed one gives 1, so the division by it stays defined.
int64_t HarmonicChart::RawSpan() const {
    const double span = static_cast<double>(m_scale.rawMax) - m_scale.rawMin;
    if (!(span >= 1.0)) return 1;  // also not-a-number
    return span >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(span);
}

bool HarmonicChart::Draw(wxDC& dc, const wxRect& rect) {
    const int W = rect.width, H = rect.height;
    if (W < 1 || H < 1) return false;
    // Compared before m_rect is overwritten; the result decides further down whether the cursor is
    // centred again.
    const bool changed = rect != m_rect;
    m_rect = rect;

    const wxFont font(m_fontSize, static_cast<wxFontFamily>(m_fontFamily), wxFONTSTYLE_NORMAL,
                      wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
    wxCoord w0 = 0, h0 = 0;
    dc.GetTextExtent("0", &w0, &h0, nullptr, nullptr, &font);
    // L is the width of the value labels and B the height of the top and bottom bands. With 10
    // characters of 7 pixels and a text height of 14, L is 70 and B is 20; a 600 by 300 area then
    // leaves a plot of 526 by 256 at (72, 22) after the 2-pixel margins.
    const int L = m_scale.labelChars * w0, B = h0 + 6;
    m_yLabelRect = wxRect(0, B, L, H - 2 * B).Deflate(2);
    m_xLabelRect = wxRect(L, H - B, W - L, B).Deflate(2);
    m_topRect = wxRect(L, 0, W - L, B).Deflate(2);
    m_plotRect = wxRect(L, B, W - L, H - 2 * B).Deflate(2);
    // Besides refusing a cramped area, this keeps the plot at least 2 pixels wide once the label
    // column has its margins, and the read-out below divides by that width.
    if (W - m_yLabelRect.width < 10) return false;
    const wxRect& plot = m_plotRect;
    m_readoutPos = wxPoint(m_topRect.x + m_topRect.width / 2 - m_yLabelRect.width / 2, m_topRect.y);

    wxBitmap bitmap(W, H);
    wxMemoryDC memDC(bitmap);
    {
        // The block closes before the Blit, so that the graphics context is destroyed and its
        // drawing has reached the bitmap when it is copied.
        wxGCDC gdc(memDC);
        // Clear first: an outlined rectangle leaves the last row and column part-covered.
        gdc.SetBackground(wxBrush(m_style.m_backColour));
        gdc.Clear();
        gdc.SetBrush(wxBrush(m_style.m_backColour));
        gdc.SetPen(SolidPen(m_style.m_backColour));
        gdc.DrawRectangle(0, 0, W, H);
        gdc.SetFont(font);
        gdc.SetTextForeground(*wxBLACK);
        gdc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

        const bool black = m_style.m_blackFrames != 0;
        DrawFrame(gdc, plot, black ? *wxBLACK : *wxWHITE, *wxBLACK);
        DrawFrame(gdc, m_topRect, black ? *wxBLACK : *wxWHITE,
                  black ? *wxBLACK : m_style.m_plotColour);

        // A value band of no width must not be divided by.
        m_xDivisions = std::min(2 * m_xLabelRect.width / (3 * std::max(m_yLabelRect.width, 1)),
                                static_cast<int>(m_style.m_maxXDivisions));
        DrawGroupLabels(gdc, m_xLabelRect, m_count, m_scale);
        // One division for each one and a half label heights, up to the style's maximum: a band
        // 256 high with labels 16 high gives 512 / 48 = 10, which a maximum of 8 cuts to 8. A
        // maximum of 0 gives no divisions, and so no grid lines in that direction.
        const int n = std::min(2 * m_yLabelRect.height / (3 * std::max(m_xLabelRect.height, 1)),
                               static_cast<int>(m_style.m_maxYDivisions));
        m_yDivisions = n;
        DrawValueLabels(gdc, m_yLabelRect, n, m_scale);

        // A position kept from a larger area could lie outside the new plot, so a changed
        // rectangle puts the cursor back in the middle.
        if (changed) {
            m_cursorX = (plot.width - 1) / 2;
            m_cursorY = (plot.height - 1) / 2;
        }

        // The clip is set while the origin is still that of the bitmap, because plot is given in
        // those coordinates. From the next line on, drawing is relative to the plot's corner.
        gdc.SetClippingRegion(plot);
        gdc.SetDeviceOrigin(plot.x, plot.y);
        // Filled without an outline, so that the last column and row are covered whole.
        gdc.SetBrush(wxBrush(m_style.m_plotColour));
        gdc.SetPen(*wxTRANSPARENT_PEN);
        gdc.DrawRectangle(0, 0, plot.width, plot.height);
        DrawGrid(gdc, plot, m_xDivisions, n);
        DrawZeroAxes(gdc, plot, m_scale);
        DrawCursor(gdc, plot, m_cursorX, m_cursorY);

        // The value 0 of an empty range lies on the plot's bottom edge.
        const double span = static_cast<double>(m_scale.rawMax) - m_scale.rawMin;
        // Pixel row of raw value 0, counted from the plot's top. With a range of -10 to 30 and a
        // height of 200 it is 200 * 30 / 40 = 150; with rawMin 0 it is the full height and the
        // bars stand on the bottom edge.
        const int zeroY = span != 0
                              ? TruncCoord(plot.height * static_cast<double>(m_scale.rawMax) / span)
                              : plot.height;
        // With the origin on the zero line, positive values get negative y and rise. SetPlotSize
        // must come before the bars, which take their width and height from it.
        gdc.SetDeviceOrigin(plot.x, plot.y + zeroY);
        SetPlotSize(plot.width, plot.height);
        DrawSeriesBars(gdc, m_count);

        // The read-out lies in the top band, outside the plot, so both the clip and the shifted
        // origin have to go first.
        gdc.DestroyClippingRegion();
        gdc.SetDeviceOrigin(0, 0);

        // Read-out of the bar under the cursor, in shown units.
        m_readoutText.clear();
        if (m_count > 0 && m_values) {
            // Inverse of the bar layout: with 100 bars on 526 pixels, cursor column 262 gives
            // 26200 / 526 = 49, the second bar of group 12.
            const int64_t k = static_cast<int64_t>(m_cursorX) * m_count / plot.width;
            if (k >= 0 && k < m_count) {
                const double yRange = static_cast<double>(m_scale.yMax) - m_scale.yMin;
                double shown = m_scale.yMin;
                // Raw units are mapped linearly to the shown range: raw 300 of 0 to 600 on an axis
                // of 0 to 6 reads 3.000. An empty raw range reads yMin.
                if (span != 0) shown += (m_values[k] - m_scale.rawMin) * yRange / span;
                m_readoutText = wxString::Format("%8.3f", shown);
            }
        } else {
            m_readoutText = wxString::Format("%8.3f", static_cast<double>(m_scale.yMin));
        }
        const ChartColour back = m_colours[0];
        const int r = back & 0xff, g = (back >> 8) & 0xff, b = (back >> 16) & 0xff;
        gdc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        gdc.SetTextBackground(ToColour(back));
        // Weighted brightness, scaled by 1000, picks white text on dark and black on light
        // backgrounds. Pure green gives 587 * 255 = 149685, above 128000, so its text is black.
        gdc.SetTextForeground(299 * r + 587 * g + 114 * b <= 128000 ? *wxWHITE : *wxBLACK);
        gdc.DrawText(m_readoutText, m_readoutPos);
    }
    dc.Blit(m_rect.x, m_rect.y, W, H, &memDC, 0, 0, wxCOPY, false);
    memDC.SelectObject(wxNullBitmap);
    return true;
}

// Tests against the rectangles of the last Draw and stores the position relative to the plot. True
// means that the cursor was taken over; the repaint that shows it is left to the caller.
bool HarmonicChart::OnMouseMove(const wxMouseEvent& event) {
    const int x = event.GetX() - m_rect.x, y = event.GetY() - m_rect.y;
    if (!m_plotRect.Contains(x, y)) return false;
    m_cursorX = x - m_plotRect.x;
    m_cursorY = y - m_plotRect.y;
    return true;
}

// Reduces each series to its lowest and highest sample per pixel column, so that short peaks
// survive when there are more samples than pixels. n is the index of a series' last sample, not a
// count, and SetPlotSize must have made room for the points.
void HarmonicChart::DrawSeriesLines(wxDC& dc, int n) {
    const int W = m_plotWidth, H = m_plotHeight;
    if (W < 1 || n < 0 || !m_values || m_points.size() < 2 * static_cast<size_t>(W)) return;
    double span = static_cast<double>(m_scale.rawMax) - m_scale.rawMin;
    if (span == 0) span = 1;
    const double ky = -H / span;
    for (int s = 0; s < m_groupSize; ++s) {
        if (Hidden(s)) continue;
        // b is the last sample index of the current column. For n = 1000 and W = 100, column 0
        // takes samples 0 to 10, column 1 takes 11 to 20, and column 99 ends at 1000. Summing n in
        // A before dividing keeps rounding errors from piling up.
        int64_t j = s, lo = s, hi = s, A = n, b = n / W;
        int c = 0;
        // j may already point past the data after a step; testing it here ends the series before
        // that index is read.
        for (int64_t i = 0; i <= n && c < W && j < m_count; ++i) {
            if (m_values[j] < m_values[lo]) lo = j;
            if (m_values[j] > m_values[hi]) hi = j;
            j += m_groupSize;
            if (i == b) {
                // The extreme that came first in time is drawn first.
                const int64_t first = std::min(lo, hi), second = std::max(lo, hi);
                m_points[2 * c] = wxPoint(c, TruncCoord(m_values[first] * ky));
                m_points[2 * c + 1] = wxPoint(c, TruncCoord(m_values[second] * ky));
                ++c;
                A += n;
                b = A / W;
                lo = hi = j;
            }
        }
        // With fewer samples than columns only the columns filled are drawn.
        if (c == 0) continue;
        dc.SetPen(SolidPen(SeriesColour(s)));
        dc.DrawLines(2 * c, m_points.data());
    }
}

void HarmonicChart::DrawSeriesMarkers(wxDC& dc, int n) {
    const int W = m_plotWidth, H = m_plotHeight;
    if (n < 0 || !m_values) return;
    const int64_t R = RawSpan();
    // One sample per series (n = 0) stands at x 0 and only it is read.
    const int64_t columns = std::max(n, 1);
    for (int s = 0; s < m_groupSize; ++s) {
        if (Hidden(s)) continue;
        dc.SetPen(SolidPen(SeriesColour(s)));
        for (int64_t i = 0; i <= n; ++i) {
            // Series are interleaved: with groups of 4, sample 3 of series 2 is at index 14. The
            // index grows with i, so the first one past the end finishes the series.
            const int64_t j = s + i * m_groupSize;
            if (j >= m_count) break;
            const int x = ClampCoord(i * W / columns);
            const int y = ClampCoord(static_cast<int64_t>(m_values[j]) * -H / R);
            dc.DrawRectangle(x, y, 2, 2);
        }
    }
}

// Here n counts bars over all series, unlike in the line and marker drawing. Values, and limits
// when shown, are read from 0 to n - 1, and y is measured upward from the zero line as a negative
// number.
void HarmonicChart::DrawSeriesBars(wxDC& dc, int n) {
    const int W = m_plotWidth, H = m_plotHeight;
    if (n < 1 || !m_values) return;  // no values: nothing is read
    const int64_t R = RawSpan();
    // Bars are drawn one pixel wider than this because their starts are rounded separately. With
    // 526 pixels and 100 bars, bw is 5 but the starts run 0, 5, 10, 15, 21; the extra pixel closes
    // the gap from 15 to 21.
    const int bw = W / n;
    const bool limits = m_showLimits != 0 && m_limits;
    int lx = 0, ly = 0;
    int s = 0;
    for (int i = 0; i < n; ++i) {
        const int x = ClampCoord(static_cast<int64_t>(i) * W / n);
        const int y = ClampCoord(static_cast<int64_t>(m_values[i]) * -H / R);
        if (limits) {
            lx = x;
            ly = ClampCoord(static_cast<int64_t>(m_limits[i]) * -H / R);
        }
        if (!Hidden(s)) {
            const wxColour c = SeriesColour(s);
            dc.SetBrush(wxBrush(c, wxBRUSHSTYLE_SOLID));
            dc.SetPen(SolidPen(c));
            // Raw 300 of a 600 span on 256 pixels gives y = -128, so the bar starts 128 above zero
            // and is 128 high. A value that rounds to 0 draws nothing.
            if (y != 0) dc.DrawRectangle(x, y, bw + 1, -y);
            if (limits) {
                dc.SetPen(SolidPen(wxColour(255, 0, 0)));
                // Drawn after the bar, so that the mark stays visible where the bar rises above
                // its limit.
                dc.DrawRectangle(lx, ly, bw + 1, 2);
            }
        }
        // Advances for hidden series too; otherwise the colours would slip against the bar
        // indexes.
        if (++s == m_groupSize) s = 0;
    }
}

// A vertical line over the plot's full height. Draw calls this before the bars, so they cover it
// where they overlap.
void HarmonicChart::DrawCursor(wxDC& dc, wxRect rect, int x, int y) {
    (void)y;
    dc.SetPen(SolidPen(m_style.m_cursorColour));
    dc.DrawLine(x, 0, x, rect.height);
}

// rect is a copy, so widening it by one pixel puts the lines around the content without moving the
// caller's rectangle. The upper-left path comes second and wins at the two corners both paths
// share.
void HarmonicChart::DrawFrame(wxDC& dc, wxRect rect, wxColour lowerRight, wxColour upperLeft) {
    rect.Inflate(1);
    const int L = rect.x, T = rect.y, Rt = L + rect.width - 1, B = T + rect.height - 1;
    const wxPoint lowerRightEdges[3] = {{L, B}, {Rt, B}, {Rt, T}};
    const wxPoint upperLeftEdges[3] = {{L, B}, {L, T}, {Rt, T}};
    dc.SetPen(SolidPen(lowerRight));
    dc.DrawLines(3, lowerRightEdges);
    dc.SetPen(SolidPen(upperLeft));
    dc.DrawLines(3, upperLeftEdges);
}

void HarmonicChart::DrawGrid(wxDC& dc, wxRect rect, int nx, int ny) {
    const int w = rect.width, h = rect.height;
    dc.SetPen(SolidPen(m_style.m_gridColour));
    for (int k = 1; k < nx || k < ny; ++k) {
        if (k < nx) {
            const int x = static_cast<int>(static_cast<int64_t>(w - 1) * k / nx);
            dc.DrawLine(x, 0, x, h - 1);
        }
        if (k < ny) {
            const int y = static_cast<int>(static_cast<int64_t>(h - 1) * k / ny);
            dc.DrawLine(0, y, w - 1, y);
        }
    }
}

void HarmonicChart::DrawZeroAxes(wxDC& dc, wxRect rect, ChartAxis axis) {
    const int w = rect.width, h = rect.height;
    dc.SetPen(wxPen(m_style.m_gridColour, 1, wxPENSTYLE_DOT));
    // An empty range puts its zero line on the bottom (or left) edge.
    const double ySpan = static_cast<double>(axis.yMax) - axis.yMin;
    const int y0 =
        ySpan != 0 ? TruncCoord((h - 1) * static_cast<double>(axis.yMax) / ySpan) : h - 1;
    dc.DrawLine(0, y0, w - 1, y0);
    // The span is taken as xMin - xMax so that the signs cancel: -5 to 5 on 101 pixels gives 100 *
    // -5 / -10 = 50. A range without 0 puts the line outside the plot, where the clip removes it.
    const double xSpan = static_cast<double>(axis.xMin) - axis.xMax;
    const int x0 = xSpan != 0 ? TruncCoord((w - 1) * static_cast<double>(axis.xMin) / xSpan) : 0;
    dc.DrawLine(x0, 0, x0, h - 1);
}

void HarmonicChart::DrawValueLabels(wxDC& dc, wxRect rect, int n, ChartAxis axis) {
    axis.format[sizeof axis.format - 1] = '\0';
    // The axis format carries no percent sign, so "10.2f" becomes "%10.2f" here. It has to
    // describe one double, the argument passed with it.
    const wxString format = wxString("%") + wxString::FromUTF8(axis.format);
    const int right = rect.x + rect.width - 1;
    wxCoord tw = 0, th = 0;
    wxString text = wxString::Format(format, static_cast<double>(axis.yMax));
    dc.GetTextExtent(text, &tw, &th);
    dc.DrawText(text, right - tw, rect.y);
    // Inner labels move up by half a text height to centre on their grid lines. The top and bottom
    // ones sit flush inside the band instead, so that they are not cut off.
    const int off = rect.y - th / 2;
    for (int k = 1; k < n; ++k) {
        // Counts down from the top: for 0 to 6 in 8 divisions, k = 2 gives 6 * 6 / 8 = 4.5.
        const float v = static_cast<float>(
            (static_cast<double>(n - k) * axis.yMax + static_cast<double>(k) * axis.yMin) / n);
        text = wxString::Format(format, static_cast<double>(v));
        dc.GetTextExtent(text, &tw, nullptr);
        dc.DrawText(text, right - tw,
                    off + static_cast<int>(static_cast<int64_t>(rect.height) * k / n));
    }
    text = wxString::Format(format, static_cast<double>(axis.yMin));
    dc.GetTextExtent(text, &tw, &th);
    dc.DrawText(text, right - tw, rect.y + rect.height - th - 1);
}

void HarmonicChart::DrawGroupLabels(wxDC& dc, wxRect rect, int n, ChartAxis axis) {
    (void)axis;
    // Keeps the bar width below defined when there are no values; with groups of more than one
    // bar, G then becomes 0 and no label is drawn.
    if (n <= 0) n = 1;
    const int cw = rect.width / n;
    const int G = n / m_groupSize;
    for (int g = 0; g < G; ++g) {
        // The label starts one bar into its group, past the first bar. With 100 bars in groups of
        // 4 on 526 pixels, group 1 is at 525 / 25 = 21 plus 5, which is 26, where bar 5 starts. A
        // group without a label text shows "ND".
        const int xg = static_cast<int>(static_cast<int64_t>(rect.width - 1) * g / G);
        const wxString text = g < static_cast<int>(m_labels.size()) ? m_labels[g] : wxString("ND");
        dc.DrawText(text, rect.x + xg + cw, rect.y);
    }
}
