// MyFrame::WriteDocxReport: the report document from the templates in the program's "REP".
#include "app/main_frame.h"
#include "report/docx_writer.h"
#include "report/ui/prompt_report_messages.h"

#include <wx/filename.h>

int MyFrame::WriteDocxReport(ReportContext& context) {
    ScopedPromptReportMessages boxes(this);
    return WriteDocxReportFile(context, m_programDir + wxFileName::GetPathSeparator() + "REP");
}
