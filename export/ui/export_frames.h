// The two export settings dialogs: ExportFrame over the eight logs of a log database and
// DBExpFrame over a registration database. Both read their database when shown.
#pragma once

#include <wx/dialog.h>

#include "export/export_settings.h"

// Declares two modal dialogs that edit export records supplied by the caller. The constructor
// builds the controls, showing the dialog reads the database into view, and confirming writes the
// inputs back. The caller keeps the records alive throughout and uses them only if ShowModal
// returns wxID_OK.
class wxCheckBox;
class wxFont;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

// Per-log arrays share one index: row i of the controls and ids belongs to record i of m_settings.
class ExportFrame : public wxDialog {
  public:
    ExportFrame(wxWindow* parent, wxWindowID id, wxString dbPath, ExportSettings* settings,
                const wxString& title, const wxPoint& pos, const wxSize& size);
    ~ExportFrame() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // 0 read; 1 after the error box.
    int ReadDbInfo();
    void OnSelectTags(wxCommandEvent& event);
    void OnSelectRange(wxCommandEvent& event);

    wxTextCtrl* m_prefixText = nullptr;
    wxSpinCtrl* m_limitSpin = nullptr;
    wxStaticText* m_countText[kExportLogs] = {};
    wxStaticText* m_dataPeriodText[kExportLogs] = {};
    wxStaticText* m_exportPeriodText[kExportLogs] = {};
    wxCheckBox* m_includeCheck[kExportLogs] = {};
    wxCheckBox* m_postProcessCheck = nullptr;
    // Ids assigned by the toolkit at creation; the two handlers compare them with the event's id
    // to find the row.
    int32_t m_tagsButtonId[kExportLogs] = {};
    int32_t m_rangeButtonId[kExportLogs] = {};

  private:
    void CreateControls();
    void AddLogRow(wxWindow* gb, wxSizer* grid, int i, const wxFont& large);
    // First of kExportLogs records, not owned.
    ExportSettings* m_settings;
};

class DBExpFrame : public wxDialog {
  public:
    DBExpFrame(wxWindow* parent, wxWindowID id, wxString dbPath, ExportSettings* settings,
               const wxString& title, const wxPoint& pos, const wxSize& size);
    ~DBExpFrame() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // 0 when the record was read; 1 after the error box.
    int ReadDbBounds();
    void OnSelectTags(wxCommandEvent& event);
    void OnSelectRange(wxCommandEvent& event);

    wxSpinCtrl* m_limitSpin = nullptr;
    wxStaticText* m_countText = nullptr;
    wxStaticText* m_dataPeriodText = nullptr;
    wxStaticText* m_exportPeriodText = nullptr;
    int32_t m_tagsButtonId = 0;
    int32_t m_rangeButtonId = 0;

  private:
    void CreateControls();
    // The caller's single record, not owned.
    ExportSettings* m_settings;
};
