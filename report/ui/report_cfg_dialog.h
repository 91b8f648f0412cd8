// The report set-up dialog: first day, number of days and device password.
#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/dialog.h>

#include <wx/calctrl.h>
class wxChoice;
class wxTextCtrl;

struct ReportCfg {
    wxDateTime start;  // after OK the chosen day at 00:00:00
    int32_t days = 7;
    int32_t password = 0;
};

// The chosen day counts from its midnight: it must be later than now.
bool ReportStartAccepted(const wxDateTime& day, const wxDateTime& now);

class ReportCfgDialog : public wxDialog {
  public:
    ReportCfgDialog(wxWindow* parent, ReportCfg* cfg, wxWindowID id, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ReportCfgDialog() override;
    bool TransferDataFromWindow() override;
    // The password is checked by the transfer, with its message.
    bool Validate() override { return true; }

    ReportCfg* m_cfg;
    wxCalendarCtrl* m_calendar = nullptr;
    wxChoice* m_daysChoice = nullptr;
    wxTextCtrl* m_passwordText = nullptr;
};
