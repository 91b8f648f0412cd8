// The 7-day report log database for the benchmarks: read out once from the in-process
// simulator's report:7 memory by the real read-out code, then kept in a file that later
// benchmark runs reuse.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/filename.h>

#include "bench/readout_common.h"
#include "device/device_link.h"
#include "device/readout_job.h"

namespace qelbench {

// Rows in QelLog0 of the database at path, -1 when it does not open as a log database.
inline long LogDatabaseRows(const std::string& path) {
    sqlite3* db = nullptr;
    long rows = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM QelLog0", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = static_cast<long>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The cache folder: QEL_BENCH_CACHE, else the folder of the running benchmark (build/bench).
inline std::string BenchCacheDir() {
    if (const char* d = std::getenv("QEL_BENCH_CACHE"); d && *d) return d;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "/tmp";
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Path of the 7-day report log database, built on the first call (wx must be initialised);
// "" when the read-out failed. Delete the file to have it built again.
inline std::string ReportLogDatabase7() {
    const std::string path = BenchCacheDir() + "/report7-log.db";
    if (LogDatabaseRows(path) > 0) return path;

    char tmpl[] = "/tmp/qelbench-report7-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    const std::string dir = tmpl;
    std::string result;
    {
        auto sim = StartSim(7);
        DeviceLink link;
        if (sim && link.Connect(RecordFor(*sim, dir)) == 0) {
            const std::string bin = dir + "/report7.bin";
            ReadoutJob job(&link, wxString::FromUTF8(bin.c_str()), nullptr);
            if (job.ReadDeviceData() == 0 && job.BuildLogDatabase() == 0) {
                // Built aside and renamed, so a concurrent or broken run never leaves half a file.
                const std::string built = dir + "/report7.db";
                const std::string staged = path + ".part" + std::to_string(getpid());
                if (wxCopyFile(wxString::FromUTF8(built.c_str()),
                               wxString::FromUTF8(staged.c_str())) &&
                    std::rename(staged.c_str(), path.c_str()) == 0)
                    result = path;
                else
                    std::remove(staged.c_str());
            } else {
                std::fprintf(stderr, "report:7 read-out failed: %s\n",
                             job.m_resultText.utf8_str().data());
            }
        }
    }
    wxFileName::Rmdir(wxString::FromUTF8(dir.c_str()), wxPATH_RMDIR_RECURSIVE);
    return result;
}

}  // namespace qelbench
