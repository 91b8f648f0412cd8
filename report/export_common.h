// Pieces both XLSX exports share: texts, SQL dates, the date cell of a row, a sheet-full text.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include "report/xlsx_workbook.h"

class wxSQLite3Database;
class wxSQLite3Exception;

namespace qelexport {

extern const wxChar* const kTextDone;
extern const wxChar* const kTextAborted;
extern const wxChar* const kTextFileFailed;
extern const wxChar* const kDateFormat;
constexpr double kDateColumnWidth = 20;

// The ISO date, one blank and the ISO time to the second (the form Date_QEL is stored in).
wxString SqlDate(const wxDateTime& t);

// The Date_QEL text as a date cell, or as a text cell when it reads as no date.
bool AddDateCell(CWorksheet* sheet, const wxString& text, int style);

// "code & 0xFF" ":" message of a database error.
wxString DbErrorText(const wxSQLite3Exception& e);

// "Ошибка создания файла" with the path and the writer's reason.
wxString SaveFailedText(const wxString& path, const wxString& reason);

// Opens read-write without create (an empty key) and begins a deferred transaction.
void OpenForExport(wxSQLite3Database& db, const wxString& path);

}  // namespace qelexport
