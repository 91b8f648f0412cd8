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
    // read would otherwise be dropped without a word.
    bool CommitChangesFromEditor(wxUint32 flags = 0) override;

  protected:
    bool DoEditorValidate() override;
    void DoShowPropertyError(wxPGProperty* property, const wxString& msg) override;
    void DoHidePropertyError(wxPGProperty*) override {}

  private:
    bool m_editorRefused = false;
    int m_failureBehavior;
};
