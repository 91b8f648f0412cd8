// Registration record of every non-service family: the registration thread's WriteRecord
// (copy of the published cycle, values, statements, one transaction) against a bare prepared
// SQLite insert of the same rows, same run. The thread writes only after a new published cycle,
// so one is published before each record, outside the timing, as the poller would.
#include <sqlite3.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/registration_db.h"

namespace {

struct Row {
    std::string tag;
    std::vector<double> values;
};

// Rows in the table Qel of the database at path, -1 when it does not open.
long QelRows(const std::string& path) {
    sqlite3* db = nullptr;
    long rows = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Qel", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = static_cast<long>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The same rows the thread writes, inserted with one prepared statement in one transaction.
class BareWriter {
  public:
    explicit BareWriter(const std::string& path) {
        sqlite3_open(path.c_str(), &m_db);
        std::string sql =
            "CREATE TABLE Qel (Base_id INTEGER PRIMARY KEY AUTOINCREMENT,Rec_id INTEGER,Tag "
            "CHAR(256),Date_PC DATETIME,Date_QEL DATETIME,Len INTEGER";
        for (int k = 0; k < 50; ++k) sql += ",Val" + std::to_string(k) + " REAL";
        sql +=
            ");CREATE INDEX QelDateIndex ON Qel(Date_QEL);"
            "CREATE INDEX QelBRIndex ON Qel(Base_id,Rec_id);";
        sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
        std::string ins = "INSERT INTO Qel (Rec_id,Tag,Date_PC,Date_QEL,Len";
        for (int k = 0; k < 50; ++k) ins += ",Val" + std::to_string(k);
        ins += ") VALUES (?,?,?,?,?";
        for (int k = 0; k < 50; ++k) ins += ",?";
        ins += ")";
        sqlite3_prepare_v2(m_db, ins.c_str(), -1, &m_insert, nullptr);
    }
    ~BareWriter() {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    void Write(int recId, const std::vector<Row>& rows, const char* pc, const char* dev) {
        sqlite3_exec(m_db, "begin exclusive transaction", nullptr, nullptr, nullptr);
        for (const Row& r : rows) {
            sqlite3_reset(m_insert);
            sqlite3_clear_bindings(m_insert);
            sqlite3_bind_int(m_insert, 1, recId);
            sqlite3_bind_text(m_insert, 2, r.tag.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(m_insert, 3, pc, -1, SQLITE_STATIC);
            sqlite3_bind_text(m_insert, 4, dev, -1, SQLITE_STATIC);
            sqlite3_bind_int(m_insert, 5, static_cast<int>(r.values.size()));
            for (size_t k = 0; k < r.values.size(); ++k)
                sqlite3_bind_double(m_insert, static_cast<int>(6 + k), r.values[k]);
            sqlite3_step(m_insert);
        }
        sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr);
    }

  private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    if (!init.IsOk()) return 1;
    const int kRecords = argc > 1 ? std::atoi(argv[1]) : 200;

    RegisterTable::Build();
    DeviceLink link;
    // The poller's working copy; PublishSnapshot makes it the published cycle.
    LiveSnapshot& cycle = link.m_readBuffer;
    LayOutLiveSnapshot(&cycle);
    for (int b = kFirstCatalogueBlock; b <= kLastBlock; ++b)
        for (int i = 0; i < kLiveBlockWords; ++i)
            cycle.blocks[b].data[i] = static_cast<uint16_t>(b * 131 + i * 7);
    uint16_t* clock = cycle.blocks[2].data;
    clock[0] = 5, clock[1] = 30, clock[2] = 14, clock[3] = 25, clock[4] = 12, clock[5] = 2023;
    link.PublishSnapshot(true);
    link.m_settings.mbscale_u = 2, link.m_settings.mbscale_i = 3, link.m_settings.mbscale_p = 1;
    link.m_settings.valid = true;
    link.m_settings.ComputeScales();

    std::vector<int32_t> heads;
    std::vector<Row> rows;
    size_t values = 0;
    for (const RegisterInfo& f : RegisterTable::m_grouped) {
        if (f.service != 0) continue;
        heads.push_back(f.head);
        Row r{std::string(f.tag.utf8_str()), {}};
        ReadFamilyValues(r.values, f.head, link.m_published, link.m_settings.scales);
        values += r.values.size();
        rows.push_back(std::move(r));
    }

    bool inMemory = false;
    const std::string scratch = qelbench::ScratchFolder("qel_bench_reg", &inMemory);
    const char* dir = scratch.empty() ? nullptr : scratch.c_str();
    if (!dir) return 1;
    const std::string threadDb = std::string(dir) + "/qel_thread.db";
    const std::string bareDb = std::string(dir) + "/qel_bare.db";

    DBThread thread(&link, &heads);
    thread.TakeList();
    thread.OpenDatabase(threadDb);
    BareWriter bare(bareDb);

    // A fresh cycle before each record, outside the timing: new values in every block, the
    // device clock a second on.
    int record = 0, bareRecord = 0;
    auto threadPass = [&] {
        for (int b = kFirstCatalogueBlock; b <= kLastBlock; ++b)
            cycle.blocks[b].data[0] = static_cast<uint16_t>(b + record);
        clock[0] = static_cast<uint16_t>(record % 60);
        ++record;
        link.PublishSnapshot(true);
        return 1000 * qelbench::TimeMs([&] { thread.WriteRecord(); });
    };
    auto barePass = [&] {
        const int id = bareRecord++;
        return 1000 * qelbench::TimeMs([&] {
                   bare.Write(id, rows, "2023-12-25 14:30:05", "2023-12-25 14:30:05");
               });
    };
    const qelbench::Pairs p = qelbench::Alternate(kRecords, 5, threadPass, barePass);
    const double mt = p.ProductMedian(), mb = p.BareMedian();
    // Every call must have written its record, or the figure times early returns.
    const long written = QelRows(threadDb), expected = static_cast<long>(record * rows.size());
    std::printf("families per record: %zu (%zu values), records: %d taken in turns, %s\n",
                rows.size(), values, kRecords, qelbench::PlaceOf(inMemory));
    std::printf("rows written by the thread: %ld of %ld\n", written, expected);
    std::printf("WriteRecord transaction:   median %.1f us per record, %.0f rows/s\n", mt,
                rows.size() * 1e6 / mt);
    std::printf("bare prepared insert:      median %.1f us per record, %.0f rows/s\n", mb,
                rows.size() * 1e6 / mb);
    qelbench::PrintRatio("ratio thread / bare:", p.Ratios());
    std::printf("\n");

    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    return written == expected ? 0 : 1;
}
