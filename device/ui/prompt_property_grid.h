// A property grid whose own refusals (an entry out of a row's range) reach the user through
// the prompt, like every other message of its dialog.
#pragma once

#include <wx/propgrid/propgrid.h>

class PromptPropertyGrid : public wxPropertyGrid {
  public:
    // failureBehavior: the wxPG_VFB_* flags; wxPG_VFB_SHOW_MESSAGE sends a refusal to the prompt
    // (the toolkit's own message box would bypass it).
    PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style, int failureBehavior);

    // A row's own validator checks the editor's text first: a text the row's property cannot
    // read would otherwise be dropped without a word. A refused text stays in the editor as
    // typed, marked and focused, and the row keeps its value.
    bool CommitChangesFromEditor(wxUint32 flags = 0) override;
    // The commit of a dialog's button ("Применить", "Выбрать"): the text in the open editor is
    // taken, whether or not Enter was pressed, or refused with its one message. False when
    // refused.
    bool CommitOpenEntry();
    // Puts the selected row's value back into its open editor, as the grid's own Escape does:
    // nothing of the text is taken or told.
    void DropOpenEntry();

  protected:
    bool DoEditorValidate() override;
    void DoShowPropertyError(wxPGProperty* property, const wxString& msg) override;
    void DoHidePropertyError(wxPGProperty*) override {}

  private:
    // Tab in a row's editor takes the entry as Enter does, then moves on to the next control;
    // a refused entry keeps the row.
    void OnCharHook(wxKeyEvent& event);
    // Escape, the cancel button and the close box of the window drop the open entry before the
    // window ends and the focus leaves the grid, which would take it.
    void OnTopButton(wxCommandEvent& event);
    void OnTopClose(wxCloseEvent& event);
    // Whether the focus is on the button that ends the window without taking anything.
    bool FocusOnCancel() const;

    wxWindow* m_top = nullptr;

    bool m_editorRefused = false;
};
