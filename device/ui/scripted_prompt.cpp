// Scripted prompt for tests: records the boxes and answers from plans.
#include "device/ui/scripted_prompt.h"

#include <wx/defs.h>

// Answers the program's boxes from a plan, so that no window opens. Construction installs the
// object and remembers the prompt it replaced; destruction puts that one back, so nested objects
// must end in reverse order. Each box method first records its arguments in m_calls, then takes
// the oldest planned answer of its own kind, or a fixed fallback when none is left.
ScriptedPrompt::ScriptedPrompt() : m_previous(SetPrompt(this)) {}

ScriptedPrompt::~ScriptedPrompt() { SetPrompt(m_previous); }

size_t ScriptedPrompt::Count(Kind kind) const {
    size_t n = 0;
    for (const Call& c : m_calls)
        if (c.kind == kind) ++n;
    return n;
}

int ScriptedPrompt::Message(const wxString& text, const wxString& caption, long style,
                            wxWindow* parent) {
    Call c;
    c.kind = Kind::Message;
    c.text = text;
    c.caption = caption;
    c.style = style;
    c.parent = parent;
    m_calls.push_back(c);
    // A planned answer is returned as it is, without a check that the style has such a button.
    if (!m_messages.empty()) {
        int a = m_messages.front();
        m_messages.pop_front();
        return a;
    }
    // The default flags play no part here: a plain wxYES_NO gives wxNO, where DefaultMessageAnswer
    // gives wxYES.
    if (style & wxOK) return wxOK;
    if (style & wxYES_NO) return wxNO;
    return wxCANCEL;
}

long ScriptedPrompt::Number(const wxString& message, const wxString& prompt,
                            const wxString& caption, long value, long min, long max,
                            wxWindow* parent) {
    Call c;
    c.kind = Kind::Number;
    c.text = message;
    c.prompt = prompt;
    c.caption = caption;
    c.value = value;
    c.min = min;
    c.max = max;
    c.parent = parent;
    m_calls.push_back(c);
    // The range is only recorded; a planned number outside min and max is returned unchanged.
    if (m_numbers.empty()) return -1;
    long a = m_numbers.front();
    m_numbers.pop_front();
    return a;
}

long ScriptedPrompt::Password(const wxString& message, const wxString& caption, wxWindow* parent) {
    Call c;
    c.kind = Kind::Password;
    c.text = message;
    c.caption = caption;
    // The caller passes no prompt or range for a password, so the fixed ones of that entry are
    // recorded.
    c.prompt = wxS("Введите пароль");
    c.min = 0;
    c.max = 9999;
    c.parent = parent;
    m_calls.push_back(c);
    if (m_passwords.empty()) return -1;
    long a = m_passwords.front();
    m_passwords.pop_front();
    return a;
}

wxString ScriptedPrompt::File(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                              const wxString& defaultFile, const wxString& wildcard, long style,
                              const wxString& name) {
    Call c;
    c.kind = Kind::File;
    c.text = message;
    c.parent = parent;
    c.defaultDir = defaultDir;
    c.defaultFile = defaultFile;
    c.wildcard = wildcard;
    c.style = style;
    c.name = name;
    m_calls.push_back(c);
    // A planned empty path looks like a cancelled choice to the caller.
    if (m_files.empty()) return wxString();
    wxString a = m_files.front();
    m_files.pop_front();
    return a;
}

wxString ScriptedPrompt::Folder(wxWindow* parent, const wxString& message,
                                const wxString& defaultPath, long style) {
    Call c;
    c.kind = Kind::Folder;
    c.text = message;
    c.parent = parent;
    c.defaultDir = defaultPath;
    // Recorded as passed: an omitted style shows up as 0, not as the toolkit's default style.
    c.style = style;
    m_calls.push_back(c);
    if (m_folders.empty()) return wxString();
    wxString a = m_folders.front();
    m_folders.pop_front();
    return a;
}
