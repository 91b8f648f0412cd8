// The rows the simple-mode and the modified-report editors share: the command buttons, the
// headers, the tree with the add arrow beside the list, and the move/remove buttons.
#pragma once

#include <wx/font.h>

class RegListEditor;
class wxButton;
class wxDialog;
class wxSizer;
class wxWindow;

struct ProfileEditorRows {
    wxButton* clear = nullptr;
    wxButton* save = nullptr;
    wxButton* load = nullptr;
    wxFont bigFont;  // the first label's font scaled by 1.2
};

// Adds the four rows to top; headerExtra (may be null) stands at the right of the list's
// header. Binds the editor's buttons and the three profile buttons.
ProfileEditorRows AddProfileEditorRows(wxDialog* dialog, wxSizer* top, RegListEditor& editor,
                                       wxWindow* headerExtra, const wxString& clearLabel);
