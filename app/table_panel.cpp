// The table page: layout, the parameter choice, the rebuild of both grids and the harmonic
// choice.
#include "app/table_panel.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "app/grid_table1.h"
#include "app/sel_view_reg_dialog.h"
#include "device/device_link.h"
#include "device/register_table.h"

// Shows the selected families in two grids, one for common and phase values and one for harmonics,
// whose tables compute their cells from the UI snapshot. RebuildTables is the central step: it
// sorts a selection into the two display lists and the polling list, raises the rebuild flag, then
// resets both grids. It runs after the selection dialog and when the page is cleared, while a
// harmonic choice resets just the lower grid. Between rebuilds, UpdateValues repaints and widens
// columns whose texts have outgrown them.
const wxString harmonicChoices[10] = {wxS(" все"), wxS(" четные "), wxS(" нечетные "), wxS(" 1 "),
                                      wxS(" 2 "),  wxS(" 3 "),      wxS(" 5 "),        wxS(" 10 "),
                                      wxS(" 15 "), wxS(" 30 ")};
// Column count for the choice at the same index above, so both arrays must keep the same order: "
// 5 " is index 6 and gives 5 columns. The even and the odd choice each show 25 of the 50
// harmonics.
const int harmonicColumnCounts[10] = {50, 25, 25, 1, 2, 3, 5, 10, 15, 30};

namespace {

// Grids never set the window's width (the harmonic one has 50 columns from the start): they
// scroll inside the page.
const wxSize kGridMinSize(160, 80);

// Room a cell needs beside its text: the renderer's inset on both sides and a little air.
constexpr int kCellTextMargin = 6;

// The column auto-size button: a table with a double arrow across its columns.
const char* const autosize_xpm[] = {
    "32 32 5 1",
    "  c None",
    ". c #000000",
    "g c #66A9BD",
    "w c #FFFFFF",
    "b c #0000C0",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "   ..........................   ",
    "   .gggggggg.ggggggg.ggggggg.   ",
    "   .gggggggg.ggggggg.ggggggg.   ",
    "   .gggggggg.ggggggg.ggggggg.   ",
    "   .gggggggg.ggggggg.ggggggg.   ",
    "   .gggggggg.ggggggg.ggggggg.   ",
    "   ..........................   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   .wwwwwbww.wwwwwww.wbwwwww.   ",
    "   .wwwwbwww.wwwwwww.wwbwwww.   ",
    "   .wwwbwwww.wwwwwww.wwwbwww.   ",
    "   .wbbbbbbbbbbbbbbbbbbbbbbw.   ",
    "   .wwwbwwww.wwwwwww.wwwbwww.   ",
    "   .wwwwbwww.wwwwwww.wwbwwww.   ",
    "   .wwwwwbww.wwwwwww.wbwwwww.   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   .wwwwwwww.wwwwwww.wwwwwww.   ",
    "   ..........................   ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};

// The parameter choice button: a list with ticked boxes.
const char* const select_params_xpm[] = {
    "32 32 5 1",
    "  c None",
    ". c #000000",
    "g c #404040",
    "w c #FFFFFF",
    "r c #D00000",
    "                                ",
    "                                ",
    "   ..........................   ",
    "   .wwwwwwwwrwwwwwwwwwwwwwww.   ",
    "   .wwwwwwwrrwwwwwwwwwwwwwww.   ",
    "   .ww....rrwwwwwwwwwwwwwwww.   ",
    "   .ww.rwrrwwwwwwwwwwwwwwwww.   ",
    "   .ww.rrr.wwwggggggggggggww.   ",
    "   .ww.wrw.wwwwwwwwwwwwwwwww.   ",
    "   .ww.....wwwwwwwwwwwwwwwww.   ",
    "   .wwwwwwwwwwwwwwwwwwwwwwww.   ",
    "   .ww.....wwwwwwwwwwwwwwwww.   ",
    "   .ww.www.wwwwwwwwwwwwwwwww.   ",
    "   .ww.www.wwwggggggggggggww.   ",
    "   .ww.www.wwwwwwwwwwwwwwwww.   ",
    "   .ww.....wrwwwwwwwwwwwwwww.   ",
    "   .wwwwwwwrrwwwwwwwwwwwwwww.   ",
    "   .ww....rrwwwwwwwwwwwwwwww.   ",
    "   .ww.rwrrwwwwwwwwwwwwwwwww.   ",
    "   .ww.rrr.wwwggggggggggggww.   ",
    "   .ww.wrw.wwwwwwwwwwwwwwwww.   ",
    "   .ww.....wrwwwwwwwwwwwwwww.   ",
    "   .wwwwwwwrrwwwwwwwwwwwwwww.   ",
    "   .ww....rrwwwwwwwwwwwwwwww.   ",
    "   .ww.rwrrwwwwwwwwwwwwwwwww.   ",
    "   .ww.rrr.wwwggggggggggggww.   ",
    "   .ww.wrw.wwwwwwwwwwwwwwwww.   ",
    "   .ww.....wwwwwwwwwwwwwwwww.   ",
    "   .wwwwwwwwwwwwwwwwwwwwwwww.   ",
    "   ..........................   ",
    "                                ",
    "                                ",
};

}  // namespace

TablePanel::TablePanel(wxWindow* parent, DeviceLink* device)
    : ScrolledPage(parent, -1, wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel")) {
    m_device = device;
    // No family is selected yet, so there is nothing for the poller to rebuild until RebuildTables
    // sets the flag.
    m_pollRebuild = 0;
    // Both modes are set before MakeGrid passes their addresses to the tables, which may be asked
    // for cells or labels from then on.
    m_commonMode = kGridModeCommon;
    m_harmonicMode = kGridModeHarmonic;

    // One column of equally high cells: the upper box and the lower part with its button bar share
    // the page height evenly.
    auto* outer = new wxGridSizer(1, 0, 0);

    // The boxes first, so that the grids lie above them.
    auto* commonBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Общие и фазные"));
    m_commonGrid = MakeGrid(5, &m_commonParams, &m_commonMode);
    commonBox->Add(m_commonGrid, 1, wxEXPAND | wxALL, 0);
    outer->Add(commonBox, 0, wxEXPAND, 0);

    auto* lower = new wxBoxSizer(wxVERTICAL);
    // Two equally wide cells, which lets the selection button sit at the right edge while the
    // others stay left.
    auto* bar = new wxGridSizer(2, 1, 1);
    auto* left = new wxBoxSizer(wxHORIZONTAL);
    m_autoSizeButton = new wxBitmapButton(this, -1, wxBitmap(autosize_xpm), wxDefaultPosition,
                                          wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    m_harmonicChoice = new wxComboBox(
        this, wxID_ANY, harmonicChoices[0], wxDefaultPosition, wxDefaultSize, 10, harmonicChoices,
        wxCB_DROPDOWN | wxCB_READONLY, wxDefaultValidator, wxS("comboBox"));
    // Matches index 0 of the mode set above; selecting from code sends no event, so no rebuild
    // runs here.
    m_harmonicChoice->SetSelection(0);
    left->Add(m_autoSizeButton, 0, wxALIGN_BOTTOM, 0);
    left->Add(m_harmonicChoice, 0, wxALIGN_BOTTOM, 0);
    m_selectButton = new wxBitmapButton(this, -1, wxBitmap(select_params_xpm), wxDefaultPosition,
                                        wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    bar->Add(left, 0, wxALIGN_BOTTOM, 0);
    bar->Add(m_selectButton, 0, wxALIGN_RIGHT | wxALIGN_BOTTOM, 0);
    lower->Add(bar, 0, wxEXPAND | wxALL, 0);

    auto* harmonicBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Гармоники "));
    m_harmonicGrid = MakeGrid(50, &m_harmonicParams, &m_harmonicMode);
    harmonicBox->Add(m_harmonicGrid, 1, wxEXPAND | wxALL, 0);
    lower->Add(harmonicBox, 5, wxEXPAND | wxALL, 0);
    outer->Add(lower, 0, wxEXPAND, 0);

    SetSizer(outer);

    m_autoSizeButton->Bind(wxEVT_BUTTON, &TablePanel::OnAutoSize, this);
    m_selectButton->Bind(wxEVT_BUTTON, &TablePanel::OnSelectParams, this);
    m_harmonicChoice->Bind(wxEVT_COMBOBOX, &TablePanel::OnHarmonicChoice, this);
}

// The table receives the addresses of the panel's list and mode, so a rebuild changes them in
// place and never installs a new table. The list and the mode must therefore be members that live
// as long as the grid is in use.
wxGrid* TablePanel::MakeGrid(int32_t cols, const std::vector<int32_t>* params,
                             const int32_t* mode) {
    auto* grid = new wxGrid(this, -1, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, wxS("grid"));
    grid->SetTable(
        new GridTable1(cols, &m_device->m_uiSnapshot, &m_device->m_settings.scales, params, mode),
        true, wxGrid::wxGridSelectCells);
    grid->EnableEditing(false);
    grid->SetMinSize(kGridMinSize);
    return grid;
}

// Refresh marks the page for a later repaint, while the column check reads the new cell texts at
// once.
void TablePanel::UpdateValues() {
    // The tables compute every visible cell again when the grids repaint.
    Refresh(false);
    // The columns were sized before the families' first values came; a value must never be
    // cut, so a column widens as soon as one of its texts needs more room.
    FitColumnsToValues(m_commonGrid);
    FitColumnsToValues(m_harmonicGrid);
}

void TablePanel::ClearValues() {
    // The selection was reset with the connection: no family is shown, as at the start.
    RebuildTables(m_device->m_tableSelection);
    Refresh(false);
}

// Measures the text of all cells, also those scrolled out of view, and widens where needed.
// Columns never shrink here, so the layout stays steady while values change.
void TablePanel::FitColumnsToValues(wxGrid* grid) {
    const int rows = grid->GetNumberRows();
    const int cols = grid->GetNumberCols();
    if (rows == 0 || cols == 0) return;
    wxClientDC dc(grid->GetGridWindow());
    // A fresh DC does not carry the grid's cell font, and widths measured in another font would
    // not match what is drawn.
    dc.SetFont(grid->GetDefaultCellFont());
    bool batch = false;
    for (int col = 0; col < cols; ++col) {
        int widest = 0;
        for (int row = 0; row < rows; ++row)
            widest = std::max(widest, dc.GetTextExtent(grid->GetCellValue(row, col)).x);
        const int need = widest + kCellTextMargin;
        // A widest text of 40 pixels needs 46: a column of 46 is left alone, one of 44 is widened.
        if (need <= grid->GetColSize(col)) continue;
        // The batch opens at the first column that has to grow, so a refresh that changes no width
        // causes no extra grid repaint.
        if (!batch) grid->BeginBatch();
        batch = true;
        // The grid's own measure, labels included, as the rebuild sizes a column.
        grid->AutoSizeColumn(col, true);
        // The grid's own measure may come out below the need; without this floor the column would
        // be sized again at each update.
        if (grid->GetColSize(col) < need) grid->SetColSize(col, need);
    }
    if (batch) grid->EndBatch();
}

void TablePanel::RebuildTables(const std::vector<int32_t>& selection) {
    {
        // The polling list and its flag are shared with the polling thread. Changing both under
        // one lock keeps the poller from seeing a half-filled list or a flag without its list.
        wxCriticalSectionLocker lists(m_device->m_listLock);
        m_pollParams.clear();
        m_commonParams.clear();
        m_harmonicParams.clear();
        const std::vector<RegisterInfo>& grouped = RegisterTable::m_grouped;
        // Row i of the selection belongs to row i of the register table, so the shorter of the two
        // ends the loop. Row 0 is never taken.
        for (size_t i = 1; i < grouped.size() && i < selection.size(); ++i) {
            if (selection[i] != 1) continue;
            const RegisterInfo& family = grouped[i];
            // The family's size decides the grid: 50 goes to the harmonics, 1, 3 or 4 to the
            // common grid.
            if (family.size == 50)
                m_harmonicParams.push_back(family.head);
            else if (family.size == 1 || family.size == 3 || family.size == 4)
                m_commonParams.push_back(family.head);
            // Other sizes (the six-word event record) are polled but shown in neither grid.
            m_pollParams.push_back(family.head);
        }
        m_pollRebuild = 1;
    }
    // The lock is released by now, so the poller does not wait for the grid layout. The lists have
    // to be complete first, because the tables read them while the columns are measured.
    ResetGrid(m_commonGrid, 5, m_commonParams.size());
    RebuildHarmonicGrid();
}

// Removes all columns and rows and adds the new number, then sizes labels and columns to the new
// content. The batch holds back painting, so the empty intermediate state is not shown.
void TablePanel::ResetGrid(wxGrid* grid, int cols, size_t rows) {
    grid->BeginBatch();
    grid->DeleteCols(0, grid->GetNumberCols());
    grid->DeleteRows(0, grid->GetNumberRows());
    grid->AppendCols(cols);
    grid->AppendRows(static_cast<int>(rows));
    grid->SetRowLabelSize(wxGRID_AUTOSIZE);
    grid->AutoSizeColumns(true);
    grid->EndBatch();
}

void TablePanel::RebuildHarmonicGrid() {
    // The mode is kGridModeHarmonic plus the choice index, and the low 16 bits are read as that
    // index, so the base value must leave those bits clear.
    ResetGrid(m_harmonicGrid, harmonicColumnCounts[m_harmonicMode & 0xffff],
              m_harmonicParams.size());
}

void TablePanel::OnHarmonicChoice(wxCommandEvent& event) {
    const int index = event.GetSelection();
    // Rejects an event without a selection and keeps the index inside the ten-entry arrays.
    if (index < 0 || index >= 10) return;
    // Set before the rebuild, which takes the column count from it: index 7 gives 10 columns. The
    // polling list is not touched, since the choice affects the display alone.
    m_harmonicMode = kGridModeHarmonic + index;
    RebuildHarmonicGrid();
}

// Fits the columns to their present content, so unlike the automatic widening it can also make
// them narrower.
void TablePanel::OnAutoSize(wxCommandEvent&) {
    m_commonGrid->AutoSizeColumns(true);
    m_harmonicGrid->AutoSizeColumns(true);
}

void TablePanel::OnSelectParams(wxCommandEvent&) {
    // The dialog edits the device's selection in place, also when it saves or loads a file, so the
    // copy must be taken before it opens.
    const std::vector<int32_t> saved = m_device->m_tableSelection;
    int result = wxID_CANCEL;
    {
        // The inner block destroys the dialog, which holds a pointer to the selection, before that
        // selection is restored and used.
        SelViewRegDialog dialog(this, m_device, 1, wxS("table_set.xml"), -1,
                                wxS("Выбор показателей для мониторинга"));
        result = dialog.ShowModal();
    }
    // Cancel restores the families only; the refresh divider stays as the dialog left it.
    if (result != wxID_OK) m_device->m_tableSelection = saved;
    // Runs after Cancel as well; the restored selection then gives the same lists as before.
    RebuildTables(m_device->m_tableSelection);
}
