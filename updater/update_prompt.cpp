// The real update prompt over wx dialogs.
#include "updater/update_prompt.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace {

// Shows the updater's boxes as wx dialogs and holds the pointer through which callers reach
// whichever prompt is installed.
class WxUpdatePrompt : public UpdatePrompt {
  public:
    void Message(wxWindow* parent, const wxString& text, const wxString& caption) override {
        wxMessageBox(text, caption, wxOK | wxCENTRE, parent);
    }
    bool ChooseFileToOpen(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                          const wxString& defaultFile, const wxString& wildcard,
                          const wxString& name, wxString* path) override {
        wxFileDialog dlg(parent, message, defaultDir, defaultFile, wildcard, wxFD_OPEN,
                         wxDefaultPosition, wxDefaultSize, name);
        // A cancelled dialog leaves *path untouched.
        if (dlg.ShowModal() != wxID_OK) return false;
        *path = dlg.GetPath();
        return true;
    }
};

WxUpdatePrompt g_real;
// Never null: SetUpdatePrompt swaps nullptr for g_real.
UpdatePrompt* g_current = &g_real;

}  // namespace

UpdatePrompt& GetUpdatePrompt() { return *g_current; }

UpdatePrompt* SetUpdatePrompt(UpdatePrompt* p) {
    // The real prompt is reported as nullptr, so handing the returned value back to
    // SetUpdatePrompt restores exactly the earlier state.
    UpdatePrompt* old = g_current == &g_real ? nullptr : g_current;
    g_current = p ? p : &g_real;
    return old;
}
