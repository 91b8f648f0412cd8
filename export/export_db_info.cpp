// The database reading of the export settings dialogs.
#include "export/export_db_info.h"

#include <algorithm>
#include <cstdint>

#include <wx/wxsqlite3.h>

#include "device/register_table.h"
#include "export/export_common.h"
#include "export/xlsx_workbook.h"

// Collects what the export dialogs show about a database: time span, parameter tags and record
// counts. ReadLogDbInfo and ReadRegDbBounds run their queries inside RunExportDbJob and write
// straight into the caller's ExportSettings, so a database error can leave records partly filled
// and is told by the return value 1. Stored dates pass through ReadSqlDateTime, and an unreadable
// one stays invalid until FormatExportTime shows it as a placeholder.
wxString FormatExportTime(const wxDateTime& t) {
    return t.IsValid() ? t.Format("%d-%m-%Y %H:%M:%S") : wxString(wxS("##-##-## ##:##:##"));
}

wxString ExportPeriodText(const wxDateTime& from, const wxDateTime& to) {
    return FormatExportTime(from) + wxS("\n до ") + FormatExportTime(to);
}

wxDateTime ReadSqlDateTime(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    XlsxDateTime d;
    if (!ParseSqlDateTime(utf8.data(), utf8.length(), &d)) return wxInvalidDateTime;
    // wxDateTime counts months from 0, so a stored month 3 is passed as 2, which is March.
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d.day),
                      static_cast<wxDateTime::Month>(d.month - 1), d.year,
                      static_cast<wxDateTime::wxDateTime_t>(d.hour),
                      static_cast<wxDateTime::wxDateTime_t>(d.minute),
                      static_cast<wxDateTime::wxDateTime_t>(d.second));
}

namespace {

// Span, tags of the newest record and record count of QelLog<n> into s, named after prefix.
void ReadLogTableInfo(wxSQLite3Database& db, int n, const wxString& prefix, ExportSettings& s) {
    // Holds only the serial here; ExportLogs builds the real file names from it and dbPath.
    s.xlsxName = prefix;
    s.include = true;
    s.postProcess = false;
    s.recordCount = 0;
    const wxDateTime now = wxDateTime::Now();
    // An empty table keeps this one moment in all four dates.
    s.dataFrom = s.dataTo = s.exportFrom = s.exportTo = now;
    s.tags.clear(), s.sizes.clear(), s.types.clear(), s.selected.clear();
    // -1 means that no record was found and skips the tag query below.
    wxLongLong newest = -1;
    {
        wxSQLite3ResultSet rs = db.ExecuteQuery(
            wxString::Format("SELECT Date_QEL FROM QelLog%d ORDER BY Date_QEL ASC LIMIT 1", n));
        if (rs.NextRow()) s.dataFrom = s.exportFrom = ReadSqlDateTime(rs.GetAsString(0));
    }
    {
        // Newest goes by Date_QEL, not by the highest Rec_id.
        wxSQLite3ResultSet rs = db.ExecuteQuery(wxString::Format(
            "SELECT Rec_id,Date_QEL FROM QelLog%d ORDER BY Date_QEL DESC LIMIT 1", n));
        if (rs.NextRow()) {
            s.dataTo = s.exportTo = ReadSqlDateTime(rs.GetAsString(1));
            newest = rs.GetInt64(0, 0);
        }
    }
    // A tag found only in older records is not offered. The four vectors grow together, so index i
    // describes one parameter in each.
    if (newest != -1) {
        wxSQLite3ResultSet rs =
            db.ExecuteQuery(wxString::Format("SELECT Tag,Len,Typ FROM QelLog%d WHERE Rec_id=", n) +
                            newest.ToString() + wxS(";"));
        while (rs.NextRow()) {
            s.tags.push_back(rs.GetAsString(0));
            // Len sizes the rows written later: bounded to the columns a table has.
            s.sizes.push_back(qelexport::ValueCount(rs.GetInt64(1, 0).GetValue()));
            s.types.push_back(rs.GetInt(2, 0));
            s.selected.push_back(1);
        }
    }
    {
        wxSQLite3ResultSet rs =
            db.ExecuteQuery(wxString::Format("SELECT COUNT(*) FROM QelLog%d", n));
        // Each record has one row per tag, so 1200 rows with 6 tags make 200 records. Without tags
        // the count stays 0, which avoids a division by zero and makes ExportLogs skip the log.
        if (rs.NextRow() && !s.tags.empty())
            s.recordCount = static_cast<int32_t>(std::min<wxLongLong_t>(
                INT32_MAX, rs.GetInt64(0).GetValue() / static_cast<wxLongLong_t>(s.tags.size())));
    }
}

// The span and record count of table Qel into job.
void ReadRegDbSpan(wxSQLite3Database& db, ExportSettings* job) {
    job->include = true;
    job->recordCount = 0;
    const wxDateTime now = wxDateTime::Now();
    job->dataFrom = job->dataTo = job->exportFrom = job->exportTo = now;
    // ReadRegDbBounds appends to these lists afterwards; without the clearing a second read would
    // list each parameter twice.
    job->descriptions.clear(), job->tags.clear(), job->sizes.clear(), job->types.clear();
    job->selected.clear();
    {
        wxSQLite3ResultSet rs =
            db.ExecuteQuery("SELECT Date_QEL FROM Qel ORDER BY Date_QEL ASC LIMIT 1");
        if (rs.NextRow()) job->dataFrom = job->exportFrom = ReadSqlDateTime(rs.GetAsString(0));
    }
    {
        wxSQLite3ResultSet rs =
            db.ExecuteQuery("SELECT Date_QEL FROM Qel ORDER BY Date_QEL DESC LIMIT 1");
        if (rs.NextRow()) job->dataTo = job->exportTo = ReadSqlDateTime(rs.GetAsString(0));
    }
    {
        wxSQLite3ResultSet rs = db.ExecuteQuery(
            "SELECT Rec_id,COUNT(Base_id) FROM Qel GROUP BY Rec_id ORDER BY Rec_id DESC LIMIT "
            "1");
        // Takes ids as counted from 0: a highest Rec_id of 41 gives 42, gaps included.
        if (rs.NextRow()) job->recordCount = rs.GetInt(0) + 1;
    }
}

}  // namespace

int ReadLogDbInfo(ExportSettings* eight, wxString* error) {
    // All eight logs come from the database of the first record; the other dbPath fields are not
    // read.
    const bool ok = qelexport::RunExportDbJob(
        eight[0].dbPath,
        [eight](wxSQLite3Database& db) {
            // Stays in use when QelParams has no row; a missing table is a database error instead.
            wxString prefix = wxS("noprefix_");
            {
                wxSQLite3ResultSet rs = db.ExecuteQuery("SELECT Serial FROM QelParams");
                if (rs.NextRow()) prefix = rs.GetAsString(0);
            }
            for (int n = 0; n < kExportLogs; ++n) ReadLogTableInfo(db, n, prefix, eight[n]);
        },
        error);
    return ok ? 0 : 1;
}

int ReadRegDbBounds(ExportSettings* job, wxString* error) {
    if (!qelexport::RunExportDbJob(
            job->dbPath, [job](wxSQLite3Database& db) { ReadRegDbSpan(db, job); }, error))
        return 1;
    // Needs no database, so it runs after the job has closed it, and only on success.
    for (const RegisterInfo& r : RegisterTable::m_grouped) {
        if (r.service != 0) continue;
        job->descriptions.push_back(r.desc);
        job->tags.push_back(r.tag);
        job->sizes.push_back(r.size);
        job->types.push_back(r.type);
        job->selected.push_back(0);
    }
    return 0;
}
