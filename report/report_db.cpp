// Open, exclusive transaction, commit; on an exception rollback, close and the error box.
#include "report/report_db.h"

#include <algorithm>
#include <vector>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/wxsqlite3.h>

#include "device/db_errors.h"
#include "device/defensive_db.h"
#include "device/regular_file.h"
#include "report/report_context.h"
#include "report/report_messages.h"

wxString ReportSqlTime(const wxDateTime& t) {
    return t.IsValid() ? t.Format("%Y-%m-%d %H:%M:%S") : wxString();
}

wxString ReportDbFileProblem(const wxString& dbPath) {
    // SQLite would wait for ever on a FIFO at the database's name or at one of its journals'.
    const wxString refused = DatabaseFilesRefusal(dbPath);
    if (!refused.empty()) return wxS("Ошибка: ") + refused;
    if (!wxFileName::FileExists(dbPath)) return wxS("Ошибка: файл БД не найден");
    if (wxFileName::GetSize(dbPath) == 0) return wxS("Ошибка: файл БД пуст");
    return wxString();
}

bool RunReportDbJob(const wxString& dbPath, const std::function<void(wxSQLite3Database&)>& work,
                    const std::function<void(wxSQLite3Database&)>& before) {
    const wxString problem = ReportDbFileProblem(dbPath);
    if (!problem.empty()) {
        ReportMessage(problem + " - " + dbPath, "Message", wxOK | wxCENTRE);
        return false;
    }
    wxSQLite3Database db;
    try {
        OpenDefensive(db, dbPath, WXSQLITE_OPEN_READWRITE);
        // A statistic reads the same rows once per column; a larger page cache than the
        // default 2 MiB keeps a week of 10-minute rows in memory for its connection.
        db.ExecuteUpdate("PRAGMA cache_size = -16384;");
        if (before) before(db);
        db.Begin(WXSQLITE_TRANSACTION_EXCLUSIVE);
        work(db);
        db.Commit();
        db.Close();
        return true;
    } catch (const wxSQLite3Exception& e) {
        RollbackAndClose(db);
        ReportMessage(DbErrorText(e), "Message", wxOK | wxCENTRE);
        return false;
    }
}

bool RunReportDbJob(ReportContext& c, const std::function<void(wxSQLite3Database&)>& work,
                    const std::function<void(wxSQLite3Database&)>& before) {
    // Copied back in place: m_tags points into m_rows.
    const std::vector<ReportRow> saved = c.m_rows;
    if (RunReportDbJob(c.m_dbFile, work, before)) return true;
    if (saved.size() == c.m_rows.size()) std::copy(saved.begin(), saved.end(), c.m_rows.begin());
    ++c.m_dbErrors;
    return false;
}
