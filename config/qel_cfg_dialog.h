// The mode choice of the configuration commands: three buttons, simple, full and modified
// report, some of them disabled by a mask (config/core/config_modes.h makes the mask).
#pragma once

#include <wx/dialog.h>

#include "config/core/config_modes.h"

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
