// The database build into a folder that holds an earlier database (10 000 small tables of
// another program, and one of 200 MB) against a bare byte copy of the same file with its
// fsync, taken in turns (bench/alternate.h).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "bench/readout_common.h"
#include "bench/report_log_db.h"
#include "device/device_link.h"
#include "device/log_database.h"
#include "device/readout_job.h"

using namespace qelbench;

namespace {

bool Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) std::fprintf(stderr, "%s in %.80s\n", err ? err : "?", sql.c_str());
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

// Tables in the database at path (-1 when it does not open).
long TableCount(const std::string& path) {
    sqlite3* db = nullptr;
    long n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'", -1,
                               &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = static_cast<long>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// An earlier database made once and kept in the cache folder: the build's own tables of an
// earlier read-out and what another program added (sql).
std::string CachedEarlier(const std::string& name, const std::string& sql, long minTables) {
    const std::string path = BenchCacheDir() + "/" + name;
    if (TableCount(path) >= minTables) return path;
    unlink(path.c_str());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    ok = ok && Exec(db, "BEGIN;");
    for (int n = 0; ok && n < 8; ++n) ok = Exec(db, LogTableCreateSql(n).ToStdString() + ";");
    ok = ok && Exec(db, sql) && Exec(db, "COMMIT;");
    sqlite3_close(db);
    if (!ok) unlink(path.c_str());
    return ok ? path : std::string();
}

// from to to in blocks, then fsync: what a durable copy of the file costs.
bool CopyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 20);
    bool ok = in >= 0 && out >= 0;
    for (ssize_t n; ok && (n = read(in, buf.data(), buf.size())) != 0;)
        ok = n > 0 && write(out, buf.data(), static_cast<size_t>(n)) == n;
    ok = ok && fsync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return ok;
}

// A: the build of a read-out without records into dir, whose dump.db is a fresh copy of
// earlier; B: a bare copy of earlier. Files on disk: the copy's flush is part of what a
// laboratory waits for.
bool Compare(const char* what, const std::string& earlier, const std::string& dir, int pairs) {
    DeviceLink link;
    const std::string bin = dir + "/dump.bin";
    const std::string db = dir + "/dump.db";
    const std::string copy = dir + "/copy.db";
    if (!CopyFile("/dev/null", bin)) return false;
    bool ok = true;
    auto build = [&] {
        if (!ok || !CopyFile(earlier, db)) {
            ok = false;
            return 0.0;
        }
        ReadoutJob job(&link, wxString::FromUTF8(bin.c_str()), nullptr);
        int rc = 0;
        const double ms = TimeMs([&] { rc = job.BuildLogDatabase(); });
        if (rc != 0) {
            std::fprintf(stderr, "%s: build %d: %s\n", what, rc,
                         static_cast<const char*>(job.m_resultText.utf8_str()));
            ok = false;
        }
        return ms;
    };
    auto bare = [&] {
        const double ms = TimeMs([&] { ok = ok && CopyFile(earlier, copy); });
        unlink(copy.c_str());
        return ms;
    };
    const Pairs p = Alternate(pairs, 1, build, bare);
    if (!ok) return false;
    struct stat st;
    const double mb = stat(earlier.c_str(), &st) == 0 ? st.st_size / 1048576.0 : 0;
    std::printf("%s (%.1f MB, files on disk): build %.1f ms, bare copy + fsync %.1f ms; ", what, mb,
                p.ProductMedian(), p.BareMedian());
    const double r = PrintRatio("build/copy", p.Ratios());
    std::printf(" %s\n", r <= 1.5 ? "(goal <= 1.5 met)" : "(goal <= 1.5 NOT met)");
    return true;
}

}  // namespace

int main() {
    wxInitializer init;
    if (!init.IsOk()) return 1;
    std::string tables;
    for (int t = 0; t < 10000; ++t)
        tables += "CREATE TABLE Sheet" + std::to_string(t) +
                  " (id INTEGER PRIMARY KEY, note TEXT); INSERT INTO Sheet" + std::to_string(t) +
                  " (note) VALUES ('n');";
    const std::string many = CachedEarlier("carry-10000-tables.db", tables, 10000);
    const std::string big = CachedEarlier(
        "carry-200mb.db",
        "CREATE TABLE Big (id INTEGER PRIMARY KEY, b BLOB);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 51200) "
        "INSERT INTO Big (b) SELECT randomblob(4000) FROM c;",
        9);
    if (many.empty() || big.empty()) return 1;
    char tmpl[] = "/tmp/qelbench-carry-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const bool ok = Compare("earlier database of 10 000 tables", many, dir, 9) &&
                    Compare("earlier database of 200 MB", big, dir, 5);
    wxFileName::Rmdir(wxString::FromUTF8(dir.c_str()), wxPATH_RMDIR_RECURSIVE);
    return ok ? 0 : 1;
}
