// Fixture databases of both kinds, made with the create texts of the read-out and the
// registration code, and a progress sink that records what an export reports.
#pragma once

#include <string>
#include <vector>

#include <wx/wxsqlite3.h>

#include "device/log_database.h"
#include "device/registration_db.h"
#include "export/export_job.h"

namespace qeltest {

class FixtureDb {
  public:
    explicit FixtureDb(const std::string& path) {
        try {
            m_db.Open(wxString::FromUTF8(path.c_str()));
        } catch (const wxSQLite3Exception& e) {
            m_error = e.GetMessage().ToStdString();
        }
    }
    FixtureDb(const FixtureDb&) = delete;
    FixtureDb& operator=(const FixtureDb&) = delete;

    // Runs the statements; false (and the message in Error) when one fails.
    bool Exec(const std::string& sql) {
        try {
            m_db.ExecuteUpdate(wxString::FromUTF8(sql.c_str()));
            return true;
        } catch (const wxSQLite3Exception& e) {
            m_error = e.GetMessage().ToStdString();
            return false;
        }
    }
    const std::string& Error() const { return m_error; }

    // A row of QelLog<log>; vals are SQL literals (NULL, 12, 1.5, '3900000000').
    bool LogRow(int log, int recId, const std::string& tag, const std::string& date, int typ,
                const std::vector<std::string>& vals) {
        std::string cols, values;
        for (size_t i = 0; i < vals.size(); ++i) {
            cols += ",Val" + std::to_string(i);
            values += "," + vals[i];
        }
        return Exec("INSERT INTO QelLog" + std::to_string(log) + " (Rec_id,Tag,Date_QEL,Len,Typ" +
                    cols + ") VALUES (" + std::to_string(recId) + ",'" + tag + "','" + date + "'," +
                    std::to_string(vals.size()) + "," + std::to_string(typ) + values + ");");
    }

    bool RegRow(int recId, const std::string& tag, const std::string& date,
                const std::vector<std::string>& vals) {
        std::string cols, values;
        for (size_t i = 0; i < vals.size(); ++i) {
            cols += ",Val" + std::to_string(i);
            values += "," + vals[i];
        }
        return Exec("INSERT INTO Qel (Rec_id,Tag,Date_PC,Date_QEL,Len" + cols + ") VALUES (" +
                    std::to_string(recId) + ",'" + tag + "','" + date + "','" + date + "'," +
                    std::to_string(vals.size()) + values + ");");
    }

    wxSQLite3Database& Db() { return m_db; }

  private:
    wxSQLite3Database m_db;
    std::string m_error;
};

// An empty log database as a read-out makes it: QelLog0..7 with their indexes, QelParams.
inline bool MakeLogDb(const std::string& path) {
    FixtureDb db(path);
    for (int n = 0; n < 8; ++n)
        if (!db.Exec(LogTableCreateSql(n).ToStdString()) ||
            !db.Exec("CREATE INDEX IF NOT EXISTS QelDateIndex" + std::to_string(n) + " ON QelLog" +
                     std::to_string(n) + "(Date_QEL);"))
            return false;
    return db.Exec(
        "CREATE TABLE QelParams (Param_id INTEGER PRIMARY KEY AUTOINCREMENT, Name CHAR(256), "
        "Serial CHAR(256), Udin INTEGER);");
}

// An empty registration database as the registration code makes it.
inline bool MakeRegDb(const std::string& path) {
    try {
        wxSQLite3Database db;
        OpenRegistrationDb(db, wxString::FromUTF8(path.c_str()));
        db.Close();
        return true;
    } catch (const wxSQLite3Exception&) {
        return false;
    }
}

// Records statuses and gauges; the stopAt-th stop check (1 = the first) and every later one
// answers true.
class RecordingProgress : public ExportProgress {
  public:
    explicit RecordingProgress(int stopAt = 0) : m_stopAt(stopAt) {}
    void Status(const wxString& text) override { statuses.push_back(text); }
    void Gauge(int percent) override { gauges.push_back(percent); }
    bool StopRequested() override { return ++checks >= m_stopAt && m_stopAt > 0; }

    std::vector<wxString> statuses;
    std::vector<int> gauges;
    int checks = 0;

  private:
    int m_stopAt;
};

inline wxDateTime At(const char* text) {
    wxDateTime t;
    t.ParseFormat(text, "%Y-%m-%d %H:%M:%S");
    return t;
}

}  // namespace qeltest
