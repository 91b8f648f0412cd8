// A scripted update prompt for the dialog tests: records what was shown, answers as planned.
#pragma once

#include <wx/string.h>

#include <vector>

#include "updater/update_prompt.h"

namespace qeltest {

// Takes the place of the user in dialog tests: while an instance lives it is the installed prompt,
// and its destructor puts the previous one back, so nested instances must go in reverse order of
// creation. Calls are logged in order for the test to compare.
class ScriptedUpdatePrompt : public UpdatePrompt {
  public:
    struct Shown {
        wxString text;
        wxString caption;
    };
    struct FileAsk {
        wxString message, dir, file, wildcard, name;
    };

    ScriptedUpdatePrompt() { m_previous = SetUpdatePrompt(this); }
    ~ScriptedUpdatePrompt() override { SetUpdatePrompt(m_previous); }

    void Message(wxWindow*, const wxString& text, const wxString& caption) override {
        messages.push_back({text, caption});
    }
    bool ChooseFileToOpen(wxWindow*, const wxString& message, const wxString& dir,
                          const wxString& file, const wxString& wildcard, const wxString& name,
                          wxString* path) override {
        fileAsks.push_back({message, dir, file, wildcard, name});
        // The ask is already recorded here, so a cancelled choice counts too; *path stays
        // untouched.
        if (fileAnswer.empty()) return false;
        *path = fileAnswer;
        return true;
    }

    std::vector<Shown> messages;
    std::vector<FileAsk> fileAsks;
    wxString fileAnswer;  // empty: the user cancels

  private:
    UpdatePrompt* m_previous = nullptr;
};

}  // namespace qeltest
