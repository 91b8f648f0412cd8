// The last page of the report wizard: the log database, the report file, the period, the
// voltage class, the options and the three normative dialogs.
#pragma once

#include <wx/wizard.h>

struct ReportSettings;
class wxCheckBox;
class wxChoice;
#include <wx/datectrl.h>
class wxStaticText;
#include <wx/timectrl.h>

enum {
    ID_REP_CHOOSE_DB = 6599,
    ID_REP_CHOOSE_REPORT = 6600,
    ID_REP_CORRECTIONS = 6601,
    ID_REP_NORMS = 6602,
    ID_REP_INTERVALS = 6603,
};

class REPFilePage : public wxWizardPageSimple {
  public:
    REPFilePage(wxWizard* parent, ReportSettings* settings, const wxBitmap& bitmap);
    ~REPFilePage() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnChooseDb(wxCommandEvent& event);
    void OnChooseReport(wxCommandEvent& event);
    void OnSetCorrections(wxCommandEvent& event);
    void OnSetNorms(wxCommandEvent& event);
    void OnSetIntervals(wxCommandEvent& event);
    // Going on (Finish) needs both files chosen, and asks before a period that the
    // database's records do not cover; Back leaves without checks.
    void OnLeavePage(wxWizardEvent& event);

    wxString m_dbPath;
    wxString m_reportPath;
    bool m_dbChosen = false;
    bool m_reportChosen = false;
    wxStaticText* m_firstDateText = nullptr;
    wxStaticText* m_lastDateText = nullptr;
    wxStaticText* m_nominalText = nullptr;
    wxDatePickerCtrl* m_startDate = nullptr;
    wxTimePickerCtrl* m_startTime = nullptr;
    wxChoice* m_periodChoice = nullptr;
    wxChoice* m_voltageChoice = nullptr;
    wxCheckBox* m_correctionsCheck = nullptr;
    wxCheckBox* m_eventLogCheck = nullptr;
    wxCheckBox* m_minMaxCheck = nullptr;
    wxStaticText* m_intervalsText = nullptr;
    ReportSettings* m_settings;
    wxDateTime m_dataFirst, m_dataLast;  // the records' span of the database read last

  private:
    void ShowIntervals();
    // The page's parts, top to bottom.
    wxSizer* BuildFileButtons();
    wxSizer* BuildRangeBox(const wxFont& bold);
    wxSizer* BuildPeriodRow();
    wxSizer* BuildNominalBox(const wxFont& bold);
    wxSizer* BuildCorrectionsBox();
    wxSizer* BuildModificationBox(const wxFont& normal);
};

// The four maximum-load intervals as "HH:MM:SS-HH:MM:SS  " each.
wxString ReportIntervalsText(const ReportSettings& settings);
