// Texts, SQL dates, date cells and error texts of the XLSX exports.
#include "export/export_common.h"

#include <wx/filename.h>
#include <wx/wxsqlite3.h>
// After the wrapper, whose own declarations it would otherwise meet first.
#include <sqlite3.h>

#include "device/db_errors.h"
#include "device/defensive_db.h"
#include "device/readout_job.h"
#include "device/regular_file.h"
#include "export/export_job.h"

namespace qelexport {

const wxChar* const kTextDone = wxS("Экспорт данных успешно завершен!");
const wxChar* const kTextAborted = wxS("Экспорт данных прерван пользователем!");
// Only the head of a message: SaveFailedText appends the path and the reason.
const wxChar* const kTextFileFailed = wxS("Ошибка создания файла");
const wxChar* const kDateFormat = wxS("yyyy.mm.dd hh:mm:ss");

// An invalid date gives an empty string, which AddDateCell then writes as a text cell.
wxString SqlDate(const wxDateTime& t) {
    if (!t.IsValid()) return wxString();
    return t.Format("%Y-%m-%d %H:%M:%S");
}

// Only text of exactly 19 ASCII characters that also parses, such as 2024-01-31 08:05:00, becomes
// a date cell; anything else is kept unchanged as text.
bool AddDateCell(CWorksheet* sheet, const wxString& text, int style) {
    char buf[20];
    XlsxDateTime d;
    bool ok = text.length() == 19;
    for (size_t i = 0; ok && i < 19; ++i) {
        // The first non-ASCII character ends the loop with ok false, so the partly filled buffer
        // is not parsed. It has no terminator; the parser gets the length 19 instead.
        const wxUniChar c = text[i];
        ok = c.IsAscii();
        buf[i] = ok ? static_cast<char>(c.GetValue()) : 0;
    }
    if (ok && ParseSqlDateTime(buf, 19, &d)) return sheet->AddDateRow(d, style);
    return sheet->AddTextRow(text);
}

wxString SaveFailedText(const wxString& path, const wxString& reason) {
    return wxString(kTextFileFailed) + wxS(" ") + path + wxS(": ") + reason;
}

// Runs work inside one transaction. A wxSQLite3Exception from any step becomes false with *error
// set, so error must not be null; other exceptions pass through to the caller.
bool RunExportDbJob(const wxString& path, const std::function<void(wxSQLite3Database&)>& work,
                    wxString* error) {
    wxSQLite3Database db;
    try {
        // SQLite would wait for ever on a FIFO at the database's name or at one of its journals'.
        const wxString refused = DatabaseFilesRefusal(path);
        // Thrown rather than returned, so a refusal takes the same path to *error as a failed
        // open.
        if (!refused.empty()) throw wxSQLite3Exception(SQLITE_CANTOPEN, refused);
        OpenDefensive(db, path, WXSQLITE_OPEN_READWRITE);
        db.Begin();
        work(db);
        // work may close the database itself; then there is nothing left here to commit or close.
        if (db.IsOpen()) {
            db.Commit();
            db.Close();
        }
        return true;
    } catch (const wxSQLite3Exception& e) {
        RollbackAndClose(db);
        *error = DbErrorText(e);
        return false;
    }
}

}  // namespace qelexport

// The result lies in the database's folder: /data/run.db with prefix A and suffix logs.llf gives
// /data/run_Alogs.llf if A passes unchanged. No separator is put between prefix and suffix.
wxString ExportFileName(const wxString& dbPath, const wxString& prefix, const wxString& suffix) {
    const wxFileName fn(dbPath);
    return fn.GetPathWithSep() + fn.GetName() + wxS("_") + SafeFileNamePart(prefix) + suffix;
}

wxString ExportListFileName(const wxString& dbPath, const wxString& prefix) {
    return ExportFileName(dbPath, prefix, wxS("logs.llf"));
}

wxString ExportResultFileName(const wxString& dbPath, const wxString& prefix) {
    return ExportFileName(dbPath, prefix, wxS("result.xlsx"));
}

wxString ExportLogFileName(const wxString& dbPath, const wxString& prefix, int log) {
    // log counts from zero, the file name from one: log 0 ends in log1.xlsx.
    return ExportFileName(dbPath, prefix, wxString::Format("log%d.xlsx", log + 1));
}
