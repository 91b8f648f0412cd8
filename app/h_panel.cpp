// The harmonic chart panel: bars and limits from three phase vectors, the scale that rises at
// once and falls on every third update, and the chart's paint and mouse handling.
#include "app/h_panel.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>

#include "device/ui/palette.h"

namespace {

// Limits in percent of the fundamental by network class: 0.38 kV, 6-25 kV, 35 kV, 110-220 kV.
// Odd panel: orders 1, 3, ... 49; even panel: orders 2, 4, ... 50.
const double kOddLimits[4][HPanel::kGroups] = {
    {0,   5.0, 6.0, 5.0, 1.5, 3.5, 3.0, 0.3, 2.0, 1.5, 0.2, 1.5, 1.5,  //
     0.2, 1.5, 1.5, 0.2, 1.5, 1.5, 0.2, 1.5, 1.5, 0.2, 1.5, 1.5},
    {0,   3.0, 4.0, 3.0, 1.0, 2.0, 2.0, 0.3, 1.5, 1.0, 0.2, 1.0, 1.0,  //
     0.2, 1.0, 1.0, 0.2, 1.0, 1.0, 0.2, 1.0, 1.0, 0.2, 1.0, 1.0},
    {0,   3.0, 3.0, 2.5, 1.0, 2.0, 1.5, 0.3, 1.0, 1.0, 0.2, 1.0, 1.0,  //
     0.2, 1.0, 1.0, 0.2, 1.0, 1.0, 0.2, 1.0, 1.0, 0.2, 1.0, 1.0},
    {0,   1.5, 1.5, 1.0, 0.4, 1.0, 0.7, 0.2, 0.5, 0.4, 0.2, 0.4, 0.4,  //
     0.2, 0.4, 0.4, 0.2, 0.4, 0.4, 0.2, 0.4, 0.4, 0.2, 0.4, 0.4},
};
const double kEvenLimits[4][HPanel::kGroups] = {
    {2.0, 1.0, 0.5, 0.5, 0.5, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,  //
     0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
    {1.5, 0.7, 0.3, 0.3, 0.3, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,  //
     0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
    {1.0, 0.5, 0.3, 0.3, 0.3, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,  //
     0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
    {0.5, 0.3, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2,  //
     0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
};

// Truncation toward zero into 32 bits: a percent far above range saturates instead of
// wrapping into a negative bar.
int32_t ToRaw(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

double At(const std::vector<double>& v, int k) {
    return k < static_cast<int>(v.size()) ? v[k] : 0.0;
}

ChartAxis Axis(int32_t top, double scale) {
    return MakeChartAxis(0, 25, 0, static_cast<float>(top / scale), static_cast<float>(top), 0, 10,
                         "10.2f");
}

}  // namespace

HPanel::HPanel(wxWindow* parent, int kind)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      m_kind(kind) {
    wxVector<wxString> labels;
    for (int k = 0; k < kGroups; ++k)
        labels.push_back(wxString::Format("%d", m_kind == kEven ? 2 * k + 2 : 2 * k + 1));

    m_chart = new HarmonicChart();
    m_chart->SetFont(10, wxFONTFAMILY_DEFAULT);
    m_chart->SetStyle(ChartStyle(0, 8, qel::kHeaderColour, wxColour(255, 255, 255),
                                 wxColour(0, 255, 0), qel::kValueColour, 0));
    m_chart->SetLabels(labels);
    Clear();
}

void HPanel::Clear() {
    for (int i = 0; i < kBars; ++i) {
        m_bars[i] = i % 4 == 0 ? 0 : 1;
        m_thresholds[i] = 0;
    }
    m_scaleMax = 0;
    m_scaleAge = 0;
    // Entry i mod 4 of the chart palette colours bar i: the gap (also the read-out background),
    // then L1, L2, L3.
    m_chart->SetValues(m_bars, kBars, 4, MakeChartAxis(0, 25, 0, 10, 10, 0, 10, "10.2f"),
                       kChartPalette);
    m_chart->SetLimits(m_thresholds, 0);
    Refresh(true);
}

HPanel::~HPanel() { delete m_chart; }

double HPanel::Limit(int kind, int limitKind, int k) {
    if (k < 0 || k >= kGroups) return 0;
    const int set = limitKind >= 1 && limitKind <= 4 ? limitKind - 1 : 0;
    return kind == kEven ? kEvenLimits[set][k] : kOddLimits[set][k];
}

ChartAxis HPanel::ComputeBars(int kind, const std::vector<double>& l1,
                              const std::vector<double>& l2, const std::vector<double>& l3,
                              double scale, int limitKind, int32_t bars[kBars],
                              int32_t thresholds[kBars], int32_t& scaleMax, int32_t& scaleAge) {
    for (int k = 0; k < kGroups; ++k) {
        bars[4 * k] = 0;
        bars[4 * k + 1] = ToRaw(At(l1, k) * scale);
        bars[4 * k + 2] = ToRaw(At(l2, k) * scale);
        bars[4 * k + 3] = ToRaw(At(l3, k) * scale);
        const int32_t limit = ToRaw(Limit(kind, limitKind, k) * scale);
        thresholds[4 * k] = 0;
        thresholds[4 * k + 1] = thresholds[4 * k + 2] = thresholds[4 * k + 3] = limit;
    }
    const int32_t* source = limitKind != 0 ? thresholds : bars;
    int32_t m = 0;
    for (int i = 0; i < kBars; ++i) m = std::max(m, source[i]);
    // At least one raw unit: the chart is never handed an empty range.
    const int32_t c = std::max(ToRaw(m * 1.5), 1);
    ++scaleAge;
    if (c > scaleMax || scaleAge >= 3) {
        scaleMax = c;
        scaleAge = 0;
    }
    return Axis(scaleMax, scale);
}

void HPanel::SetValues(const std::vector<double>& l1, const std::vector<double>& l2,
                       const std::vector<double>& l3, double scale, int limitKind) {
    const ChartAxis axis = ComputeBars(m_kind, l1, l2, l3, scale, limitKind, m_bars, m_thresholds,
                                       m_scaleMax, m_scaleAge);
    m_chart->SetValues(m_bars, kBars, 4, axis, kChartPalette);
    m_chart->SetLimits(m_thresholds, limitKind);
}

bool HPanel::Render(wxDC& dc, wxSize size) {
    return m_chart->Draw(dc, wxRect(0, 0, size.x, size.y));
}

void HPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc, GetClientSize());
}

// The chart paints every pixel itself; erasing first would only flicker.
void HPanel::OnEraseBackground(wxEraseEvent&) {}

void HPanel::OnMotion(wxMouseEvent& event) {
    m_chart->OnMouseMove(event);
    Refresh(true);
}

// Last in the file: the formatter would fold the table and indent what follows it.
// clang-format off
wxBEGIN_EVENT_TABLE(HPanel, wxPanel)
    EVT_PAINT(HPanel::OnPaint)
    EVT_ERASE_BACKGROUND(HPanel::OnEraseBackground)
    EVT_MOTION(HPanel::OnMotion)
wxEND_EVENT_TABLE()
