// The property grid that reports through the prompt.
#include "device/ui/prompt_property_grid.h"

#include <wx/dialog.h>
#include <wx/propgrid/editors.h>
#include <wx/textctrl.h>

#include "device/ui/prompt.h"

PromptPropertyGrid::PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style,
                                       int failureBehavior)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, size, style, wxS("wxPropertyGrid")) {
    SetValidationFailureBehavior(failureBehavior);
    Bind(wxEVT_CHAR_HOOK, &PromptPropertyGrid::OnCharHook, this);
    m_top = wxGetTopLevelParent(parent);
    if (m_top) {
        m_top->Bind(wxEVT_BUTTON, &PromptPropertyGrid::OnTopButton, this);
        m_top->Bind(wxEVT_CLOSE_WINDOW, &PromptPropertyGrid::OnTopClose, this);
    }
}

namespace {

// The button that ends top without taking anything: its escape button, or "Отмена".
int CancelId(wxWindow* top) {
    auto* dialog = wxDynamicCast(top, wxDialog);
    const int id = dialog ? dialog->GetEscapeId() : wxID_ANY;
    return id == wxID_ANY || id == wxID_NONE ? wxID_CANCEL : id;
}

}  // namespace

bool PromptPropertyGrid::CommitChangesFromEditor(wxUint32 flags) {
    // A press on the cancel button takes the focus before its click: the entry waits for the
    // click, which drops it, or for the next commit.
    if (!(flags & wxPG_SEL_FORCE) && FocusOnCancel()) return false;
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

void PromptPropertyGrid::DropOpenEntry() {
    wxPGProperty* p = GetSelection();
    wxWindow* editor = GetEditorControl();
    if (!p || !editor || !IsEditorsValueModified()) return;
    p->GetEditorClass()->SetControlStringValue(p, editor, p->GetDisplayedString());
    EditorsValueWasNotModified();
    OnValidationFailureReset(p);
}

bool PromptPropertyGrid::FocusOnCancel() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return m_top && focus && focus->GetId() == CancelId(m_top) &&
           wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == m_top;
}

void PromptPropertyGrid::OnTopButton(wxCommandEvent& event) {
    event.Skip();
    if (event.GetId() == CancelId(m_top)) DropOpenEntry();
}

void PromptPropertyGrid::OnTopClose(wxCloseEvent& event) {
    event.Skip();
    DropOpenEntry();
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
