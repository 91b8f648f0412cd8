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

#include "bench/readout_common.h"
#include "device/log_database.h"

using namespace qelbench;

namespace {

long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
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
    size_t p = 0;
    for (int n = 0; n < 8; ++n) {
        const LogSetup& s = job.m_profile.logs[n];
        if (uint64_t{s.rec_n} * s.rec_s == 0) continue;
        const size_t w = (s.rec_s + 10) * 2;
        const std::vector<int> fam = CollectLogFamilies(n, job.m_profile);
        int empty = 0;
        for (uint32_t i = 0; i < s.rec_n && empty < 16 && p + (i + 1) * w <= mem.size(); ++i) {
            const uint8_t* r = &mem[p + i * w];
            bool e = true;
            for (size_t k = 0; k < w && e; ++k) e = r[k] == 0 || r[k] == 0xFF;
            if (e) {
                ++empty;
                continue;
            }
            empty = 0;
            parser.Parse(n, job.m_profile, fam, r, out[n], scales);
        }
        p += size_t{s.rec_n} * w;
    }
    return out;
}

double BareInsertMs(const std::string& path, const std::vector<std::vector<LogRow>>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const Clock::time_point t0 = Clock::now();
    for (int n = 0; n < 8; ++n)
        sqlite3_exec(db, LogTableCreateSql(n).utf8_str().data(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < 8; ++n) {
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
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, static_cast<int32_t>(r.recId));
            const std::string tag = r.tag.ToStdString();
            sqlite3_bind_text(s, 2, tag.c_str(), -1, SQLITE_TRANSIENT);
            const std::string date = r.time.Text().ToStdString();
            sqlite3_bind_text(s, 3, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 4, r.count);
            sqlite3_bind_int(s, 5, r.kind);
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
    char tmpl[] = "/tmp/qelbench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (int days : {1, 7}) {
        auto sim = StartSim(days);
        if (!sim) return 1;
        DeviceLink link;
        if (link.Connect(RecordFor(*sim, dir)) != 0) return 1;
        const std::string bin = dir + "/report" + std::to_string(days) + ".bin";
        ReadoutJob job(&link, wxString::FromUTF8(bin.c_str()), nullptr);
        if (job.ReadDeviceData() != 0) return 1;
        const auto rows = ParseAll(job, bin, link.m_settings.scales);
        size_t total = 0;
        for (const auto& r : rows) total += r.size();

        // Peak resident memory of the build: the high-water mark is reset just before it.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = StatusKb("VmRSS:");
        const Clock::time_point t0 = Clock::now();
        const int rc = job.BuildLogDatabase();
        const double buildMs = Ms(Clock::now() - t0);
        const long peak = StatusKb("VmHWM:");
        const double bareMs = BareInsertMs(dir + "/bare" + std::to_string(days) + ".db", rows);
        const double buildRate = total / (buildMs / 1000.0);
        const double bareRate = total / (bareMs / 1000.0);
        std::printf(
            "report:%d  %zu rows  BuildLogDatabase %.0f ms (%.0f rows/s, result %d)  "
            "bare prepared inserts %.0f ms (%.0f rows/s)  ratio %.2f %s  peak RSS +%ld KiB "
            "over %ld KiB\n",
            days, total, buildMs, buildRate, rc, bareMs, bareRate, buildRate / bareRate,
            buildRate / bareRate >= 0.5 ? "(goal >= 0.5 met)" : "(goal >= 0.5 NOT met)",
            peak - before, before);
    }
    wxFileName::Rmdir(wxString::FromUTF8(dir.c_str()), wxPATH_RMDIR_RECURSIVE);
    return 0;
}
