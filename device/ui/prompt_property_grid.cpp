// The property grid that reports through the prompt.
#include "device/ui/prompt_property_grid.h"

#include <wx/textctrl.h>

#include "device/ui/prompt.h"

PromptPropertyGrid::PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style,
                                       int failureBehavior)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, size, style, wxS("wxPropertyGrid")) {
    SetValidationFailureBehavior(failureBehavior);
    Bind(wxEVT_CHAR_HOOK, &PromptPropertyGrid::OnCharHook, this);
}

bool PromptPropertyGrid::CommitChangesFromEditor(wxUint32 flags) {
    wxPGProperty* p = GetSelection();
    wxWindow* editor = GetEditorControl();
    if (p && p->GetValidator() && editor && IsEditorsValueModified() &&
        !(flags & (wxPG_SEL_NOVALIDATE | wxPG_SEL_FORCE))) {
        auto* text = wxDynamicCast(editor, wxTextCtrl);
        const wxString typed = text ? text->GetValue() : wxString();
        // A refusal gives the editor the focus back. The grid would take that for a new entry
        // into the row, which shows the row's value again: the grid is told the focus never
        // left the editor, and a text it replaced all the same (its message box took the
        // focus meanwhile) is put back.
        wxWindow* const focused = m_curFocused;
        m_curFocused = editor;
        const bool taken = DoEditorValidate();
        m_editorRefused = false;
        if (taken) {
            m_curFocused = focused;
        } else {
            // The text stays as typed: the row keeps its value until the text is put right.
            if (text && GetEditorControl() == text && text->GetValue() != typed) {
                text->SetValue(typed);
                text->SetInsertionPointEnd();
            }
            // The refusing validator has given the editor the focus, perhaps not yet.
            m_curFocused = editor;
            return false;
        }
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

void PromptPropertyGrid::OnCharHook(wxKeyEvent& event) {
    const int mods = event.GetModifiers() & ~wxMOD_SHIFT;
    if (event.GetKeyCode() != WXK_TAB || mods != 0 || !IsEditorFocused()) {
        event.Skip();
        return;
    }
    if (!CommitOpenEntry()) return;
    Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                               : wxNavigationKeyEvent::IsForward);
}
