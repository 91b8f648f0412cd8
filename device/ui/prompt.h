// Every message box, question, number entry and file or folder choice of the GUI goes through
// Prompt, so tests can install a scripted one instead of the modal boxes of the toolkit.
#pragma once

#include <wx/string.h>

class wxWindow;

class Prompt {
  public:
    virtual ~Prompt() = default;

    // A message box. style as for wxMessageBox (wxOK, wxYES_NO, wxCANCEL, wxICON_*, wxCENTRE);
    // returns wxOK, wxYES, wxNO or wxCANCEL like wxMessageBox.
    virtual int Message(const wxString& text, const wxString& caption, long style,
                        wxWindow* parent) = 0;

    // Number entry as wxGetNumberFromUser: the chosen value within [min, max], or -1 when the
    // user cancelled.
    virtual long Number(const wxString& message, const wxString& prompt, const wxString& caption,
                        long value, long min, long max, wxWindow* parent) = 0;

    // The device password, typed masked ("Введите пароль", digits only, up to four): 0..9999,
    // or -1 when the user cancelled.
    virtual long Password(const wxString& message, const wxString& caption, wxWindow* parent) = 0;

    // File choice as wxFileDialog (style wxFD_OPEN, wxFD_SAVE, ...); the full path, or an empty
    // string when the user cancelled.
    virtual wxString File(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                          const wxString& defaultFile, const wxString& wildcard, long style,
                          const wxString& name) = 0;

    // Folder choice as wxDirDialog; the folder, or an empty string when the user cancelled.
    virtual wxString Folder(wxWindow* parent, const wxString& message, const wxString& defaultPath,
                            long style) = 0;
};

// The prompt in use: the toolkit's modal boxes unless another one was installed.
Prompt& GetPrompt();

// The prompt of a run that nobody watches: it opens no window, writes each message as one line
// on standard error and takes the box's default answer (a question's default button; a number,
// password, file or folder choice is cancelled).
Prompt& QuietPrompt();

// The line QuietPrompt writes for a box: its caption and its text on one line.
wxString QuietPromptLine(const wxString& caption, const wxString& text);

// The answer QuietPrompt gives a message box of that style: its default button.
int DefaultMessageAnswer(long style);

// Installs a prompt (nullptr: back to the toolkit's) and returns the one it replaces.
// The caller keeps ownership. GUI thread only.
Prompt* SetPrompt(Prompt* prompt);

// Short forms of the common cases.
int ShowMessage(const wxString& text, const wxString& caption, long style,
                wxWindow* parent = nullptr);
// A Yes/No question; true only when the answer is Yes.
bool AskYesNo(const wxString& text, const wxString& caption, wxWindow* parent = nullptr,
              long extraStyle = 0);
long AskNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
               long min, long max, wxWindow* parent = nullptr);
long AskPassword(const wxString& message, const wxString& caption, wxWindow* parent = nullptr);
wxString ChooseFile(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                    const wxString& defaultFile, const wxString& wildcard, long style,
                    const wxString& name = wxS("filedlg"));
wxString ChooseFolder(wxWindow* parent, const wxString& message, const wxString& defaultPath,
                      long style = 0);
