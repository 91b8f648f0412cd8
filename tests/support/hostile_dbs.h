// Databases made to attack the program that opens them: SQL in their schema that would hand a
// function pointer of the file's choosing to the full-text module, attach another file, or load
// a library. Each holds such SQL twice: in objects of another program's schema (a table with a
// CHECK, a trigger, a view), and in a view named QelParams and a log table that the readers of
// log databases (viewer, exports) open first.
#pragma once

#include <sqlite3.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qeltest {

struct HostileDb {
    const char* name;
    // The SQL that makes the file; {dir} stands for the folder of the database.
    std::vector<std::string> sql;
    // Made by sqlite_master edited in place: SQL no CREATE statement would take.
    std::string rawTrigger;
};

inline void PrintTo(const HostileDb& c, std::ostream* os) { *os << c.name; }

// The file another program would find in the folder after a hostile database did its work.
inline std::string HostileTrace(const std::string& dir) { return dir + "/grabbed.db"; }

namespace hostile_detail {

inline std::string Expand(std::string sql, const std::string& dir) {
    for (size_t at; (at = sql.find("{dir}")) != std::string::npos;) sql.replace(at, 5, dir);
    return sql;
}

inline void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) throw std::runtime_error(why + " in " + sql);
}

// The full-text tokenizer "simple" replaced by the address 0x4141414141414141 once a row is
// written or read: any later use of an FTS4 table with that tokenizer jumps there.
constexpr const char* kHijack = "fts3_tokenizer('simple', x'4141414141414141')";

}  // namespace hostile_detail

inline const std::vector<HostileDb>& HostileDbs() {
    using hostile_detail::kHijack;
    const std::string logTable =
        "CREATE VIRTUAL TABLE QelLog0 USING fts4(Rec_id, Tag, Date_QEL, Len, Typ, Val0, "
        "tokenize=simple);"
        "INSERT INTO QelLog0 VALUES (1, 'URMS', '2024-03-06 00:10:00', 1, 1, 230);";
    const std::string params =
        "CREATE VIEW QelParams AS SELECT 1 AS Param_id, 'QEL' AS Name, %s AS Serial, 220 AS Udin;";
    auto paramsCalling = [&](const std::string& call) {
        std::string v = params;
        v.replace(v.find("%s"), 2, call);
        return v;
    };
    static const std::vector<HostileDb> cases = {
        {"fts3_tokenizer in a CHECK before an FTS4 table",
         {// The FTS4 tables first: the making connection uses them before its own row hijacks.
          "CREATE VIRTUAL TABLE Notes USING fts4(body, tokenize=simple);"
          "INSERT INTO Notes VALUES ('phase loss at noon');",
          logTable, paramsCalling(std::string("hex(") + kHijack + ")"),
          std::string("CREATE TABLE Other (id INTEGER PRIMARY KEY, note TEXT CHECK (length(") +
              kHijack + ") > 0));",
          "INSERT INTO Other (note) VALUES ('a');"},
         ""},
        {"ATTACH in a trigger",
         {"CREATE TABLE Other (id INTEGER PRIMARY KEY, note TEXT);"
          "INSERT INTO Other (note) VALUES ('a');",
          logTable, paramsCalling("'1234'")},
         "CREATE TRIGGER Grab AFTER INSERT ON Other BEGIN ATTACH DATABASE '{dir}/grabbed.db' AS "
         "grabbed; END"},
        {"load_extension in a trigger",
         {"CREATE TABLE Other (id INTEGER PRIMARY KEY, note TEXT);"
          "INSERT INTO Other (note) VALUES ('a');"
          "CREATE TRIGGER Load AFTER INSERT ON Other BEGIN SELECT load_extension('{dir}/evil'); "
          "END;",
          logTable, paramsCalling("load_extension('{dir}/evil')")},
         ""},
        {"load_extension in a view",
         {"CREATE TABLE Other (id INTEGER PRIMARY KEY, note TEXT);"
          "INSERT INTO Other (note) VALUES ('a');"
          "CREATE VIEW Loaded AS SELECT note, load_extension('{dir}/evil') AS x FROM Other;",
          logTable, paramsCalling("load_extension('{dir}/evil')")},
         ""},
    };
    return cases;
}

// A fresh hostile database at path (its folder must exist).
inline void WriteHostileDb(const HostileDb& c, const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("open " + path);
    }
    try {
        for (const std::string& sql : c.sql)
            hostile_detail::Exec(db, hostile_detail::Expand(sql, dir));
        if (!c.rawTrigger.empty()) {
            hostile_detail::Exec(db,
                                 "CREATE TRIGGER Grab AFTER INSERT ON Other BEGIN SELECT 1; END;"
                                 "PRAGMA writable_schema = ON;");
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ? WHERE name = 'Grab';", -1, &st,
                               nullptr);
            const std::string raw = hostile_detail::Expand(c.rawTrigger, dir);
            sqlite3_bind_text(st, 1, raw.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) throw std::runtime_error("edit the schema of " + path);
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

}  // namespace qeltest
