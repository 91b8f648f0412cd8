// Open, exclusive transaction, commit; on an exception rollback, close and the error box.
#include "report/report_db.h"

#include <wx/datetime.h>
#include <wx/wxsqlite3.h>

#include "report/report_messages.h"

wxString ReportDbErrorText(int code, const wxString& message) {
    return wxString::Format("%d:", code & 0xFF) + message;
}

wxString ReportSqlTime(const wxDateTime& t) {
    return t.IsValid() ? t.Format("%Y-%m-%d %H:%M:%S") : wxString();
}

bool RunReportDbJob(const wxString& dbPath, const std::function<void(wxSQLite3Database&)>& work,
                    const std::function<void(wxSQLite3Database&)>& before) {
    wxSQLite3Database db;
    try {
        db.Open(dbPath, wxEmptyString, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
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
        try {
            if (db.IsOpen()) {
                if (!db.GetAutoCommit()) db.Rollback();
                db.Close();
            }
        } catch (const wxSQLite3Exception&) {
        }
        ReportMessage(ReportDbErrorText(e.GetErrorCode(), e.GetMessage()), "Message",
                      wxOK | wxCENTRE);
        return false;
    }
}
