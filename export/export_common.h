// Pieces both XLSX exports share: texts, SQL dates, the date cell of a row, a sheet-full text,
// the database job.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/datetime.h>
#include <wx/string.h>

#include "export/xlsx_workbook.h"

class wxSQLite3Database;

namespace qelexport {

extern const wxChar* const kTextDone;
extern const wxChar* const kTextAborted;
extern const wxChar* const kTextFileFailed;
extern const wxChar* const kDateFormat;
constexpr double kDateColumnWidth = 20;
// Value columns Val0..Val49 of a log or registration table.
constexpr int kValueColumns = 50;

// A parameter's value count as the export can write it: 0..kValueColumns, whatever a database
// or a settings record says.
inline int ValueCount(int64_t len) {
    return len < 0 ? 0 : len > kValueColumns ? kValueColumns : static_cast<int>(len);
}

// The ISO date, one blank and the ISO time to the second (the form Date_QEL is stored in).
wxString SqlDate(const wxDateTime& t);

// The Date_QEL text as a date cell, or as a text cell when it reads as no date.
bool AddDateCell(CWorksheet* sheet, const wxString& text, int style);

// "Ошибка создания файла" with the path and the writer's reason.
wxString SaveFailedText(const wxString& path, const wxString& reason);

// Opens read-write without create (an empty key), runs work inside a deferred transaction,
// commits and closes: true. On a database error rolls back and closes: false, *error = "code &
// 0xFF" ":" message.
bool RunExportDbJob(const wxString& path, const std::function<void(wxSQLite3Database&)>& work,
                    wxString* error);

}  // namespace qelexport
