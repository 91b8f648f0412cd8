// Log databases for the report tests: the tables of a read-out, with the rows written as the
// read-out writes them (markers and events as raw integers, Len 1 markers so Val1 starts NULL).
#pragma once

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qeltest {

class LogDbBuilder {
  public:
    // A fresh database at path (an older file is removed) with the given QelLog tables and
    // QelParams.
    explicit LogDbBuilder(const std::string& path,
                          const std::vector<int>& logs = {0, 1, 2, 3, 4, 5, 6, 7}) {
        std::remove(path.c_str());
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("open");
        for (int n : logs) {
            Exec("DROP TABLE IF EXISTS QelLog" + std::to_string(n) + ";");
            std::string sql = "CREATE TABLE IF NOT EXISTS QelLog" + std::to_string(n) +
                              " ( Base_id INTEGER PRIMARY KEY AUTOINCREMENT, Rec_id INTEGER, "
                              "Tag CHAR(256), Date_QEL DATETIME, Len INTEGER, Typ INTEGER,";
            for (int k = 0; k < 50; ++k)
                sql += "Val" + std::to_string(k) + " NUMERIC" + (k < 49 ? "," : ");");
            Exec(sql);
            Exec("CREATE INDEX IF NOT EXISTS QelDateIndex" + std::to_string(n) + " ON QelLog" +
                 std::to_string(n) + "(Date_QEL);");
        }
        Exec("DROP TABLE IF EXISTS QelParams;");
        Exec(
            "CREATE TABLE QelParams (Param_id INTEGER PRIMARY KEY AUTOINCREMENT, Name "
            "CHAR(256), Serial CHAR(256), Udin INTEGER);");
        Exec("INSERT INTO QelParams (Name,Serial,Udin) VALUES ('QEL-500','000001',220);");
        Exec("BEGIN;");
    }
    ~LogDbBuilder() { Close(); }
    LogDbBuilder(const LogDbBuilder&) = delete;
    LogDbBuilder& operator=(const LogDbBuilder&) = delete;

    // Commits what was added and closes the database.
    void Close() {
        if (!m_db) return;
        Exec("COMMIT;");
        sqlite3_close(m_db);
        m_db = nullptr;
    }

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string e = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(e + " in " + sql);
        }
    }

    // A physical-value row (Typ 1, five decimals); nullopt members are NULL.
    void Values(int log, int recId, const std::string& tag, const std::string& date,
                const std::vector<std::optional<double>>& v) {
        std::string cols, vals;
        for (size_t k = 0; k < v.size(); ++k) {
            cols += ",Val" + std::to_string(k);
            if (v[k]) {
                // SQL takes a point whatever the test's locale (to_chars ignores it).
                char b[400];
                const auto r = std::to_chars(b, b + sizeof b, *v[k], std::chars_format::fixed, 5);
                vals += "," + std::string(b, r.ptr);
            } else {
                vals += ",NULL";
            }
        }
        Insert(log, recId, tag, date, v.size(), 1, cols, vals);
    }

    // A raw-value row (Typ 0, integers).
    void Raw(int log, int recId, const std::string& tag, const std::string& date,
             const std::vector<int64_t>& v) {
        std::string cols, vals;
        for (size_t k = 0; k < v.size(); ++k) {
            cols += ",Val" + std::to_string(k);
            vals += "," + std::to_string(v[k]);
        }
        Insert(log, recId, tag, date, v.size(), 0, cols, vals);
    }

    // MARKER_10M (log 0) and MARKER_10S (log 3): Len 1, Val1 NULL until a report run sets it.
    void Marker10M(int recId, const std::string& date, int64_t marker = 0) {
        Raw(0, recId, "MARKER_10M", date, {marker});
    }
    void Marker10S(int recId, const std::string& date, int64_t marker = 0) {
        Raw(3, recId, "MARKER_10S", date, {marker});
    }

    // EVT_DATA (log 7): kind, flag, duration high and low word, magnitude, phase.
    void Event(int recId, const std::string& date, int kind, int64_t durationMs, int64_t magnitude,
               int64_t flag = 0) {
        Raw(7, recId, "EVT_DATA", date,
            {kind, flag, durationMs / 65536, durationMs % 65536, magnitude, 0});
    }

    sqlite3* Handle() { return m_db; }

  private:
    void Insert(int log, int recId, const std::string& tag, const std::string& date, size_t len,
                int typ, const std::string& cols, const std::string& vals) {
        Exec("INSERT INTO QelLog" + std::to_string(log) + " (Rec_id,Tag,Date_QEL,Len,Typ" + cols +
             ") VALUES (" + std::to_string(recId) + ",'" + tag + "','" + date + "'," +
             std::to_string(len) + "," + std::to_string(typ) + vals + ");");
    }

    sqlite3* m_db = nullptr;
};

// "YYYY-MM-DD HH:MM:SS" of a local broken-down time, for fixture rows.
inline std::string SqlTime(int y, int mo, int d, int h, int mi, int s) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return b;
}

}  // namespace qeltest
