// The two XLSX exports without their dialog: the device-log export (eight log tables into
// one workbook each and a list file) and the registration-database export (one workbook).
#pragma once

#include <wx/string.h>

#include "export/export_settings.h"

// Result codes of an export.
enum : int { kExportOk = 0, kExportFailed = 1, kExportNoCompletion = 3 };

// Where an export reports (the dialog's worker, or a test).
class ExportProgress {
  public:
    virtual ~ExportProgress() = default;
    virtual void Status(const wxString& text) = 0;
    virtual void Gauge(int percent) = 0;
    // True once the export is to stop.
    virtual bool StopRequested() = 0;
};

// The names of a device-log export: folder and name of dbPath + "_" + prefix + suffix, with
// the prefix made safe for a file name.
wxString ExportFileName(const wxString& dbPath, const wxString& prefix, const wxString& suffix);
wxString ExportListFileName(const wxString& dbPath, const wxString& prefix);    // …logs.llf
wxString ExportResultFileName(const wxString& dbPath, const wxString& prefix);  // …result.xlsx
wxString ExportLogFileName(const wxString& dbPath, const wxString& prefix,
                           int log);  // …log<n+1>.xlsx

// logs: the eight records. Returns kExportOk, kExportFailed or kExportNoCompletion (aborted,
// or the list file could not be created); *resultText gets the final message.
int ExportLogs(const ExportSettings* logs, ExportProgress& progress, wxString* resultText);
// The registration database of job into the workbook job.xlsxName; results as above.
int ExportRegDb(const ExportSettings& job, ExportProgress& progress, wxString* resultText);
