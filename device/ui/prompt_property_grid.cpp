// The property grid that reports through the prompt.
#include "device/ui/prompt_property_grid.h"

#include <wx/textctrl.h>

#include "device/ui/prompt.h"

PromptPropertyGrid::PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style,
                                       int failureBehavior)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, size, style, wxS("wxPropertyGrid")),
      m_failureBehavior(failureBehavior) {
    SetValidationFailureBehavior(failureBehavior);
}

bool PromptPropertyGrid::CommitChangesFromEditor(wxUint32 flags) {
    wxPGProperty* p = GetSelection();
    if (p && p->GetValidator() && GetEditorControl() && IsEditorsValueModified() &&
        !(flags & (wxPG_SEL_NOVALIDATE | wxPG_SEL_FORCE)) && !DoEditorValidate()) {
        m_editorRefused = false;
        if (m_failureBehavior & wxPG_VFB_STAY_IN_PROPERTY) return false;
        // The row keeps its value.
        if (auto* text = wxDynamicCast(GetEditorControl(), wxTextCtrl))
            text->ChangeValue(p->GetValueAsString());
        EditorsValueWasNotModified();
        return true;
    }
    return wxPropertyGrid::CommitChangesFromEditor(flags);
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
