// BuildLogDatabase on the .bin of the 1-day and 7-day report memory: rows per second against
// bare SQLite prepared inserts of the same rows in one transaction, and the build's peak memory.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "bench/readout_common.h"
#include "device/log_database.h"

using namespace qelbench;

namespace {

// For a 1-day and then a 7-day simulated device, reads the device into a .bin, parses that file
// into rows once, and times the database build against bare SQLite inserts of those rows. The
// parsed rows also give the count behind both printed rates. Both sides take turns in Alternate,
// each pass starting from a removed database, and the median of the pairs' rate ratios is held
// against the goal. Memory is measured around one build before the timed pairs.
long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    // The key carries its colon; atol then skips the blanks and stops at the unit, so "VmRSS:
    // 1234 kB" gives 1234.
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The rows the build makes, parsed once outside any timing.
std::vector<std::vector<LogRow>> ParseAll(const ReadoutJob& job, const std::string& bin,
                                          const ScaleTable& scales) {
    std::vector<std::vector<LogRow>> out(8);
    std::ifstream f(bin, std::ios::binary);
    std::vector<uint8_t> mem((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LogRecordParser parser;
    // p is the byte offset at which the current log's area starts; a log with no records or no
    // record size takes no room and leaves it unchanged.
    size_t p = 0;
    for (int n = 0; n < 8; ++n) {
        const LogSetup& s = job.m_profile.logs[n];
        if (uint64_t{s.rec_n} * s.rec_s == 0) continue;
        const size_t w = (s.rec_s + 10) * 2;
        const std::vector<int> fam = CollectLogFamilies(n, job.m_profile);
        int empty = 0;
        // Reading a log stops after 16 empty records in a row, at its last record, or where the
        // file is too short for another whole one.
        for (uint32_t i = 0; i < s.rec_n && empty < 16 && p + (i + 1) * w <= mem.size(); ++i) {
            const uint8_t* r = &mem[p + i * w];
            bool e = true;
            // A record counts as empty when its bytes are all 0 or 0xFF, mixtures of the two
            // included.
            for (size_t k = 0; k < w && e; ++k) e = r[k] == 0 || r[k] == 0xFF;
            if (e) {
                ++empty;
                continue;
            }
            empty = 0;
            parser.Parse(n, job.m_profile, fam, r, out[n], scales);
        }
        // The area has its full size even when the loop stopped early: with rec_s 6 a record is 32
        // bytes, so 100 records move p by 3200.
        p += size_t{s.rec_n} * w;
    }
    return out;
}

// A file of the path and its journal removed, so that each pass builds a new database.
void RemoveDatabase(const std::string& path) {
    // Results are ignored because either file may be absent.
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

// The time covers table creation, statement preparation, inserts and the commit; removing, opening
// and closing the file stay outside it.
double BareInsertMs(const std::string& path, const std::vector<std::vector<LogRow>>& rows) {
    RemoveDatabase(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const Clock::time_point t0 = Clock::now();
    for (int n = 0; n < 8; ++n)
        sqlite3_exec(db, LogTableCreateSql(n).utf8_str().data(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < 8; ++n) {
        // One statement per number of values, prepared when a row first needs it. The index is
        // r.count, so a row may hold at most 50 values.
        std::vector<sqlite3_stmt*> st(51, nullptr);
        for (const LogRow& r : rows[n]) {
            sqlite3_stmt*& s = st[r.count];
            if (!s) {
                std::string sql =
                    "INSERT INTO QelLog" + std::to_string(n) + " (Rec_id,Tag,Date_QEL,Len,Typ";
                for (int k = 0; k < r.count; ++k) sql += ",Val" + std::to_string(k);
                sql += ") VALUES (?,?,?,?,?";
                for (int k = 0; k < r.count; ++k) sql += ",?";
                sql += ")";
                sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
            }
            // A statement that has been stepped must be reset before it takes new bindings. Old
            // bindings survive the reset, but rows sharing a statement have the same count and
            // overwrite each one.
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, static_cast<int32_t>(r.recId));
            const std::string tag = r.tag.ToStdString();
            sqlite3_bind_text(s, 2, tag.c_str(), -1, SQLITE_TRANSIENT);
            const std::string date = r.time.Text().ToStdString();
            sqlite3_bind_text(s, 3, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 4, r.count);
            sqlite3_bind_int(s, 5, r.kind);
            // Five fixed columns come first, so value k is parameter 6 + k: Val0 is 6, Val2 is 8.
            // Absent values become NULL, kind 1 is stored as a real and other kinds as the raw
            // integer.
            for (int k = 0; k < r.count; ++k) {
                if (!r.present[k])
                    sqlite3_bind_null(s, 6 + k);
                else if (r.kind == 1)
                    sqlite3_bind_double(s, 6 + k, r.values[k].real);
                else
                    sqlite3_bind_int64(s, 6 + k, static_cast<sqlite3_int64>(r.values[k].raw));
            }
            sqlite3_step(s);
        }
        // Finalizing a null entry does nothing; a statement left open would make sqlite3_close
        // refuse to close the database.
        for (sqlite3_stmt* s : st) sqlite3_finalize(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = Ms(Clock::now() - t0);
    sqlite3_close(db);
    return ms;
}

}  // namespace

int main() {
    wxInitializer init;
    if (!init.IsOk()) return 1;
    bool inMemory = false;
    const std::string dir = ScratchFolder("qelbench", &inMemory);
    if (dir.empty()) return 1;
    for (int days : {1, 7}) {
        auto sim = StartSim(days);
        if (!sim) return 1;
        DeviceLink link;
        if (link.Connect(RecordFor(*sim, dir)) != 0) return 1;
        const std::string bin = dir + "/report" + std::to_string(days) + ".bin";
        ReadoutJob job(&link, wxString::FromUTF8(bin.c_str()), nullptr);
        if (job.ReadDeviceData() != 0) return 1;
        // Needs the .bin that ReadDeviceData has just filled, so it cannot move above that call.
        const auto rows = ParseAll(job, bin, link.m_settings.scales);
        size_t total = 0;
        for (const auto& r : rows) total += r.size();

        const std::string built = dir + "/report" + std::to_string(days) + ".db";
        const std::string bareDb = dir + "/bare" + std::to_string(days) + ".db";

        // Peak resident memory of the first build, also the warm-up: the high-water mark is
        // reset just before it.
        RemoveDatabase(built);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // The peak is reported as growth over this figure: 50000 KiB here and a peak of 62000
        // print as +12000.
        const long before = StatusKb("VmRSS:");
        int rc = job.BuildLogDatabase();
        const long peak = StatusKb("VmHWM:");
        // An untimed bare pass, matching the build above as warm-up, which is why Alternate is
        // given 0 warm pairs.
        BareInsertMs(bareDb, rows);
        const qelbench::Pairs p = qelbench::Alternate(
            days > 1 ? 7 : 11, 0,
            [&] {
                // Removal stays outside TimeMs, as it does in BareInsertMs. rc keeps the largest
                // result of all builds, so a later 0 cannot hide an earlier positive code.
                RemoveDatabase(built);
                return qelbench::TimeMs([&] { rc = std::max(rc, job.BuildLogDatabase()); });
            },
            [&] { return BareInsertMs(bareDb, rows); });
        const double buildRate = total / (p.ProductMedian() / 1000.0);
        const double bareRate = total / (p.BareMedian() / 1000.0);
        // Bare time over build time, pair by pair: 800 ms against 600 ms gives 0.75. Being a
        // median of ratios, it can differ from buildRate / bareRate.
        const double ratio = p.RateRatio();
        std::printf(
            "report:%d  %zu rows  BuildLogDatabase median %.0f ms (%.0f rows/s, result %d)  "
            "bare prepared inserts median %.0f ms (%.0f rows/s)  ",
            days, total, p.ProductMedian(), buildRate, rc, p.BareMedian(), bareRate);
        qelbench::PrintRatio("rate ratio build / bare", p.RateRatios());
        std::printf(" %s  peak RSS +%ld KiB over %ld KiB  (%s)\n",
                    ratio >= 0.5 ? "(goal >= 0.5 met)" : "(goal >= 0.5 NOT met)", peak - before,
                    before, PlaceOf(inMemory));
    }
    wxFileName::Rmdir(wxString::FromUTF8(dir.c_str()), wxPATH_RMDIR_RECURSIVE);
    return 0;
}
