// ReadDbRange over wxSQLite3: a missing row is raised as the layer's own exception, code -1.
#include "report/read_db_range.h"

#include <wx/wxsqlite3.h>

#include "device/db_errors.h"
#include "device/defensive_db.h"
#include "report/report_db.h"
#include "report/report_messages.h"

namespace {

// The first row's column 0 as a date-time; no row (or no readable time) raises missing.
wxDateTime FirstTime(wxSQLite3Database& db, const char* sql, const wxString& missing) {
    wxSQLite3ResultSet rs = db.ExecuteQuery(sql);
    wxDateTime t;
    const bool row = rs.NextRow();
    if (row) {
        const wxString text = rs.GetAsString(0);
        wxString::const_iterator end;
        if (!t.ParseFormat(text, "%Y-%m-%d %H:%M:%S", &end)) t = wxDateTime();
    }
    rs.Finalize();
    if (!row || !t.IsValid()) throw wxSQLite3Exception(-1, missing);
    return t;
}

}  // namespace

bool ReadDbRange(const wxString& dbPath, wxDateTime* first, wxDateTime* last, int* nominal) {
    *first = wxDateTime::Now();
    *last = *first;
    wxSQLite3Database db;
    try {
        // An empty file would open as a new database; a missing one is said as plainly.
        const wxString problem = ReportDbFileProblem(dbPath);
        if (!problem.empty()) throw wxSQLite3Exception(-1, problem);
        OpenDefensive(db, dbPath, WXSQLITE_OPEN_READWRITE);
        db.Begin();
        try {
            *first = FirstTime(db, "SELECT Date_QEL FROM QelLog3 ORDER BY Date_QEL ASC LIMIT 1;",
                               wxS("Ошибка: в БД нет данных о начальной дате"));
            *last = FirstTime(db, "SELECT Date_QEL FROM QelLog3 ORDER BY Date_QEL DESC LIMIT 1;",
                              wxS("Ошибка: в БД нет данных о конечной дате"));
            wxSQLite3ResultSet rs = db.ExecuteQuery("SELECT Name, Serial, Udin FROM QelParams;");
            const bool row = rs.NextRow();
            if (row) *nominal = rs.GetInt(2);
            rs.Finalize();
            if (!row)
                throw wxSQLite3Exception(-1,
                                         wxS("Ошибка: в БД нет данных о номинальном напряжении"));
        } catch (const wxSQLite3Exception&) {
            // A missing row still ends the transaction and closes the file.
            if (!db.GetAutoCommit()) db.Commit();
            throw;
        }
        db.Commit();
        db.Close();
        return true;
    } catch (const wxSQLite3Exception& e) {
        RollbackAndClose(db);
        ReportMessage(e.GetMessage(), "Message", wxOK | wxCENTRE);
        return false;
    }
}

void ProposeReportPeriod(const wxDateTime& first, const wxDateTime& last, wxDateTime* start,
                         int* days) {
    wxDateTime day = first.GetDateOnly();
    if (day < first) day += wxDateSpan::Day();
    *days = 0;
    while (*days < 7 && PeriodCoveredByData(day, day + wxDateSpan::Days(*days + 1), first, last))
        ++*days;
    *start = *days > 0 ? day : first.GetDateOnly();
}

bool PeriodCoveredByData(const wxDateTime& start, const wxDateTime& end, const wxDateTime& first,
                         const wxDateTime& last) {
    return start >= first && end <= last + wxTimeSpan::Minutes(kRecordSpanMinutes);
}
