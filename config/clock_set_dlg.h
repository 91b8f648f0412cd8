// The device clock dialog: a date in a calendar, a time of day in a picker, or the PC's clock.
#pragma once

#include <wx/calctrl.h>
#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/timectrl.h>

class ClockSetDlg : public wxDialog {
  public:
    ClockSetDlg(wxWindow* parent, wxWindowID id, wxDateTime* value, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ClockSetDlg() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnPcTime(wxCommandEvent& event);

    wxTimePickerCtrl* m_timeCtrl = nullptr;
    wxCalendarCtrl* m_calendar = nullptr;
    wxDateTime* m_value = nullptr;  // the caller's, not owned
};
