// The statistics part of a report run, without a window: the marker tables, then the steps in
// order, each announced to a progress that may abort the run.
#pragma once

#include <map>
#include <vector>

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

// What a run found, for its closing message.
struct ReportRunOutcome {
    bool aborted = false;
    bool markersFailed = false;    // the marker tables failed: no statistic ran
    std::vector<int> failedSteps;  // steps 0-15 whose database work stopped on an error
    int verdicts = 0;              // verdict rows judged over data, 0-9
};

// False when aborted or when the marker tables failed (the statistics would read stale
// flags); the outcome, when given, says which and what the steps found. A verdict whose
// statistic found no rows or stopped on a database error keeps its row's no-data text.
bool RunReportStatistics(ReportContext& context, ReportProgress* progress,
                         ReportRunOutcome* outcome = nullptr);

// The closing message of a run that got past its statistics, from the document writer's
// result (0 written, 1 not): the writer's failure, then failed steps (named), then a period
// without measurements, else the success text.
wxString ReportClosingMessage(const ReportRunOutcome& outcome, int docxResult);

// The closing message of a run whose marker tables failed.
extern const wchar_t* const kReportMarkersFailedText;

// Tag → printed text of all 1103 rows, verdicts included, for the settings over dbPath;
// empty for a period index outside 0-6, a class outside 0-3 or an invalid start or end.
std::map<wxString, wxString> ComputeReportTexts(const wxString& dbPath,
                                                const ReportSettings& settings);
