// The report's message boxes as Prompt boxes owned by a window (the main window).
#pragma once

#include "report/report_messages.h"

class wxWindow;

class PromptReportMessages : public ReportMessages {
  public:
    explicit PromptReportMessages(wxWindow* owner) : m_owner(owner) {}
    int Message(const wxString& text, const wxString& caption, long style) override;

  private:
    wxWindow* m_owner;
};

// Installs PromptReportMessages for its lifetime.
class ScopedPromptReportMessages {
  public:
    explicit ScopedPromptReportMessages(wxWindow* owner)
        : m_messages(owner), m_previous(SetReportMessages(&m_messages)) {}
    ~ScopedPromptReportMessages() { SetReportMessages(m_previous); }
    ScopedPromptReportMessages(const ScopedPromptReportMessages&) = delete;
    ScopedPromptReportMessages& operator=(const ScopedPromptReportMessages&) = delete;

  private:
    PromptReportMessages m_messages;
    ReportMessages* m_previous;
};
