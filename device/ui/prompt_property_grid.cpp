// The property grid that reports through the prompt.
#include "device/ui/prompt_property_grid.h"

#include "device/ui/prompt.h"

PromptPropertyGrid::PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style,
                                       int failureBehavior)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, size, style, wxS("wxPropertyGrid")) {
    SetValidationFailureBehavior(failureBehavior);
}

bool PromptPropertyGrid::DoEditorValidate() {
    const bool ok = wxPropertyGrid::DoEditorValidate();
    m_editorRefused = !ok;
    return ok;
}

// A text refused by the editor's own validator was already explained by that validator's
// message; the grid's generic second message is left out, as is one with no text.
void PromptPropertyGrid::DoShowPropertyError(wxPGProperty*, const wxString& msg) {
    if (m_editorRefused || msg.empty()) {
        m_editorRefused = false;
        return;
    }
    ShowMessage(msg, _("Property Error"), wxOK | wxICON_ERROR, this);
}
