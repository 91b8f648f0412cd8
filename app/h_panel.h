// HPanel: one harmonic chart of a harmonic page: 25 orders of three phases as 100 bars with
// optional limit marks and an auto-ranging scale.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/panel.h>

#include "app/harmonic_chart.h"

class HPanel : public wxPanel {
  public:
    enum { kEven = 0, kOdd = 1 };
    static constexpr int kGroups = 25;
    static constexpr int kBars = 4 * kGroups;

    HPanel(wxWindow* parent, int kind);
    ~HPanel() override;

    // l1, l2, l3: percent of group k at index k; scale: raw units per percent; limitKind 0
    // shows no limits, 1 to 4 a network class.
    void SetValues(const std::vector<double>& l1, const std::vector<double>& l2,
                   const std::vector<double>& l3, double scale, int limitKind);

    // Back to the chart the panel starts with: empty bars, no limits, the starting scale.
    void Clear();

    // The arithmetic of SetValues, without a window: fills bars and thresholds, follows the
    // scale top and age, and gives the axis for the chart.
    static ChartAxis ComputeBars(int kind, const std::vector<double>& l1,
                                 const std::vector<double>& l2, const std::vector<double>& l3,
                                 double scale, int limitKind, int32_t bars[kBars],
                                 int32_t thresholds[kBars], int32_t& scaleMax, int32_t& scaleAge);
    // Limit of group k in percent for a panel kind and limit kind (0 and unknown kinds: the
    // 0.38 kV class).
    static double Limit(int kind, int limitKind, int k);

    // Draws what the paint handler draws, for a client area of the given size.
    bool Render(wxDC& dc, wxSize size);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMotion(wxMouseEvent& event);

    HarmonicChart* GetChart() const { return m_chart; }
    int GetKind() const { return m_kind; }
    const int32_t* GetBars() const { return m_bars; }
    const int32_t* GetThresholds() const { return m_thresholds; }
    int32_t GetScaleMax() const { return m_scaleMax; }

  private:
    HarmonicChart* m_chart = nullptr;
    int32_t m_kind = 0;
    int32_t m_bars[kBars];
    int32_t m_thresholds[kBars];
    int32_t m_scaleMax = 0;
    int32_t m_scaleAge = 0;

    wxDECLARE_EVENT_TABLE();
};
