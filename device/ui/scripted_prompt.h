// A prompt for tests: records every box it is asked to show and returns planned answers.
// Constructing one installs it; destroying it puts the previous prompt back.
#pragma once

#include <deque>
#include <vector>

#include "device/ui/prompt.h"

class ScriptedPrompt : public Prompt {
  public:
    enum class Kind { Message, Number, Password, File, Folder };

    struct Call {
        Kind kind = Kind::Message;
        wxString text;     // message text (Message), message (Number, Password, File, Folder)
        wxString caption;  // caption (Message, Number, Password)
        wxString prompt;   // Number only
        long style = 0;
        wxWindow* parent = nullptr;
        long value = 0, min = 0, max = 0;  // Number only
        wxString defaultDir, defaultFile;  // File and Folder (defaultDir is the path)
        wxString wildcard, name;           // File only
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    // Planned answers, taken in order per kind. Without a plan a message box answers wxOK
    // when it has an OK button, else wxNO when it is a Yes/No question, else wxCANCEL;
    // a number or password entry answers -1 (cancelled), file and folder choices an empty string.
    void PlanMessage(int answer) { m_messages.push_back(answer); }
    void PlanNumber(long answer) { m_numbers.push_back(answer); }
    void PlanPassword(long answer) { m_passwords.push_back(answer); }
    void PlanFile(const wxString& path) { m_files.push_back(path); }
    void PlanFolder(const wxString& path) { m_folders.push_back(path); }

    const std::vector<Call>& Calls() const { return m_calls; }
    size_t Count() const { return m_calls.size(); }
    size_t Count(Kind kind) const;
    // The last call; a default Call when there was none.
    Call Last() const { return m_calls.empty() ? Call() : m_calls.back(); }
    void Clear() { m_calls.clear(); }

    int Message(const wxString& text, const wxString& caption, long style,
                wxWindow* parent) override;
    long Number(const wxString& message, const wxString& prompt, const wxString& caption,
                long value, long min, long max, wxWindow* parent) override;
    long Password(const wxString& message, const wxString& caption, wxWindow* parent) override;
    wxString File(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                  const wxString& defaultFile, const wxString& wildcard, long style,
                  const wxString& name) override;
    wxString Folder(wxWindow* parent, const wxString& message, const wxString& defaultPath,
                    long style) override;

  private:
    Prompt* m_previous;
    std::vector<Call> m_calls;
    std::deque<int> m_messages;
    std::deque<long> m_numbers;
    std::deque<long> m_passwords;
    std::deque<wxString> m_files, m_folders;
};
