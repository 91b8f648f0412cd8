// HarmonicChart: the bar chart of the harmonic pages, drawn into any DC through an off-screen
// bitmap, with its style and axis records and the drawing primitives it is built from.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/vector.h>

class wxDC;
class wxMouseEvent;

// A palette entry: bits 0-7 red, 8-15 green, 16-23 blue; bit 28 set = the series is not drawn.
using ChartColour = uint32_t;
constexpr ChartColour kChartHidden = 1u << 28;
constexpr ChartColour ChartRgb(int r, int g, int b) {
    return static_cast<ChartColour>(r) | static_cast<ChartColour>(g) << 8 |
           static_cast<ChartColour>(b) << 16;
}

// The palette of the harmonic pages, also that of a chart that has not been given one.
extern const ChartColour kChartPalette[16];

struct ChartStyle {
    ChartStyle();
    ChartStyle(int32_t maxXDivisions, int32_t maxYDivisions, const wxColour& backColour,
               const wxColour& plotColour, const wxColour& cursorColour, const wxColour& gridColour,
               int32_t blackFrames);

    int32_t m_maxXDivisions = 0;  // cap of vertical grid divisions
    int32_t m_maxYDivisions = 8;  // cap of horizontal grid divisions and value labels
    int32_t m_blackFrames = 0;    // non-zero: both frames black
    wxColour m_backColour;        // around the plot
    wxColour m_plotColour;        // the plot; also the top band's upper-left frame
    wxColour m_cursorColour;
    wxColour m_gridColour;  // grid and dotted zero lines
};

// The value range in shown units (x, y) and in the raw units of the values.
struct ChartAxis {
    float xMin, xMax, yMin, yMax;
    float rawMax, rawMin;
    int32_t labelChars;  // width of the value-label band in widths of "0"
    char format[10];     // printf conversion without the "%"
};

// Builds an axis record; the format is cut to fit and always terminated.
ChartAxis MakeChartAxis(float xMin, float xMax, float yMin, float yMax, float rawMax, float rawMin,
                        int32_t labelChars, const char* format);

class HarmonicChart {
  public:
    HarmonicChart();
    HarmonicChart(const HarmonicChart&) = delete;
    HarmonicChart& operator=(const HarmonicChart&) = delete;

    void SetFont(int size, int family);
    void SetStyle(const ChartStyle& style);
    void SetLabels(const wxVector<wxString>& labels);
    // Keeps the value and palette pointers (not copies); a null palette keeps the previous one.
    void SetValues(const int* values, int count, int groupSize, const ChartAxis& axis,
                   const ChartColour* palette);
    // Keeps the pointer; limits are indexed like the values.
    void SetLimits(const int* limits, int show);

    // Paints the whole chart into rect of dc; false, with dc untouched, when the rectangle is
    // empty or too narrow for a plot.
    bool Draw(wxDC& dc, const wxRect& rect);
    // Moves the cursor to the pointer when it lies inside the plot of the last drawing.
    bool OnMouseMove(const wxMouseEvent& event);

    // The primitives Draw is made of. Frame and labels draw at absolute coordinates; grid,
    // zero axes and cursor relative to the plot's corner; the data relative to the value 0 at
    // the plot's left edge. They read the plot size set by Draw or SetPlotSize.
    void DrawSeriesLines(wxDC& dc, int n);
    void DrawSeriesMarkers(wxDC& dc, int n);
    void DrawSeriesBars(wxDC& dc, int n);
    void DrawCursor(wxDC& dc, wxRect rect, int x, int y);
    void DrawFrame(wxDC& dc, wxRect rect, wxColour lowerRight, wxColour upperLeft);
    void DrawGrid(wxDC& dc, wxRect rect, int nx, int ny);
    void DrawZeroAxes(wxDC& dc, wxRect rect, ChartAxis axis);
    void DrawValueLabels(wxDC& dc, wxRect rect, int n, ChartAxis axis);
    void DrawGroupLabels(wxDC& dc, wxRect rect, int n, ChartAxis axis);

    // What a test reads and sets.
    void SetPlotSize(int width, int height);
    const wxRect& GetRect() const { return m_rect; }
    const wxRect& GetPlotRect() const { return m_plotRect; }
    const wxRect& GetTopRect() const { return m_topRect; }
    const wxRect& GetValueLabelRect() const { return m_yLabelRect; }
    const wxRect& GetGroupLabelRect() const { return m_xLabelRect; }
    const wxPoint& GetReadoutPos() const { return m_readoutPos; }
    const wxString& GetReadoutText() const { return m_readoutText; }
    int GetXDivisions() const { return m_xDivisions; }
    int GetYDivisions() const { return m_yDivisions; }
    int GetCursorX() const { return m_cursorX; }
    const int* GetValues() const { return m_values; }
    int GetCount() const { return m_count; }
    int GetGroupSize() const { return m_groupSize; }
    const int* GetLimits() const { return m_limits; }
    int GetShowLimits() const { return m_showLimits; }
    const ChartAxis& GetAxis() const { return m_scale; }
    const ChartStyle& GetStyle() const { return m_style; }
    const ChartColour* GetPalette() const { return m_colours; }
    const wxVector<wxString>& GetLabels() const { return m_labels; }
    const std::vector<wxPoint>& GetPoints() const { return m_points; }

  private:
    bool Hidden(int series) const;
    wxColour SeriesColour(int series) const;
    // Integer raw span of the bars and markers; below 1 it counts as 1.
    int64_t RawSpan() const;

    const int* m_values = nullptr;
    int m_count = 0;
    int m_groupSize = 16;
    int m_cursorX = 0;
    int m_cursorY = 0;
    const ChartColour* m_colours;
    int m_fontFamily;
    int m_fontSize = 10;
    ChartAxis m_scale;
    ChartStyle m_style;
    int m_xDivisions = 0;
    int m_yDivisions = 0;
    wxRect m_rect;
    wxRect m_topRect;
    wxPoint m_readoutPos;
    wxRect m_yLabelRect;
    wxRect m_xLabelRect;
    wxRect m_plotRect;
    wxVector<wxString> m_labels;
    const int* m_limits = nullptr;
    int m_showLimits = 0;

    int m_plotWidth = 0;
    int m_plotHeight = 0;
    std::vector<wxPoint> m_points;  // at least 2 x plot width
    wxString m_readoutText;
};
