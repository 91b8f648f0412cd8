// The choice dialogs of the export settings: parameters of a registration database or of one
// log, and the time interval. Each edits one job record in place on its confirm button.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include "export/export_settings.h"

class wxCheckListBox;
class wxTimePickerCtrl;
#include <wx/calctrl.h>

// The common part of the two parameter dialogs: a check list of texts over `selected`.
class ExportTagsBase : public wxDialog {
  public:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    wxCheckListBox* CheckList() const { return m_checkList; }

  protected:
    ExportTagsBase(wxWindow* parent, wxWindowID id, ExportSettings* settings, const wxString& title,
                   const wxPoint& pos, const wxSize& size);
    void Build(const std::vector<wxString>& texts, const wxSize& listSize);

    ExportSettings* m_settings;
    wxArrayString m_choices;
    wxCheckListBox* m_checkList = nullptr;
};

// Families of a registration database, by their descriptions (a 500 x 500 list).
class DBExpTagsDlg : public ExportTagsBase {
  public:
    DBExpTagsDlg(wxWindow* parent, wxWindowID id, ExportSettings* settings, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
};

// Tags of one log of a log database.
class ExportTagsDlg : public ExportTagsBase {
  public:
    ExportTagsDlg(wxWindow* parent, wxWindowID id, ExportSettings* settings, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
};

class ExportRangeDlg : public wxDialog {
  public:
    ExportRangeDlg(wxWindow* parent, wxWindowID id, ExportSettings* settings, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ExportRangeDlg() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxTimePickerCtrl* m_fromTime = nullptr;
    wxCalendarCtrl* m_fromDate = nullptr;
    wxTimePickerCtrl* m_toTime = nullptr;
    wxCalendarCtrl* m_toDate = nullptr;

  private:
    ExportSettings* m_settings;
};
