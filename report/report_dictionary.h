// The report dictionary: fresh rows, the settings tags and the run's options.
#pragma once

#include "report/report_context.h"
#include "report/report_settings.h"
#include "report/report_tags.h"

void BuildReportDictionary(ReportContext& context, const ReportSettings& settings);

// The leading number of a text as C strtol / strtod read it ("." as decimal point); 0 when the
// text does not start with one.
int32_t ParseLeadingInt(const wxString& text);
double ParseLeadingReal(const wxString& text);
