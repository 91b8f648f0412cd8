// The toolkit's prompt (modal boxes) and the installer of the prompt in use.
#include "device/ui/prompt.h"

#include <algorithm>
#include <cstdio>

#include <wx/arrstr.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "device/ui/number_entry.h"
#include "device/ui/password_dlg.h"

namespace {

// The toolkit's number dialog gives its spin control a fixed width that GTK's spin button
// (entry, "-" and "+") outgrows, so the "+" would be cut at the dialog's edge: the control
// gets the width it asks for and the dialog is fitted again.
void FitSpinControl(wxDialog* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
        auto* spin = dynamic_cast<wxSpinCtrl*>(child);
        if (!spin) continue;
        CheckNumberEntry(spin, dialog->GetTitle());
        // The best size is cached, so it is dropped first to have GetBestSize measure again.
        spin->InvalidateBestSize();
        const wxSize best = spin->GetBestSize();
        // A larger minimum already set is kept: best 130 with minimum 100 gives 130, with minimum
        // 150 it stays 150. The height is left to the toolkit.
        spin->SetMinSize(wxSize(std::max(best.x, spin->GetMinSize().x), -1));
    }
    // Fits the dialog to the new minimum and keeps it from shrinking below that; centring comes
    // after, as the size may have changed.
    if (wxSizer* sizer = dialog->GetSizer()) sizer->SetSizeHints(dialog);
    dialog->Centre(wxBOTH);
}

// Holds no state: each call builds its dialog on the stack, runs it modally and turns a cancel
// into -1 or an empty string.
class WxPrompt : public Prompt {
  public:
    int Message(const wxString& text, const wxString& caption, long style,
                wxWindow* parent) override {
        return wxMessageBox(text, caption, style, parent);
    }

    long Number(const wxString& message, const wxString& prompt, const wxString& caption,
                long value, long min, long max, wxWindow* parent) override {
        wxNumberEntryDialog dialog(parent, message, prompt, caption, value, min, max);
        FitSpinControl(&dialog);
        // The toolkit's dialog takes its spin control's own reading: the typed text is
        // checked first.
        dialog.Bind(
            wxEVT_BUTTON,
            [&dialog](wxCommandEvent& e) {
                // Skip passes the click on to the dialog's own OK handling. Without it the click
                // ends here and the dialog stays open for the entry to be put right.
                if (CommitNumberFields(&dialog)) e.Skip();
            },
            wxID_OK);
        if (dialog.ShowModal() != wxID_OK) return -1;
        return dialog.GetValue();
    }

    long Password(const wxString& message, const wxString& caption, wxWindow* parent) override {
        PasswordDlg dlg(parent, message, caption);
        if (dlg.ShowModal() != wxID_OK) return -1;
        return dlg.GetValue();
    }

    wxString File(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                  const wxString& defaultFile, const wxString& wildcard, long style,
                  const wxString& name) override {
        wxFileDialog dlg(parent, message, defaultDir, defaultFile, wildcard, style,
                         wxDefaultPosition, wxDefaultSize, name);
        if (dlg.ShowModal() != wxID_OK) return wxString();
        return dlg.GetPath();
    }

    wxString Folder(wxWindow* parent, const wxString& message, const wxString& defaultPath,
                    long style) override {
        // Zero, the default of ChooseFolder, means that no style was given.
        wxDirDialog dlg(parent, message, defaultPath, style == 0 ? wxDD_DEFAULT_STYLE : style);
        if (dlg.ShowModal() != wxID_OK) return wxString();
        return dlg.GetPath();
    }
};

// Nobody is there to answer: every box becomes a line on standard error, in UTF-8 whatever the
// locale (a scheduler's log keeps the Russian text), and the box's default answer is taken.
class StderrPrompt : public Prompt {
  public:
    int Message(const wxString& text, const wxString& caption, long style, wxWindow*) override {
        Write(caption, text);
        return DefaultMessageAnswer(style);
    }

    long Number(const wxString& message, const wxString& prompt, const wxString& caption, long,
                long, long, wxWindow*) override {
        Write(caption, message + (prompt.empty() ? wxString() : wxS(" ") + prompt));
        // The proposed value is not taken: an unattended number entry counts as cancelled.
        return -1;
    }

    long Password(const wxString& message, const wxString& caption, wxWindow*) override {
        Write(caption, message);
        return -1;
    }

    wxString File(wxWindow*, const wxString& message, const wxString&, const wxString&,
                  const wxString&, long, const wxString&) override {
        Write(wxString(), message);
        return wxString();
    }

    wxString Folder(wxWindow*, const wxString& message, const wxString&, long) override {
        Write(wxString(), message);
        return wxString();
    }

  private:
    static void Write(const wxString& caption, const wxString& text) {
        const wxString text8 = QuietPromptLine(caption, text) + "\n";
        // The buffer may point into text8 itself, so text8 has to be a named string that outlives
        // the write.
        const wxScopedCharBuffer line = text8.utf8_str();
        // The length is in bytes, not characters: a Cyrillic letter takes two in UTF-8.
        std::fwrite(line.data(), 1, line.length(), stderr);
        std::fflush(stderr);
    }
};

WxPrompt g_wxPrompt;
StderrPrompt g_quietPrompt;
// Null stands for g_wxPrompt; GetPrompt and SetPrompt both translate it, so callers never see a
// null prompt.
Prompt* g_prompt = nullptr;

}  // namespace

Prompt& QuietPrompt() { return g_quietPrompt; }

wxString QuietPromptLine(const wxString& caption, const wxString& text) {
    // Each line break, with the blanks around it, becomes one blank.
    wxString one;
    // The '\0' turns off wxSplit's escape character; with the default backslash, a path ending in
    // one before a line break would be joined to the next line.
    for (wxString part : wxSplit(text, '\n', '\0')) {
        part.Trim(true).Trim(false);
        // Blank lines add nothing, not even a separator: caption "Link" with text "No answer \n\n
        // Retry" gives "Link: No answer Retry".
        if (part.empty()) continue;
        one += (one.empty() ? wxString() : wxS(" ")) + part;
    }
    return caption.empty() ? one : caption + ": " + one;
}

int DefaultMessageAnswer(long style) {
    // Tested before Yes/No, so wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT gives wxCANCEL. Without a
    // cancel button the wxCANCEL_DEFAULT flag is ignored.
    if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT)) return wxCANCEL;
    // Without wxNO_DEFAULT a question is answered Yes, even if it also has a cancel button.
    if (style & wxYES_NO) return (style & wxNO_DEFAULT) ? wxNO : wxYES;
    if (style & wxOK) return wxOK;
    // A style that names no button, such as an icon alone, counts as an OK box.
    return (style & wxCANCEL) ? wxCANCEL : wxOK;
}

Prompt& GetPrompt() { return g_prompt ? *g_prompt : g_wxPrompt; }

Prompt* SetPrompt(Prompt* prompt) {
    // The toolkit's prompt is returned by address rather than as null, so the result can be handed
    // back to SetPrompt later; the next line turns that address into null again.
    Prompt* old = g_prompt ? g_prompt : &g_wxPrompt;
    g_prompt = (prompt == &g_wxPrompt) ? nullptr : prompt;
    return old;
}

// This and the other short forms look the prompt up at each call, so a newly installed one serves
// the very next box.
int ShowMessage(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    return GetPrompt().Message(text, caption, style, parent);
}

bool AskYesNo(const wxString& text, const wxString& caption, wxWindow* parent, long extraStyle) {
    // Under the quiet prompt this is true unless extraStyle makes No or Cancel the default, so a
    // question whose Yes is destructive needs wxNO_DEFAULT to be declined in an unattended run.
    return GetPrompt().Message(text, caption, wxYES_NO | extraStyle, parent) == wxYES;
}

long AskNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
               long min, long max, wxWindow* parent) {
    return GetPrompt().Number(message, prompt, caption, value, min, max, parent);
}

long AskPassword(const wxString& message, const wxString& caption, wxWindow* parent) {
    return GetPrompt().Password(message, caption, parent);
}

wxString ChooseFile(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                    const wxString& defaultFile, const wxString& wildcard, long style,
                    const wxString& name) {
    return GetPrompt().File(parent, message, defaultDir, defaultFile, wildcard, style, name);
}

wxString ChooseFolder(wxWindow* parent, const wxString& message, const wxString& defaultPath,
                      long style) {
    return GetPrompt().Folder(parent, message, defaultPath, style);
}
