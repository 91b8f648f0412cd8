// The harmonic pages "Гармоники напряжения" (HUPanel, with a limit choice) and "Гармоники
// тока" (HIPanel): even orders above, odd orders below, three phases each.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/panel.h>

#include "app/poll_page.h"
#include "app/scrolled_page.h"

class DeviceLink;
class HPanel;
class wxChoice;

// Family-head rows of the phase families, L1, L2, L3.
namespace harmonicpages {
constexpr int32_t kUHarmL1 = 59, kUHarmL2 = 209, kUHarmL3 = 359;
constexpr int32_t kIHarmL1 = 509, kIHarmL2 = 659, kIHarmL3 = 809;
constexpr double kScale = 10000.0;  // raw bar units per percent
}  // namespace harmonicpages

// What both pages share: two chart panels fed from three phase families.
class HarmonicPage : public ScrolledPage, public PollPage {
  public:
    ~HarmonicPage() override;

    // Splits the 50 values H1 ... H50 of a family into the 25 even orders 2 ... 50 and the 25
    // odd orders 1 ... 49; H1 (volts or amperes) becomes 0 at order 1.
    static void SplitOrders(const std::vector<double>& family, std::vector<double>& even,
                            std::vector<double>& odd);

    // Both charts as the page starts: no bars, the starting scale.
    void ClearValues() override;

    HPanel* EvenChart() const { return m_evenChart; }
    HPanel* OddChart() const { return m_oddChart; }

    DeviceLink* m_device = nullptr;
    HPanel* m_evenChart = nullptr;  // kind 0
    HPanel* m_oddChart = nullptr;   // kind 1
    std::vector<int32_t> m_harmonicParams;

  protected:
    HarmonicPage(wxWindow* parent, DeviceLink* device, const int32_t (&families)[3]);
    // Both charts from DeviceLink::m_uiSnapshot with the given limit kind.
    void SetCharts(int limitKind);
};

class HUPanel : public HarmonicPage {
  public:
    HUPanel(wxWindow* parent, DeviceLink* device);

    void UpdateValues() override;
    void OnThresholdChoice(wxCommandEvent& event);

    wxChoice* ThresholdChoice() const { return m_choice; }

    int32_t m_thresholdKind = 0;  // 0 no limits, 1 to 4 a network class

  private:
    wxChoice* m_choice = nullptr;
};

class HIPanel : public HarmonicPage {
  public:
    HIPanel(wxWindow* parent, DeviceLink* device);

    void UpdateValues() override;
};
