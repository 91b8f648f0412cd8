// The other parameters page: the 9 x 4 table of powers and energies and its refresh from the
// UI snapshot.
#include "app/other_panel.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/base_panel.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/ui/font_scale.h"
#include "device/ui/palette.h"

namespace {

// Shows eight families of per-phase powers and energies as a table of static texts under a header
// row. The constructor builds the cells from this list and copies the family numbers, in the same
// order, to the list that UpdateValues walks and to the one offered for polling. Entry r here
// therefore belongs to m_rows[r + 1], and a change of order or count must keep the two in step.
// Updates replace just the texts; the cells stay until the destructor.
const struct {
    const wchar_t* name;
    // Key of the row, used for the tooltip as well as for reading the values.
    int32_t family;
} kParamRows[8] = {
    {L" Активная мощность ,Вт ", 37},
    {L" Реактивная мощность ,вар ", 41},
    {L" Полная мощность ,В*А ", 45},
    {L" Активная энергия прямого направления, кВт*ч ", 1497},
    {L" Активная энергия обратного направления, кВт*ч ", 1501},
    {L" Реактивная энергия прямого направления, квар*ч ", 1505},
    {L" Реактивная энергия обратного направления, квар*ч ", 1509},
    {L" Полная энергия, кВА*ч ", 1513},
};

}  // namespace

OtherPanel::OtherPanel(wxWindow* parent, DeviceLink* device)
    : ScrolledPage(parent, wxID_ANY, wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel")) {
    m_device = device;

    // Set before any measuring or cell creation: the character sizes below depend on it, and the
    // child texts inherit it.
    SetFont(qel::LargerFont(qel::LargerFont(GetFont())));
    const int w = GetCharWidth();
    const int h = GetCharHeight();
    const wxSize cellSize(-1, static_cast<int>(h * 1.5));

    auto cell = [&](const wxString& text, const wxSize& size, long style, const wxColour& back) {
        auto* c = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, size,
                                   wxALIGN_CENTRE_HORIZONTAL | style, wxS("staticText"));
        c->SetBackgroundColour(back);
        return c;
    };

    wxStaticText* head = cell(wxS(" Показатель "), wxDefaultSize, 0, qel::kHeaderColour);
    head->SetToolTip(wxS("Индивидуальные показатели для каждой фазы"));
    m_rows[0].push_back(head);
    // A phase column holds its header and a value in the widest form of %g.
    const wxString phases[3] = {wxS(" Фаза А "), wxS(" Фаза B "), wxS(" Фаза C ")};
    // Reserving the widest number up front keeps the columns from shifting when values change.
    int phaseWidth = GetTextExtent(wxS("-0.00000e+00")).x + w;
    for (const wxString& p : phases) phaseWidth = std::max(phaseWidth, GetTextExtent(p).x + w);
    for (int i = 0; i < 3; ++i) {
        wxStaticText* c = cell(phases[i], wxSize(phaseWidth, 2 * h), 0, qel::kHeaderColour);
        c->SetForegroundColour(qel::kPhaseColours[i]);
        m_rows[0].push_back(c);
    }

    for (int r = 0; r < 8; ++r) {
        wxStaticText* name =
            cell(kParamRows[r].name, cellSize, wxST_NO_AUTORESIZE, qel::kHeaderColour);
        name->SetToolTip(RegisterTable::GetParamDescription(kParamRows[r].family));
        m_rows[r + 1].push_back(name);
        for (int i = 0; i < 3; ++i)
            m_rows[r + 1].push_back(
                cell(wxS("0"), cellSize, wxST_NO_AUTORESIZE, qel::kValueColour));
    }

    // The name column as wide as its longest name in the page's font.
    int nameWidth = 0;
    // The header row takes part too, so row[0] must exist in all nine rows by now.
    for (const auto& row : m_rows)
        nameWidth = std::max(nameWidth, GetTextExtent(row[0]->GetLabel()).x);
    for (const auto& row : m_rows)
        row[0]->SetMinSize(wxSize(nameWidth + w, row[0]->GetMinHeight()));

    // The sizer fills row by row, so the cells have to be added in the order of m_rows, four to a
    // row.
    auto* table = new wxFlexGridSizer(kRowCount, 4, 1, 1);
    for (const auto& row : m_rows)
        for (wxStaticText* c : row) table->Add(c, 0, wxEXPAND, 0);
    SetSizer(table);

    for (const auto& r : kParamRows) m_phaseParams.push_back(r.family);
    m_pollParams = m_phaseParams;
    m_pollRebuild = 1;
}

OtherPanel::~OtherPanel() {
    // Deleting a child window removes it from its parent and its sizer, so the base destructor
    // does not meet these cells again.
    for (auto& row : m_rows) {
        for (wxStaticText* c : row) delete c;
        row.clear();
    }
}

void OtherPanel::UpdateValues() {
    std::vector<double> values;
    for (size_t r = 0; r < m_phaseParams.size(); ++r) {
        ReadFamilyValues(values, m_phaseParams[r], m_device->m_uiSnapshot,
                         m_device->m_settings.scales);
        // The fourth member, the sum, is read with the family but not shown.
        for (size_t k = 0; k < 3 && k < values.size(); ++k) {
            wxStaticText* c = m_rows[r + 1][k + 1];
            const wxString text = BasePanel::FormatValue(values[k]);
            // Setting a label repaints it, so unchanged cells are skipped to avoid flicker.
            if (c->GetLabel() != text) c->SetLabel(text);
        }
        // The vector is reused, so the next family must start with it empty.
        values.clear();
    }
}

// Starts at row 1 and column 1 to keep the headers and names, and returns the values to the "0"
// they were created with.
void OtherPanel::ClearValues() {
    for (int r = 1; r < kRowCount; ++r)
        for (size_t k = 1; k < m_rows[r].size(); ++k)
            if (m_rows[r][k]->GetLabel() != wxS("0")) m_rows[r][k]->SetLabel(wxS("0"));
}
