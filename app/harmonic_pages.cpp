// The two harmonic pages: layout, the limit choice, and the refresh from the UI snapshot.
#include "app/harmonic_pages.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/generic/stattextg.h>

#include "app/h_panel.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/ui/font_scale.h"

using namespace harmonicpages;

namespace {

// Builds two pages, each with an even-order chart above an odd-order chart, and feeds them from
// the device's UI snapshot. The shared base reads three phase families, splits each one by order
// and hands every chart three arrays, one per phase. The derived constructors create the chart
// panels, so SetCharts and ClearValues need a fully constructed page. The voltage page passes on
// the limit kind the user chose, while the current page passes 0.
const int32_t kUFamilies[3] = {kUHarmL1, kUHarmL2, kUHarmL3};
const int32_t kIFamilies[3] = {kIHarmL1, kIHarmL2, kIHarmL3};

}  // namespace

HarmonicPage::HarmonicPage(wxWindow* parent, DeviceLink* device, const int32_t (&families)[3])
    : ScrolledPage(parent, wxID_ANY, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    m_device = device;
    m_pollRebuild = 1;
    // Enlarged before the derived constructors add their controls, because a wx child takes its
    // parent's font when it is created.
    SetFont(qel::LargerFont(GetFont()));
    m_harmonicParams.assign(families, families + 3);
    m_pollParams = m_harmonicParams;
}

// Deleting a chart here also takes it out of the page's child list, so the wxWindow destructor
// that runs later does not destroy it a second time.
HarmonicPage::~HarmonicPage() {
    delete m_evenChart;
    m_evenChart = nullptr;
    delete m_oddChart;
    m_oddChart = nullptr;
}

void HarmonicPage::SplitOrders(const std::vector<double>& family, std::vector<double>& even,
                               std::vector<double>& odd) {
    even.assign(HPanel::kGroups, 0.0);
    odd.assign(HPanel::kGroups, 0.0);
    // A family shorter than expected leaves the remaining orders at 0, and surplus values are
    // ignored.
    const size_t n = std::min<size_t>(family.size(), 2 * HPanel::kGroups);
    // Starts at 1 to skip H1, so odd[0] keeps its 0. Index 1 (H2) goes to even[0], index 2 (H3) to
    // odd[1] and index 49 (H50) to even[24].
    for (size_t i = 1; i < n; ++i) {
        if (i % 2 == 1)
            even[i / 2] = family[i];  // order i + 1 = 2, 4, ...
        else
            odd[i / 2] = family[i];  // order i + 1 = 3, 5, ...
    }
}

void HarmonicPage::SetCharts(int limitKind) {
    std::vector<double> even[3], odd[3];
    for (int p = 0; p < 3; ++p) {
        std::vector<double> family;
        ReadFamilyValues(family, m_harmonicParams[p], m_device->m_uiSnapshot,
                         m_device->m_settings.scales);
        SplitOrders(family, even[p], odd[p]);
    }
    m_evenChart->SetValues(even[0], even[1], even[2], kScale, limitKind);
    m_oddChart->SetValues(odd[0], odd[1], odd[2], kScale, limitKind);
}

void HarmonicPage::ClearValues() {
    m_evenChart->Clear();
    m_oddChart->Clear();
    Refresh(true);
}

HUPanel::HUPanel(wxWindow* parent, DeviceLink* device) : HarmonicPage(parent, device, kUFamilies) {
    // A grid sizer gives both rows the same height, so neither half of the page can crowd out the
    // other.
    auto* outer = new wxGridSizer(2, 1, 1, 1);

    auto* upper = new wxBoxSizer(wxVERTICAL);
    upper->Add(new wxGenericStaticText(this, wxID_ANY, wxS("Четные ,%")), 0, wxEXPAND);
    m_evenChart = new HPanel(this, HPanel::kEven);
    upper->Add(m_evenChart, 1, wxEXPAND);
    outer->Add(upper, 1, wxEXPAND);

    auto* lower = new wxBoxSizer(wxVERTICAL);
    auto* head = new wxGridSizer(1, 2, 1, 1);
    head->Add(new wxGenericStaticText(this, wxID_ANY, wxS("Нечетные, %")), 0, wxALIGN_BOTTOM);
    const wxString items[] = {wxS("Не показывать пороги"), wxS("Пороги для сети 0.38кВ"),
                              wxS("Пороги для сети 6-25кВ"), wxS("Пороги для сети 35кВ"),
                              wxS("Пороги для сети 110-220кВ")};
    // The position of an item is used directly as the limit kind, so reordering or inserting items
    // changes which limits are drawn.
    m_choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 5, items, 0,
                            wxDefaultValidator, "choice");
    // Matches the initial m_thresholdKind of 0; setting the selection from code sends no choice
    // event.
    m_choice->SetSelection(0);
    head->Add(m_choice, 0, wxALIGN_RIGHT | wxRIGHT, 10);
    lower->Add(head, 0, wxEXPAND);
    m_oddChart = new HPanel(this, HPanel::kOdd);
    lower->Add(m_oddChart, 1, wxEXPAND);
    outer->Add(lower, 1, wxEXPAND);

    m_choice->Bind(wxEVT_CHOICE, &HUPanel::OnThresholdChoice, this);
    SetSizer(outer);
}

void HUPanel::OnThresholdChoice(wxCommandEvent& event) {
    // Takes effect at the next refresh.
    m_thresholdKind = event.GetSelection();
}

void HUPanel::UpdateValues() {
    SetCharts(m_thresholdKind);
    m_evenChart->Refresh(true);
    m_oddChart->Refresh(true);
    Refresh(true);
}

HIPanel::HIPanel(wxWindow* parent, DeviceLink* device) : HarmonicPage(parent, device, kIFamilies) {
    auto* outer = new wxGridSizer(2, 1, 1, 1);

    auto* upper = new wxBoxSizer(wxVERTICAL);
    upper->Add(new wxGenericStaticText(this, wxID_ANY, wxS("Четные ,%")), 0, wxEXPAND);
    m_evenChart = new HPanel(this, HPanel::kEven);
    upper->Add(m_evenChart, 1, wxEXPAND);
    outer->Add(upper, 1, wxEXPAND);

    auto* lower = new wxBoxSizer(wxVERTICAL);
    lower->Add(new wxGenericStaticText(this, wxID_ANY, wxS("Нечетные, %")), 0, wxEXPAND);
    m_oddChart = new HPanel(this, HPanel::kOdd);
    lower->Add(m_oddChart, 1, wxEXPAND);
    outer->Add(lower, 1, wxEXPAND);

    SetSizer(outer);
}

void HIPanel::UpdateValues() {
    SetCharts(0);  // current harmonics have no limits
    Refresh(true);
}
