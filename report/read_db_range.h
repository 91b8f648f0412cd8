// The period and the nominal voltage a log database holds, for the report's file page.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

// First and last QelLog3 record and QelParams' Udin; false after a database error, whose text
// went to a "Message" box. Both times start as now.
bool ReadDbRange(const wxString& dbPath, wxDateTime* first, wxDateTime* last, int* nominal);

// The longest run of whole days (00:00 to 00:00, local time) that records from first to last
// cover, at most seven: its first day in *start and its length in *days. A record stands for
// the interval up to the next one, so the last one covers up to kRecordSpanMinutes after it.
// With no whole day covered, *start is first's day and *days 0.
constexpr int kRecordSpanMinutes = 10;
void ProposeReportPeriod(const wxDateTime& first, const wxDateTime& last, wxDateTime* start,
                         int* days);

// True when records from first to last cover the period from start to end.
bool PeriodCoveredByData(const wxDateTime& start, const wxDateTime& end, const wxDateTime& first,
                         const wxDateTime& last);
