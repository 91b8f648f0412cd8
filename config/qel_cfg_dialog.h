// The mode choice of the configuration commands: three buttons, simple, full and modified
// report, some of them disabled by a mask; and the rule that makes that mask.
#pragma once

#include <wx/dialog.h>

// Profile modes: the mode dialog's result and, as bits, its disable mask.
enum ProfileMode : int {
    kModeSimple = 1,
    kModeFull = 2,
    kModeReport = 4,
};

// Modes a new configuration offers disabled: the modified report needs firmware 2.2.17.
int NewConfigDisableMask(bool fwReportOk);
// Modes a change of the device's profile offers disabled: full mode always stays; simple
// mode only for a profile of that shape, the modified report only for a report-shaped one
// that is not also simple, with firmware 2.2.17 or newer.
int ChangeConfigDisableMask(bool simpleProfile, bool reportProfile, bool fwReportOk);

class QelCfgDialog : public wxDialog {
  public:
    // *mode holds the disable mask on entry and the chosen mode after wxID_OK.
    QelCfgDialog(wxWindow* parent, int* mode, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~QelCfgDialog() override;

    void OnModeButton(wxCommandEvent& event);

    int m_buttonIds[3];  // simple, full, modified report
    int* m_mode;
};
