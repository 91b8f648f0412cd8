// The statistics part of a report run, without a window: the marker tables, then the steps in
// order, each announced to a progress that may abort the run.
#pragma once

#include <map>

#include <wx/string.h>

#include "report/report_context.h"
#include "report/report_settings.h"

class ReportProgress {
  public:
    virtual ~ReportProgress() = default;
    // False once the user confirmed an abort: this step and the later ones do not run.
    virtual bool Step(int step, const wxString& text) = 0;
};

// The progress texts of steps 0..15.
extern const wchar_t* const kReportStepTexts[16];

// False when aborted.
bool RunReportStatistics(ReportContext& context, ReportProgress* progress);

// Tag → printed text of all 1103 rows, verdicts included, for the settings over dbPath;
// empty for a period index outside 0-6, a class outside 0-3 or an invalid start or end.
std::map<wxString, wxString> ComputeReportTexts(const wxString& dbPath,
                                                const ReportSettings& settings);
