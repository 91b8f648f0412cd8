// TablePanel: the page "Таблица (Настраиваемые параметры)": the chosen families in two
// read-only grids, common and phase values above, harmonic orders below.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/panel.h>
#include <wx/string.h>

#include "app/poll_page.h"
#include "app/scrolled_page.h"

class DeviceLink;
class wxBitmapButton;
class wxComboBox;
class wxGrid;

// Texts of the harmonic choice and the number of columns each gives, by choice index.
extern const wxString harmonicChoices[10];
extern const int harmonicColumnCounts[10];

class TablePanel : public ScrolledPage, public PollPage {
  public:
    TablePanel(wxWindow* parent, DeviceLink* device);

    void UpdateValues() override;
    void ClearValues() override;

    // selection: one entry per grouped-table row, 1 = chosen.
    void RebuildTables(const std::vector<int32_t>& selection);

    void OnAutoSize(wxCommandEvent& event);
    void OnSelectParams(wxCommandEvent& event);
    void OnHarmonicChoice(wxCommandEvent& event);

    wxComboBox* HarmonicChoice() const { return m_harmonicChoice; }
    wxBitmapButton* AutoSizeButton() const { return m_autoSizeButton; }
    wxBitmapButton* SelectButton() const { return m_selectButton; }

    DeviceLink* m_device = nullptr;
    wxGrid* m_commonGrid = nullptr;
    wxGrid* m_harmonicGrid = nullptr;
    std::vector<int32_t> m_commonParams;    // families of 1, 3 or 4 members: upper rows
    std::vector<int32_t> m_harmonicParams;  // families of 50 members: lower rows
    int32_t m_commonMode = 0;
    int32_t m_harmonicMode = 0;

  private:
    wxGrid* MakeGrid(int32_t cols, const std::vector<int32_t>* params, const int32_t* mode);
    // Empties a grid and gives it cols columns and as many rows as its list holds.
    void ResetGrid(wxGrid* grid, int cols, size_t rows);
    void RebuildHarmonicGrid();
    // Widens every column of grid that is narrower than one of its texts; never narrows one.
    void FitColumnsToValues(wxGrid* grid);

    wxComboBox* m_harmonicChoice = nullptr;
    wxBitmapButton* m_autoSizeButton = nullptr;
    wxBitmapButton* m_selectButton = nullptr;
};
