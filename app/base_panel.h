// BasePanel: the first page of the main window, "Основные показатели": the phase table, the
// common line, three voltage dials and three bars, with optional level colouring.
#pragma once

#include <vector>

#include <wx/colour.h>
#include <wx/panel.h>

#include "app/poll_page.h"
#include "app/scrolled_page.h"

class DeviceLink;
class wxBARkym;
class wxBitmapButton;
class wxCheckBox;
class wxGenericStaticText;
class wxMETERkym;
class wxSizer;

class BasePanel : public ScrolledPage, public PollPage {
  public:
    // Rows of m_rows.
    enum {
        kRowPhaseHeader = 0,
        kRowPhaseVoltage,
        kRowLineVoltage,
        kRowCurrent,
        kRowDeviation,
        kRowThdU,
        kRowThdI,
        kRowAngles,
        kRowCosPhi,
        kRowCommonHeader,
        kRowFrequency,
        kRowFreqDeviation,
        kRowK0,
        kRowK2,
        kRowCount
    };

    BasePanel(wxWindow* parent, DeviceLink* device);
    ~BasePanel() override;

    void UpdateValues() override;
    void ClearValues() override;

    // Background of the cell that shows value of the family at familyHead.
    wxColour GetHighlightColour(int familyHead, double value, bool highlight);

    // A value's text on the page: the C conversion %g.
    static wxString FormatValue(double value);

    void OnLevels(wxCommandEvent& event);
    void OnHighlight(wxCommandEvent& event);

    // Labels of a row: its name first, then its values.
    const std::vector<wxGenericStaticText*>& Row(int row) const { return m_rows[row]; }
    wxMETERkym* Dial(int phase) const { return m_dials[phase]; }
    wxBARkym* DeviationBar() const { return m_deviationBar; }
    wxBARkym* AngleBar() const { return m_angleBar; }
    wxBARkym* CurrentBar() const { return m_currentBar; }
    wxBitmapButton* LevelsButton() const { return m_levelsButton; }
    wxCheckBox* HighlightBox() const { return m_highlightBox; }
    bool IsHighlighting() const { return m_highlight; }

    std::vector<wxGenericStaticText*> m_rows[kRowCount];
    wxMETERkym* m_dials[3] = {};
    wxBARkym* m_deviationBar = nullptr;
    wxBARkym* m_angleBar = nullptr;
    wxBARkym* m_currentBar = nullptr;
    DeviceLink* m_device = nullptr;
    std::vector<int32_t> m_commonParams;
    std::vector<int32_t> m_phaseParams;
    std::vector<int32_t> m_angleParams;
    bool m_highlight = false;

  private:
    std::vector<double> ReadFamily(int familyHead);
    void SetCell(wxGenericStaticText* cell, const wxString& text);
    void SetCellColour(wxGenericStaticText* cell, const wxColour& colour);

    // The page's parts, h the height of a table cell.
    wxGenericStaticText* MakeCell(const wxString& text, const wxColour& back, int h);
    // A row's name cell (with its tip) and its value cells.
    void AddNameRow(int row, const wxString& name, const wxString& tip, int values, int h);
    // The name cells of rows firstRow to lastRow as wide as the longest of their texts.
    void FitNameColumn(int firstRow, int lastRow);
    // The cells of the phase table and the common line, into m_rows.
    void BuildCells(int h);
    wxSizer* BuildPhaseGrid();
    // The common line with the levels button and the highlight switch.
    wxSizer* BuildCommonGrid(int h);
    wxSizer* BuildDials();
    wxSizer* BuildBars();
    // The families the page polls.
    void SetPollParams();

    wxBitmapButton* m_levelsButton = nullptr;
    wxCheckBox* m_highlightBox = nullptr;
};

// Families the page shows, as catalogue family-head rows.
namespace basepanel {
constexpr int32_t kFreq10s = 1453, kDFreq10s = 1454, kU0Unb3s = 971, kU2Unb3s = 972;
constexpr int32_t kURms3s = 959, kIURms3s = 962, kIRms3s = 973, kDu1m = 1126, kUThd3s = 968,
                  kIThd = 27, kCosPhi = 56, kDu3s = 965;
constexpr int32_t kUPhaseL1 = 159, kUPhaseL2 = 309, kUPhaseL3 = 459;
constexpr int32_t kIPhaseL1 = 609, kIPhaseL2 = 759, kIPhaseL3 = 909;
}  // namespace basepanel
