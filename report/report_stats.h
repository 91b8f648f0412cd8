// The report statistics over a log database: marker tables, the shared helpers and each
// indicator family. Every statistic opens the database itself (RunReportDbJob) and writes its
// rows into the context's dictionary.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "device/int_pow.h"
#include "report/report_context.h"

class wxSQLite3Database;

// --- marker tables -------------------------------------------------------------------------
bool BuildMarkerTables(ReportContext& context);

// The 10-second stamps of one event (seconds since 1970, -1 out of range), from its end and
// duration; at least one stamp.
void EventStamps(int64_t endSeconds, int64_t durationMs, std::vector<int64_t>& stamps);

// --- helpers -------------------------------------------------------------------------------
void Window95Bounds(int n, int below, int above, int& lo, int& hi);
int DipResidualClass(double depth);
int SwellClass(double ratio);
int InterruptionClass(int64_t durationMs);

// L × (1 + c / 100).
double CorrectedLimit(double limit, int correction);
// The correction of an index (0 when the context has none).
int Correction(const ReportContext& context, int index);

// A row written with a number: state 1 (real) or 2 (integer part), and a format when given.
void SetReportNumber(ReportContext& context, const wxString& tag, double value,
                     const char* format = nullptr, int kind = 1);

// "AND t1.Date_QEL >= 'start' AND t1.Date_QEL < 'end'" of the context's period.
wxString ReportWindow(const ReportContext& context);

// The single value of a query read as text and converted to a decimal integer (COUNT).
long ReportCount(wxSQLite3Database& db, const wxString& sql);

// --- statistics ----------------------------------------------------------------------------
// noData, when given, tells whether the statistic found no rows to judge in the period (false
// after a database error, which the context counts): its verdict is then "no data", not a
// failure.
bool CalcVoltageDeviation(ReportContext& context, int& under, int& over, bool* noData = nullptr);
bool CalcVoltageDeviationAll(ReportContext& context, int& under, int& over, bool* noData = nullptr);
bool CalcVoltageDeviationMaxLoad(ReportContext& context, int& under, int& over,
                                 bool* noData = nullptr);
bool CalcVoltageDeviationMinLoad(ReportContext& context, int& under, int& over,
                                 bool* noData = nullptr);
bool CalcFrequencyDeviation(ReportContext& context, bool* noData = nullptr);
bool CalcUnbalanceK2(ReportContext& context, bool* noData = nullptr);
bool CalcUnbalanceK0(ReportContext& context, bool* noData = nullptr);

// --- harmonic distortion, interharmonics, flicker, events, daily markers -------------------
// Limits by voltage class 0..3 (0.38 kV, 6-25 kV, 35 kV, 110-220 kV); a class outside that
// range is read as class 0.
double ThdLimit95(int voltageClass);
double ThdLimit100(int voltageClass);
// The 95 % limit of harmonic order 2..40 (0 for other orders).
double HarmonicLimit95(int order, int voltageClass);

bool CalcThdPhase(int phase, ReportContext& context, bool* noData = nullptr);
// noData: no phase had rows. kun is not written after a phase's database error.
bool CalcThd(ReportContext& context, bool* noData = nullptr);
// kLn and kLd are not written after a database error.
bool CalcHarmonicsPhase(int phase, ReportContext& context, bool* noData = nullptr);
bool CalcInterharmonicsPhase(int phase, ReportContext& context);
bool CalcInterharmonics(ReportContext& context);
// noData: Pst when all three maxima were NULL, Plt when no block of 12 intervals was used.
bool CalcPst(ReportContext& context, bool* noData = nullptr);
bool CalcPlt(ReportContext& context, bool* noData = nullptr);
bool CountDips(ReportContext& context);
bool CountSwells(ReportContext& context);
bool CountInterruptions(ReportContext& context);
// The duration class of a dip or swell: (10, 200] ... (20000, 60000] ms as 0..5, else -1.
int EventDurationClass(int64_t durationMs);
bool CalcDailyMarkers(ReportContext& context);
