// The property grid that reports through the prompt.
#include "device/ui/prompt_property_grid.h"

#include <wx/textctrl.h>

#include "device/ui/prompt.h"

PromptPropertyGrid::PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style,
                                       int failureBehavior)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, size, style, wxS("wxPropertyGrid")) {
    SetValidationFailureBehavior(failureBehavior);
}

bool PromptPropertyGrid::CommitChangesFromEditor(wxUint32 flags) {
    wxPGProperty* p = GetSelection();
    wxWindow* editor = GetEditorControl();
    if (p && p->GetValidator() && editor && IsEditorsValueModified() &&
        !(flags & (wxPG_SEL_NOVALIDATE | wxPG_SEL_FORCE))) {
        const bool taken = DoEditorValidate();
        m_editorRefused = false;
        // The text stays as typed: the row keeps its value until the text is put right.
        if (!taken) return false;
    }
    return wxPropertyGrid::CommitChangesFromEditor(flags);
}

bool PromptPropertyGrid::CommitOpenEntry() {
    if (!GetSelection() || !GetEditorControl() || !IsEditorsValueModified()) return true;
    return CommitChangesFromEditor();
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
