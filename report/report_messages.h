// The message boxes of the headless report code go through ReportMessages: the program
// installs one over Prompt, tests a recording one.
#pragma once

#include <deque>
#include <vector>

#include <wx/defs.h>
#include <wx/string.h>

class ReportMessages {
  public:
    virtual ~ReportMessages() = default;
    // style as for wxMessageBox; returns wxOK, wxYES, wxNO or wxCANCEL.
    virtual int Message(const wxString& text, const wxString& caption, long style) = 0;
};

// The installed one; without one, the text goes to the standard error stream and the answer
// is wxOK (wxNO for a question without OK).
ReportMessages& GetReportMessages();
// Installs messages (nullptr: back to the default) and returns the one replaced.
ReportMessages* SetReportMessages(ReportMessages* messages);
int ReportMessage(const wxString& text, const wxString& caption, long style);

// Records every box; answers as planned, else wxOK / wxNO like the default.
// Constructing one installs it; destroying it puts the previous one back.
class RecordingReportMessages : public ReportMessages {
  public:
    struct Call {
        wxString text, caption;
        long style = 0;
    };
    RecordingReportMessages() : m_previous(SetReportMessages(this)) {}
    ~RecordingReportMessages() override { SetReportMessages(m_previous); }
    RecordingReportMessages(const RecordingReportMessages&) = delete;
    RecordingReportMessages& operator=(const RecordingReportMessages&) = delete;

    void Plan(int answer) { m_plan.push_back(answer); }
    const std::vector<Call>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

    int Message(const wxString& text, const wxString& caption, long style) override {
        m_calls.push_back({text, caption, style});
        if (!m_plan.empty()) {
            const int a = m_plan.front();
            m_plan.pop_front();
            return a;
        }
        return (style & wxOK) ? wxOK : (style & wxYES_NO) ? wxNO : wxCANCEL;
    }

  private:
    ReportMessages* m_previous;
    std::vector<Call> m_calls;
    std::deque<int> m_plan;
};
