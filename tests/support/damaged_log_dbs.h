// Damaged log databases for the readers of qelcenter and the viewer: a sound read-out of one
// day, then one damage each (numbers out of range, wrong types, NULLs, quotes, a repeated tag,
// missing tables and columns, files that are no database, truncated or with overwritten pages).
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/log_db_builder.h"

namespace qeltest {

// The day of the sound database (local times).
constexpr const char* kDamagedDay = "2024-03-06";

// Six 10-minute records in logs 0, 3 and 7: markers, unbalance, voltages, the first
// harmonic subgroup, frequency and two events.
inline void WriteSoundLogDb(const std::string& path) {
    LogDbBuilder b(path);
    for (int r = 1; r <= 6; ++r) {
        const std::string t = SqlTime(2024, 3, 6, 0, 10 * r, 0);
        b.Marker10M(r, t);
        b.Values(0, r, "U0UNBALANCE_10M", t, {0.5 + r / 10.0});
        b.Values(0, r, "URMSUNDER_10M", t, {1, 1.5, 2});
        std::vector<std::optional<double>> harm(40, 0.25);
        b.Values(0, r, "UHARMSUBGROUP_L1_10M", t, harm);
        b.Marker10S(r, t);
        b.Values(3, r, "DFREQ_10S", t, {0.01 * r});
    }
    b.Event(1, SqlTime(2024, 3, 6, 0, 20, 5), 0, 3000, 5000);
    b.Event(2, SqlTime(2024, 3, 6, 0, 40, 0), 2, 20500, 0);
    b.Close();
}

inline void ExecOn(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open " + path);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(why + " in " + sql);
}

inline std::string DamagedFileBytes(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline void PutFileBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The page size of the sound database, from its header.
inline size_t DamagedPageSize(const std::string& bytes) {
    const size_t p =
        (static_cast<unsigned char>(bytes.at(16)) << 8) | static_cast<unsigned char>(bytes.at(17));
    return p == 1 ? 65536 : p;
}

struct DamagedLogDb {
    const char* name;
    // Damages the sound database at path.
    std::function<void(const std::string& path)> damage;
};

// Test names and failures show the case's name.
inline void PrintTo(const DamagedLogDb& c, std::ostream* os) { *os << c.name; }

inline std::function<void(const std::string&)> Sql(const std::string& sql) {
    return [sql](const std::string& path) { ExecOn(path, sql); };
}

inline const std::vector<DamagedLogDb>& DamagedLogDbs() {
    static const std::vector<DamagedLogDb> cases = {
        {"sound", [](const std::string&) {}},
        {"Len negative", Sql("UPDATE QelLog0 SET Len=-1; UPDATE QelLog3 SET Len=-2147483648;")},
        {"Len 0", Sql("UPDATE QelLog0 SET Len=0; UPDATE QelLog3 SET Len=0;")},
        {"Len 2^31-1 newest record",
         Sql("UPDATE QelLog0 SET Len=2147483647 WHERE Tag='U0UNBALANCE_10M';")},
        {"Len 2^31-3",
         Sql("UPDATE QelLog0 SET Len=2147483645; UPDATE QelLog3 SET Len=2147483646;")},
        {"Len 2^32", Sql("UPDATE QelLog0 SET Len=4294967296; UPDATE QelLog3 SET Len=4294967299;")},
        {"Len huge", Sql("UPDATE QelLog0 SET Len=9223372036854775807 WHERE Tag='URMSUNDER_10M';"
                         "UPDATE QelLog0 SET Len=1e300 WHERE Tag='U0UNBALANCE_10M';"
                         "UPDATE QelLog3 SET Len=9e999;")},
        {"wrong column types",
         Sql("UPDATE QelLog0 SET Rec_id='abc', Len='many', Typ='x' WHERE Tag='URMSUNDER_10M';"
             "UPDATE QelLog3 SET Date_QEL=20240306, Val0=X'00FF10', Typ=1.5;"
             "UPDATE QelLog7 SET Val2='long', Val3=X'01';"
             "UPDATE QelParams SET Serial=X'00414243';")},
        {"NULLs", Sql("INSERT INTO QelLog0 (Rec_id) VALUES (NULL);"
                      "UPDATE QelLog0 SET Len=NULL, Typ=NULL, Val0=NULL WHERE Rec_id=2;"
                      "UPDATE QelLog3 SET Rec_id=NULL, Tag=NULL, Date_QEL=NULL;"
                      "UPDATE QelLog7 SET Val0=NULL, Val2=NULL, Val3=NULL;"
                      "UPDATE QelParams SET Serial=NULL;")},
        {"+-Inf values", Sql("UPDATE QelLog0 SET Val0=9e999, Val1=-9e999;"
                             "UPDATE QelLog3 SET Val0=-9e999;"
                             "UPDATE QelLog7 SET Val2=9e999, Val3=-9e999, Val4=9e999;")},
        // 20000000 × 65536 ms is 41 years: 10-second stamps from 1983 on.
        {"event durations beyond 16-bit words",
         Sql("UPDATE QelLog7 SET Val0=2, Val1=0, Val2=20000000, Val3=0;")},
        {"quotes in tags and serials",
         Sql("UPDATE QelParams SET Serial='12''3\"4/..\\x';"
             "UPDATE QelLog0 SET Tag='U0''UN\"BALANCE_10M' WHERE Tag='U0UNBALANCE_10M';"
             "INSERT INTO QelLog0 (Rec_id,Tag,Date_QEL,Len,Typ,Val0) VALUES "
             "(6,'URMS'' OR ''1''=''1','2024-03-06 01:00:00',1,1,5);")},
        // The newest record of log 0 holds its last tag twice, as a merged database may.
        {"tag repeated in the newest record",
         Sql("INSERT INTO QelLog0(Rec_id,Tag,Date_QEL,Len,Typ,Val0) SELECT "
             "Rec_id,Tag,Date_QEL,Len,Typ,Val0 FROM QelLog0 ORDER BY Date_QEL DESC, Base_id "
             "DESC LIMIT 1;")},
        {"no QelParams", Sql("DROP TABLE QelParams;")},
        {"no log tables", Sql("DROP TABLE QelLog0; DROP TABLE QelLog1; DROP TABLE QelLog2;"
                              "DROP TABLE QelLog3; DROP TABLE QelLog4; DROP TABLE QelLog5;"
                              "DROP TABLE QelLog6; DROP TABLE QelLog7;")},
        {"logs 3 and 7 missing", Sql("DROP TABLE QelLog3; DROP TABLE QelLog7;")},
        {"missing columns",
         Sql("DROP TABLE QelLog0; CREATE TABLE QelLog0 (Base_id INTEGER PRIMARY KEY, Rec_id "
             "INTEGER, Tag CHAR(256), Date_QEL DATETIME);"
             "INSERT INTO QelLog0 (Rec_id,Tag,Date_QEL) VALUES (1,'URMSUNDER_10M',"
             "'2024-03-06 00:10:00');")},
        {"not SQLite",
         [](const std::string& path) {
             std::string text;
             for (int i = 0; i < 200; ++i) text += "this is a text file, not a database\n";
             PutFileBytes(path, text);
         }},
        {"empty file", [](const std::string& path) { PutFileBytes(path, ""); }},
        {"truncated",
         [](const std::string& path) {
             const std::string b = DamagedFileBytes(path);
             PutFileBytes(path, b.substr(0, b.size() / 2 + 100));
         }},
        {"header overwritten",
         [](const std::string& path) {
             std::string b = DamagedFileBytes(path);
             for (size_t i = 0; i < 100; ++i) b[i] = static_cast<char>(0xA5 ^ i);
             PutFileBytes(path, b);
         }},
        {"corrupted pages",
         [](const std::string& path) {
             // The pages of the second half overwritten in their middle, as a disk that lost
             // sectors would leave them: the readers meet them after some sound rows.
             std::string b = DamagedFileBytes(path);
             const size_t page = DamagedPageSize(b);
             for (size_t at = (b.size() / page / 2) * page; at + page <= b.size(); at += page)
                 for (size_t i = 0; i < page / 2; ++i)
                     b[at + page / 4 + i] = static_cast<char>((i * 37 + at / page) & 0xFF);
             PutFileBytes(path, b);
         }},
    };
    return cases;
}

// A fresh damaged database at path.
inline void WriteDamagedLogDb(const DamagedLogDb& c, const std::string& path) {
    WriteSoundLogDb(path);
    c.damage(path);
}

}  // namespace qeltest
