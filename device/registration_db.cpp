// Registration database: schema, version check, record statements and their transaction.
#include "device/registration_db.h"

#include "device/defensive_db.h"
#include "device/point_numbers.h"

#include <wx/wxsqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Records come as often as one a second: a lock held longer than that fails the open or the
// record, and registration goes off, rather than commands piling up behind it (the library's
// default would wait a minute, and the program's end with it).
constexpr int kLockWaitMs = 1000;

wxString QelCreateStatement() {
    wxString sql = "CREATE TABLE IF NOT EXISTS Qel (";
    sql += "Base_id INTEGER PRIMARY KEY AUTOINCREMENT,";
    sql += "Rec_id INTEGER,";
    sql += "Tag CHAR(256),";
    sql += "Date_PC DATETIME,";
    sql += "Date_QEL DATETIME,";
    sql += "Len INTEGER,";
    for (int k = 0; k < 50; ++k) sql += wxString::Format("Val%d REAL", k) + (k < 49 ? "," : ");");
    return sql;
}

}  // namespace

int OpenRegistrationDb(wxSQLite3Database& db, const wxString& path) {
    if (db.IsOpen()) db.Close();
    int nextRecId = 0;
    try {
        OpenDefensive(db, path, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        // Before the first statement: the open itself reads nothing of the file.
        db.SetBusyTimeout(kLockWaitMs);
        db.ExecuteUpdate("begin exclusive transaction");
        db.ExecuteUpdate(
            "CREATE TABLE IF NOT EXISTS Version"
            "(DBVersionMajor INTEGER, DBVersionMinor INTEGER );");
        bool haveVersion = false;
        {
            wxSQLite3ResultSet version = db.ExecuteQuery("SELECT DBVersionMajor FROM Version;");
            if (version.NextRow()) {
                haveVersion = true;
                if (version.GetInt(0) != kRegDbVersionMajor)
                    throw wxSQLite3Exception(-1, "Abort not correct DB version");
            }
        }
        if (haveVersion) {
            wxSQLite3ResultSet last =
                db.ExecuteQuery("SELECT Rec_id FROM Qel ORDER BY Base_id DESC LIMIT 1");
            if (last.NextRow()) nextRecId = last.GetInt(0) + 1;
        } else {
            db.ExecuteUpdate(wxString::Format("INSERT INTO Version VALUES ( %d,%d);",
                                              kRegDbVersionMajor, kRegDbVersionMinor));
            db.ExecuteUpdate(QelCreateStatement());
            db.ExecuteUpdate("CREATE INDEX IF NOT EXISTS QelDateIndex ON Qel(Date_QEL);");
            db.ExecuteUpdate("CREATE INDEX IF NOT EXISTS QelBRIndex ON Qel(Base_id,Rec_id);");
        }
        db.ExecuteUpdate("commit");
    } catch (...) {
        // Closing rolls the open transaction back; the file keeps what it held.
        if (db.IsOpen()) db.Close();
        throw;
    }
    return nextRecId;
}

void WriteRegistrationRecord(wxSQLite3Database& db, const wxArrayString& statements) {
    db.ExecuteUpdate("begin exclusive transaction");
    try {
        for (const wxString& sql : statements) db.ExecuteUpdate(sql);
        db.ExecuteUpdate("commit");
    } catch (...) {
        // Earlier records stay; this one is dropped whole.
        try {
            db.ExecuteUpdate("rollback");
        } catch (...) {
        }
        throw;
    }
}

wxString FormatRegistrationTime(const wxDateTime& t) {
    if (!t.IsValid()) return wxString();
    return t.Format("%Y-%m-%d") + " " + t.Format("%H:%M:%S");
}

namespace {

// Appends v as "%g" prints it in the C locale; NaN as NULL, infinities as numbers SQLite
// reads as infinite (the text "inf" would not be a value).
void AppendValue(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NULL";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "9e999" : "-9e999";
        return;
    }
    out += PointG(v);
}

// ",Val0,Val1,...,Val49" and where the list of the first n columns ends.
struct ColumnList {
    std::string text;
    size_t end[51];
    ColumnList() {
        end[0] = 0;
        for (int k = 0; k < 50; ++k) {
            text += ",Val" + std::to_string(k);
            end[k + 1] = text.size();
        }
    }
};

void AppendQuoted(std::string& out, const wxString& text) {
    out += '\'';
    for (char c : std::string(text.utf8_str())) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
}

}  // namespace

wxString FormatRegistrationValue(double v) {
    std::string text;
    AppendValue(text, v);
    return wxString::FromAscii(text.c_str());
}

wxString MakeRegistrationInsert(int recId, const wxString& tag, const wxString& pcTime,
                                const wxString& deviceTime, const std::vector<double>& values) {
    static const ColumnList kColumns;
    const size_t n = values.size();
    std::string sql;
    sql.reserve(128 + n * 20);
    sql += "INSERT INTO Qel (Rec_id,Tag,Date_PC,Date_QEL,Len";
    if (n <= 50) {
        sql.append(kColumns.text, 0, kColumns.end[n]);
    } else {
        for (size_t k = 0; k < n; ++k) sql += ",Val" + std::to_string(k);
    }
    sql += ") VALUES (";
    sql += std::to_string(recId);
    sql += ", ";
    AppendQuoted(sql, tag);
    sql += ',';
    AppendQuoted(sql, pcTime);
    sql += ',';
    if (deviceTime.empty())
        sql += "NULL";
    else
        AppendQuoted(sql, deviceTime);
    sql += ',';
    sql += std::to_string(n);
    for (size_t k = 0; k < n; ++k) {
        sql += ',';
        AppendValue(sql, values[k]);
    }
    sql += ");";
    return wxString::FromUTF8(sql.data(), sql.size());
}

wxDateTime DeviceClockFromWords(const uint16_t* words) {
    const int sec = words[0], min = words[1], hour = words[2];
    const int day = words[3], month = words[4], year = words[5];
    if (sec > 59 || min > 59 || hour > 23) return wxDateTime();
    if (month < 1 || month > 12 || day < 1) return wxDateTime();
    if (year < 1 || year > 9999) return wxDateTime();
    const auto m = static_cast<wxDateTime::Month>(month - 1);
    if (day > wxDateTime::GetNumberOfDays(m, year)) return wxDateTime();
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), m, year,
                      static_cast<wxDateTime::wxDateTime_t>(hour),
                      static_cast<wxDateTime::wxDateTime_t>(min),
                      static_cast<wxDateTime::wxDateTime_t>(sec), 0);
}

wxString MakeRegistrationDbName(const wxString& serial) {
    wxString safe;
    safe.reserve(serial.length());
    for (wxUniChar c : serial) {
        const wxUint32 u = c.GetValue();
        if (u < 0x20 || u == 0x7f || wxString("/\\:*?\"<>|").Find(c) != wxNOT_FOUND)
            safe += '_';
        else
            safe += c;
    }
    // A run of dots becomes underscores, so no part of the name reads as "..".
    for (size_t i = 0; i + 1 < safe.length(); ++i) {
        if (safe[i] == '.' && safe[i + 1] == '.') {
            size_t j = i;
            while (j < safe.length() && safe[j] == '.') safe[j++] = '_';
            i = j;
        }
    }
    return "qel" + safe + ".db";
}
