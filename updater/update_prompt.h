// The updater's seam for modal boxes: the error box and the file choice go through it, so tests
// can script the answers. The program uses the real one; a test installs its own.
#pragma once

#include <wx/string.h>

class wxWindow;

class UpdatePrompt {
  public:
    virtual ~UpdatePrompt() = default;
    virtual void Message(wxWindow* parent, const wxString& text, const wxString& caption) = 0;
    // A file dialog for opening; true with *path set when the user confirms.
    virtual bool ChooseFileToOpen(wxWindow* parent, const wxString& message,
                                  const wxString& defaultDir, const wxString& defaultFile,
                                  const wxString& wildcard, const wxString& name,
                                  wxString* path) = 0;
};

// The prompt in use (the real one unless a test installed another).
UpdatePrompt& GetUpdatePrompt();
// Installs p (not owned); nullptr restores the real one. Returns the previous one.
UpdatePrompt* SetUpdatePrompt(UpdatePrompt* p);
