// A property grid whose own refusals (an entry out of a row's range) reach the user through
// the prompt, like every other message of its dialog.
#pragma once

#include <wx/propgrid/propgrid.h>

class PromptPropertyGrid : public wxPropertyGrid {
  public:
    // failureBehavior: the wxPG_VFB_* flags; wxPG_VFB_SHOW_MESSAGE sends a refusal to the prompt
    // (the toolkit's own message box would bypass it).
    PromptPropertyGrid(wxWindow* parent, const wxSize& size, long style, int failureBehavior);

  protected:
    bool DoEditorValidate() override;
    void DoShowPropertyError(wxPGProperty* property, const wxString& msg) override;
    void DoHidePropertyError(wxPGProperty*) override {}

  private:
    bool m_editorRefused = false;
};
