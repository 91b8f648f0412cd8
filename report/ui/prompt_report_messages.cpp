// Report boxes through the Prompt seam.
#include "report/ui/prompt_report_messages.h"

#include "app/prompt.h"

int PromptReportMessages::Message(const wxString& text, const wxString& caption, long style) {
    return ShowMessage(text, caption, style, m_owner);
}
