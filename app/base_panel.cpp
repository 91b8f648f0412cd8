// The main parameters page: layout, refresh from the UI snapshot, level colours and the
// level dialog.
#include "app/base_panel.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/generic/stattextg.h>
#include <wx/sizer.h>

#include "app/bar_kym.h"
#include "app/level_cfg_dialog.h"
#include "app/meter_kym.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/ui/font_scale.h"
#include "device/ui/palette.h"

namespace {

// The levels button: a small level chart, yellow and red limits over a green trace.
const char* const levels_xpm[] = {
    "32 32 6 1",
    "  c None",
    ". c #000000",
    "y c #FFD800",
    "r c #D00000",
    "g c #008000",
    "w c #FFFFFF",
    "                                ",
    " .............................. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .rrrrrrrrrrrrrrrrrrrrrrrrrrrr. ",
    " .rrrrrrrrrrrrrrrrrrrrrrrrrrrr. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwwwwggwwwwww. ",
    " .yyyyyyyyyyyyyyyyyyyggyyyyyyy. ",
    " .yyyyyyyyyyyyyyyyyyggyyyyyyyy. ",
    " .wwwwwwwwwwwwwwwwwwggwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwggwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwggwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwggwwwwwwwwww. ",
    " .wwwwwggwwwwwwwwwggwwwwwwwwww. ",
    " .wwwwggggwwwwwwwggwwwwwwwwwww. ",
    " .wwwggwwggwwwwwwggwwwwwwwwwww. ",
    " .wwggwwwwggwwwwggwwwwwwwwwwww. ",
    " .wggwwwwwwggwwggwwwwwwwwwwwww. ",
    " .ggwwwwwwwwggggwwwwwwwwwwwwww. ",
    " .gwwwwwwwwwwggwwwwwwwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .yyyyyyyyyyyyyyyyyyyyyyyyyyyy. ",
    " .yyyyyyyyyyyyyyyyyyyyyyyyyyyy. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .rrrrrrrrrrrrrrrrrrrrrrrrrrrr. ",
    " .rrrrrrrrrrrrrrrrrrrrrrrrrrrr. ",
    " .wwwwwwwwwwwwwwwwwwwwwwwwwwww. ",
    " .............................. ",
    "                                ",
};

// A family may yield fewer values than a row has cells; the missing ones count as 0.
double At(const std::vector<double>& values, size_t i) {
    return i < values.size() ? values[i] : 0.0;
}

}  // namespace

// The steps depend on each other. m_device is set early because BuildCells reads its service mode,
// the phase and common grids place cells that BuildCells made, and ClearValues walks the finished
// rows, dials and bars. SetPollParams has to run before the first UpdateValues, which takes six
// angles from m_angleParams by index.
BasePanel::BasePanel(wxWindow* parent, DeviceLink* device)
    : ScrolledPage(parent, wxID_ANY, wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel")) {
    m_device = device;
    m_pollRebuild = 1;
    m_highlight = false;

    // The font is set before anything is measured, as the cell height and the minimum widths come
    // from its metrics.
    SetFont(qel::LargerFont(GetFont()));
    const int h = static_cast<int>(GetCharHeight() * 1.5);

    // Created in this order: the tab order follows it.
    BuildCells(h);
    wxSizer* phaseGrid = BuildPhaseGrid();
    wxSizer* commonGrid = BuildCommonGrid(h);
    wxSizer* dialGrid = BuildDials();
    wxSizer* barGrid = BuildBars();

    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    upper->Add(phaseGrid, 1, wxEXPAND, 0);
    upper->Add(dialGrid, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(upper, 0, wxEXPAND, 0);
    page->Add(commonGrid, 0, wxEXPAND | wxLEFT, 5);
    // The bars take the height left over, down to the least that holds their titles: on a
    // laptop's screen the whole page then shows without scrolling.
    page->Add(barGrid, 1, wxEXPAND | wxLEFT, 5);
    SetSizer(page);

    ClearValues();
    SetPollParams();

    // Both controls were created with wxID_ANY, so their real ids are asked for. Command events
    // rise to the parent, which is why binding on the page is enough.
    Bind(wxEVT_BUTTON, &BasePanel::OnLevels, this, m_levelsButton->GetId());
    Bind(wxEVT_CHECKBOX, &BasePanel::OnHighlight, this, m_highlightBox->GetId());
}

// Without wxST_NO_AUTORESIZE a new label would resize the cell and upset the grid's alignment
// until the next layout.
wxGenericStaticText* BasePanel::MakeCell(const wxString& text, const wxColour& back, int h) {
    auto* cell = new wxGenericStaticText(this, wxID_ANY, text, wxDefaultPosition, wxSize(-1, h),
                                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    cell->SetBackgroundColour(back);
    return cell;
}

// Index 0 of a row is its name and phase i sits at i + 1, the offset UpdateValues uses. The method
// appends, so it may run only once for a row. Header rows pass 0 values and get their other cells
// in BuildCells.
void BasePanel::AddNameRow(int row, const wxString& name, const wxString& tip, int values, int h) {
    wxGenericStaticText* cell = MakeCell(name, qel::kHeaderColour, h);
    if (!tip.empty()) cell->SetToolTip(tip);
    m_rows[row].push_back(cell);
    // Their text comes from ClearValues.
    for (int i = 0; i < values; ++i)
        m_rows[row].push_back(MakeCell(wxString(), qel::kValueColour, h));
}

// One pass finds the longest name and another gives its width to each row, with a character's
// width to spare: 180 pixels and a character of 8 make 188. The minimum heights stay.
void BasePanel::FitNameColumn(int firstRow, int lastRow) {
    int widest = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        wxGenericStaticText* name = m_rows[row][0];
        widest = std::max(widest, name->GetTextExtent(name->GetLabel()).x);
    }
    for (int row = firstRow; row <= lastRow; ++row)
        m_rows[row][0]->SetMinSize(wxSize(widest + GetCharWidth(), m_rows[row][0]->GetMinHeight()));
}

// Makes the cells without placing them; BuildPhaseGrid and BuildCommonGrid pick them up by row
// constant. A phase row must end up with four cells and a common row with two, because the grids
// are filled by position.
void BasePanel::BuildCells(int h) {
    using namespace basepanel;
    auto nameRow = [&](int row, const wxString& name, const wxString& tip, int values) {
        AddNameRow(row, name, tip, values, h);
    };
    auto desc = [](int32_t head) { return RegisterTable::GetParamDescription(head); };

    // Phase table.
    nameRow(kRowPhaseHeader, wxS(" Фазные "), wxS("Индивидуальные показатели для каждой фазы"), 0);
    const wxString phaseHeads[3] = {wxS(" Фаза А (0)"), wxS(" Фаза B (-) "), wxS(" Фаза C (+) ")};
    for (int i = 0; i < 3; ++i) {
        wxGenericStaticText* cell = MakeCell(phaseHeads[i], qel::kHeaderColour, h);
        cell->SetForegroundColour(qel::kPhaseColours[i]);
        m_rows[kRowPhaseHeader].push_back(cell);
    }
    nameRow(kRowPhaseVoltage, wxS(" Напряжение ,В"), desc(kURms3s), 3);
    nameRow(kRowLineVoltage, wxS(" Межфазное напряж. ,В"), desc(kIURms3s), 3);
    nameRow(kRowCurrent, wxS(" Ток ,А "), desc(kIRms3s), 3);
    nameRow(kRowDeviation, wxS(" Отклонение напряж. ,%"), desc(kDu1m), 3);
    nameRow(kRowThdU, wxS(" THD U ,% "), desc(kUThd3s), 3);
    nameRow(kRowThdI, wxS(" THD I ,%"), desc(kIThd), 3);
    // In service mode the row shows voltage and current angle as a pair, so the name announces
    // U/I; UpdateValues joins the pair under the same flag.
    if (m_device->m_serviceMode)
        nameRow(kRowAngles, wxS(" Углы сдвига фаз U/I "), wxS(" Углы сдвига фаз U/I (10T)"), 3);
    else
        nameRow(kRowAngles, wxS(" Углы сдвига фаз U "), wxS(" Углы сдвига фаз U (10T)"), 3);
    nameRow(kRowCosPhi, wxS(" Cos Φ"), desc(kCosPhi), 3);

    // Common line.
    nameRow(kRowCommonHeader, wxS(" Общие "), wxS("Общие показатели"), 0);
    m_rows[kRowCommonHeader].push_back(MakeCell(wxS(" "), qel::kHeaderColour, h));
    nameRow(kRowFrequency, wxS(" Частота, Гц "), desc(kFreq10s), 1);
    nameRow(kRowFreqDeviation, wxS(" Отклонение, Гц "), desc(kDFreq10s), 1);
    nameRow(kRowK0, wxS(" K0, % "), desc(kU0Unb3s), 1);
    nameRow(kRowK2, wxS(" K2, % "), desc(kU2Unb3s), 1);
}

wxSizer* BasePanel::BuildPhaseGrid() {
    // The name column as wide as its longest name, the phases sharing the rest equally.
    auto* phaseGrid = new wxFlexGridSizer(9, 4, 1, 1);
    FitNameColumn(kRowPhaseHeader, kRowCosPhi);
    // A value cell holds a value in the widest form of %g.
    const int valueWidth = GetTextExtent(wxS("-0.00000e+00")).x;
    for (int row = kRowPhaseHeader; row <= kRowCosPhi; ++row) {
        for (size_t i = 1; i < m_rows[row].size(); ++i) {
            wxGenericStaticText* cell = m_rows[row][i];
            // A phase heading may be wider than a number, so the larger width counts. With a fixed
            // minimum the columns don't move as the values change.
            cell->SetMinSize(wxSize(std::max(valueWidth, cell->GetTextExtent(cell->GetLabel()).x),
                                    cell->GetMinHeight()));
        }
        for (wxGenericStaticText* cell : m_rows[row]) phaseGrid->Add(cell, 0, wxEXPAND, 0);
        // When the dials beside the table are taller than it, the rows share the extra height.
        phaseGrid->AddGrowableRow(row - kRowPhaseHeader);
    }
    for (int col = 1; col < 4; ++col) phaseGrid->AddGrowableCol(col);
    return phaseGrid;
}

wxSizer* BasePanel::BuildCommonGrid(int h) {
    m_levelsButton = new wxBitmapButton(this, wxID_ANY, wxBitmap(levels_xpm), wxDefaultPosition,
                                        wxDefaultSize, 0);
    m_highlightBox = new wxCheckBox(this, wxID_ANY, wxS(" Подсветка "), wxDefaultPosition,
                                    wxSize(-1, h), wxCHK_2STATE | wxALIGN_RIGHT);
    m_highlightBox->SetValue(false);

    // Each column as wide as its name, the room left shared among them.
    auto* commonGrid = new wxFlexGridSizer(2, 6, 1, 1);
    for (int col = 0; col < 6; ++col) commonGrid->AddGrowableCol(col);
    // The grid fills row by row: five names and the levels button make the first row; the blank
    // cell, four values and the check box make the second. Moving one of these Add calls shifts
    // the cells that follow it.
    for (int row = kRowCommonHeader; row <= kRowK2; ++row)
        commonGrid->Add(m_rows[row][0], 0, wxEXPAND, 0);
    commonGrid->Add(m_levelsButton, 0, wxALIGN_RIGHT, 0);
    commonGrid->Add(m_rows[kRowCommonHeader][1], 0, wxEXPAND, 0);
    for (int row = kRowFrequency; row <= kRowK2; ++row)
        commonGrid->Add(m_rows[row][1], 0, wxEXPAND, 0);
    commonGrid->Add(m_highlightBox, 0, wxEXPAND, 0);
    return commonGrid;
}

wxSizer* BasePanel::BuildDials() {
    const wxString dialLabels[3] = {wxS("U, Фаза А"), wxS("U, Фаза B"), wxS("U, Фаза C")};
    auto* dialGrid = new wxGridSizer(3, 1, 1, 1);
    for (int i = 0; i < 3; ++i) {
        m_dials[i] = new wxMETERkym(this, wxID_ANY, dialLabels[i], wxDefaultPosition,
                                    wxSize(220, -1), 0, wxS("METERkym"));
        dialGrid->Add(m_dials[i], 0, 0, 0);
    }
    return dialGrid;
}

wxSizer* BasePanel::BuildBars() {
    // The style argument here is the kind of drawing, not a window style.
    m_angleBar = new wxBARkym(this, wxID_ANY, wxS("Углы сдвига фаз U,I"), wxDefaultPosition,
                              wxSize(300, -1), wxBARkym::kPhasor, wxS("BARkym"));
    m_deviationBar = new wxBARkym(this, wxID_ANY, wxS("Отклонение U ,%"), wxDefaultPosition,
                                  wxSize(300, -1), wxBARkym::kDeviation, wxS("BARkym"));
    m_currentBar = new wxBARkym(this, wxID_ANY, wxS("Ток I ,А"), wxDefaultPosition, wxSize(300, -1),
                                wxBARkym::kScaled, wxS("BARkym"));
    auto* barGrid = new wxGridSizer(3);
    for (wxBARkym* bar : {m_angleBar, m_deviationBar, m_currentBar}) {
        // The minimum width stays, while the minimum height becomes what the upright title needs,
        // so the page can shrink the bars on a low screen without cutting their titles.
        bar->SetMinSize(wxSize(bar->GetMinWidth(), bar->TitleHeight()));
        barGrid->Add(bar, 0, wxEXPAND, 0);
    }
    return barGrid;
}

// Two of these lists are read by position. m_commonParams follows the rows from kRowFrequency to
// kRowK2, and m_angleParams holds the three voltage angles before the three current ones, as the
// phasor bar expects. The order of m_phaseParams is free, since UpdateValues names those families
// itself.
void BasePanel::SetPollParams() {
    using namespace basepanel;
    m_commonParams = {kFreq10s, kDFreq10s, kU0Unb3s, kU2Unb3s};
    // kDu3s has no row in the table; it is polled for the deviation bar.
    m_phaseParams = {kURms3s, kIURms3s, kIRms3s, kDu1m, kUThd3s, kIThd, kCosPhi, kDu3s};
    m_angleParams = {kUPhaseL1, kUPhaseL2, kUPhaseL3, kIPhaseL1, kIPhaseL2, kIPhaseL3};
    // Cleared first so that a repeated call leaves no duplicates; the joined list then holds 4 + 8
    // + 6 = 18 families.
    m_pollParams.clear();
    for (const auto* list : {&m_commonParams, &m_phaseParams, &m_angleParams})
        m_pollParams.insert(m_pollParams.end(), list->begin(), list->end());
}

BasePanel::~BasePanel() {
    // The labels and indicators are child windows and go with the page.
    for (auto& row : m_rows) row.clear();
}

wxString BasePanel::FormatValue(double value) { return wxString::Format("%g", value); }

// With highlighting off the device is not asked at all. State 2 gives red, 1 yellow and any other
// the plain cell colour.
wxColour BasePanel::GetHighlightColour(int familyHead, double value, bool highlight) {
    if (!highlight) return qel::kValueColour;
    switch (m_device->GetLevelState(familyHead, value)) {
        case 2:
            return wxColour(255, 0, 0);
        case 1:
            return wxColour(255, 255, 0);
        default:
            return qel::kValueColour;
    }
}

// Reads the device's UI snapshot with its current scales. The length of the result is not checked
// here, so callers go through At.
std::vector<double> BasePanel::ReadFamily(int familyHead) {
    std::vector<double> values;
    ReadFamilyValues(values, familyHead, m_device->m_uiSnapshot, m_device->m_settings.scales);
    return values;
}

// Compares first, so that an unchanged text causes no repaint of its own.
void BasePanel::SetCell(wxGenericStaticText* cell, const wxString& text) {
    if (cell->GetLabel() != text) cell->SetLabel(text);
}

void BasePanel::SetCellColour(wxGenericStaticText* cell, const wxColour& colour) {
    cell->SetBackgroundColour(colour);
    cell->Refresh(true);
}

// Reads one family after another from the snapshot and spreads the values over cells, dials and
// bars. m_highlight is read once, so one refresh is coloured by one rule throughout. The bars are
// refreshed by hand because their SetValues only stores.
void BasePanel::UpdateValues() {
    using namespace basepanel;
    const bool H = m_highlight;
    const bool lineLevels = m_device->m_lineVoltageLevels != 0;
    const double U = static_cast<double>(static_cast<int32_t>(m_device->m_settings.udin));
    for (wxMETERkym* dial : m_dials) dial->SetRange(U);

    // Voltages: the row that the levels watch feeds the dials and takes the level colours.
    const struct {
        int row;
        int32_t family;
        bool selected;
    } voltageRows[2] = {{kRowPhaseVoltage, kURms3s, !lineLevels},
                        {kRowLineVoltage, kIURms3s, lineLevels}};
    // The two selected flags are opposites, so just one row passes the test below and each dial
    // gets one value per refresh. The other row gets its text and no colour.
    for (const auto& vr : voltageRows) {
        const std::vector<double> v = ReadFamily(vr.family);
        for (int i = 0; i < 3; ++i) {
            if (vr.selected) {
                m_dials[i]->SetValue(At(v, i));
                m_dials[i]->Refresh(true);
                SetCellColour(m_rows[vr.row][i + 1], GetHighlightColour(vr.family, At(v, i), H));
            }
            SetCell(m_rows[vr.row][i + 1], FormatValue(At(v, i)));
        }
    }

    auto toBar = [](const std::vector<double>& v, size_t n) {
        wxVector<double> out;
        for (size_t i = 0; i < n; ++i) out.push_back(At(v, i));
        return out;
    };

    std::vector<double> v = ReadFamily(kIRms3s);
    for (int i = 0; i < 3; ++i) SetCell(m_rows[kRowCurrent][i + 1], FormatValue(At(v, i)));
    m_currentBar->SetValues(toBar(v, 3));
    m_currentBar->Refresh(true);

    for (const auto& colouredRow :
         {std::make_pair(kRowDeviation, kDu1m), std::make_pair(kRowThdU, kUThd3s)}) {
        v = ReadFamily(colouredRow.second);
        for (int i = 0; i < 3; ++i) {
            wxGenericStaticText* cell = m_rows[colouredRow.first][i + 1];
            SetCellColour(cell, GetHighlightColour(colouredRow.second, At(v, i), H));
            SetCell(cell, FormatValue(At(v, i)));
        }
        if (colouredRow.first == kRowDeviation) {
            // The bar shows the 3-second deviation beside the 1-minute one of the row.
            const std::vector<double> du3 = ReadFamily(kDu3s);
            m_deviationBar->SetValues(toBar(du3, 3));
            m_deviationBar->Refresh(true);
        }
    }

    v = ReadFamily(kIThd);
    for (int i = 0; i < 3; ++i) SetCell(m_rows[kRowThdI][i + 1], FormatValue(At(v, i)));
    v = ReadFamily(kCosPhi);
    for (int i = 0; i < 3; ++i) SetCell(m_rows[kRowCosPhi][i + 1], FormatValue(At(v, i)));

    wxVector<double> angles;
    // Only the first value of each angle family is used. Entries 0 to 2 are voltage and 3 to 5
    // current, the order DrawPhasor reads.
    for (int32_t family : m_angleParams) angles.push_back(At(ReadFamily(family), 0));
    m_angleBar->SetValues(angles);
    m_angleBar->Refresh(true);
    for (int i = 0; i < 3; ++i) {
        wxString text = FormatValue(angles[i]);
        // A voltage angle of 0 with a current part of -30 reads 0/-30.
        if (m_device->m_serviceMode) text += wxS("/") + FormatValue(angles[i + 3]);
        SetCell(m_rows[kRowAngles][i + 1], text);
    }

    for (size_t k = 0; k < m_commonParams.size(); ++k) {
        const double value = At(ReadFamily(m_commonParams[k]), 0);
        // Row and family are paired by position: k = 2 is kU0Unb3s and lands in kRowK0.
        wxGenericStaticText* cell = m_rows[kRowFrequency + k][1];
        SetCellColour(cell, GetHighlightColour(m_commonParams[k], value, H));
        SetCell(cell, FormatValue(value));
    }
}

// The page's starting look as well: "0" on the value colour, the dials at 0 of the scale to
// 500, the bars at 0.
void BasePanel::ClearValues() {
    // One sweep covers the phase table and the common line. The common heading is skipped so that
    // its blank cell doesn't turn into a 0, and i starts at 1 to spare the names.
    for (int row = kRowPhaseVoltage; row <= kRowK2; ++row) {
        if (row == kRowCommonHeader) continue;
        for (size_t i = 1; i < m_rows[row].size(); ++i) {
            SetCellColour(m_rows[row][i], qel::kValueColour);
            SetCell(m_rows[row][i], wxS("0"));
        }
    }
    for (wxMETERkym* dial : m_dials) {
        dial->SetRange(400.0);
        dial->SetValue(0.0);
        dial->Refresh(true);
    }
    for (wxBARkym* bar : {m_angleBar, m_deviationBar, m_currentBar}) {
        // Six zeros suit each kind: the bar drawings read the first three, the phasor all six.
        bar->SetValues(wxVector<double>(6, 0.0));
        bar->Refresh(true);
    }
}

// The dialog can live on the stack because ShowModal returns only once it is closed. Nothing is
// redrawn here; cell colours are looked up anew at the next UpdateValues.
void BasePanel::OnLevels(wxCommandEvent&) {
    LevelCfgDialog dialog(this, m_device, wxID_ANY, wxS("Выбор порогов подсветки значений"));
    dialog.ShowModal();
}

// Flips the flag without reading the box, which works because both start as false and each click
// sends one event. Setting the box from code sends none and would put the two out of step. The new
// colours appear at the next UpdateValues.
void BasePanel::OnHighlight(wxCommandEvent&) { m_highlight = !m_highlight; }
