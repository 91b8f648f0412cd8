// The viewer's LoadLodQelFile on the 7-day report log database against a bare sqlite3 read of
// the same rows (same statements) into arrays allocated beforehand, in one run; and the load's
// peak memory, measured in a fresh run of this program. Then the whole load as the user meets
// it, through the shown window (LoadLodFile: loader, tabs, drawing, event table), on that
// database with 0, 2 400 and 24 000 EVT_DATA records added to its one-minute log, each against
// the bare read of the same database.
#include <sqlite3.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "bench/report_log_db.h"
#include "bench/viewer_gui.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_globals.h"
#include "viewer/viewer_main.h"

namespace {

long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

bool Known(const unsigned char* tag) {
    for (int i = 0; i < kKnownTags; ++i)
        if (tag && strcasecmp(w_names[i], (const char*)tag) == 0) return true;
    return false;
}

struct Job {
    std::string table, tag;
    size_t rows = 0;
    int len = 0;
};

// The (table, tag) pairs the loader reads, with their row counts: found outside any timing.
std::vector<Job> Plan(sqlite3* db) {
    std::vector<Job> jobs;
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table';", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* n = (const char*)sqlite3_column_text(st, 0);
        if (n && strncasecmp(n, "qellog", 6) == 0) tables.push_back(n);
    }
    sqlite3_finalize(st);
    for (const std::string& t : tables) {
        const std::string sql = "SELECT Tag, COUNT(*), MAX(Len) FROM \"" + t + "\" GROUP BY Tag;";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            if (Known(sqlite3_column_text(st, 0)))
                jobs.push_back({t, (const char*)sqlite3_column_text(st, 0),
                                (size_t)sqlite3_column_int64(st, 1), sqlite3_column_int(st, 2)});
        sqlite3_finalize(st);
    }
    return jobs;
}

// The plan of the database at path, with the arrays the bare read fills sized for it.
std::vector<Job> PlanOf(const std::string& path, std::vector<std::vector<double>>& times,
                        std::vector<std::vector<double>>& vals) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<Job> jobs = Plan(db);
    sqlite3_close(db);
    for (const Job& j : jobs) {
        times.emplace_back(j.rows);
        vals.emplace_back(j.rows * j.len);
    }
    return jobs;
}

// Steps the loader's statements and copies every value into the arrays; returns rows read.
size_t BareRead(const std::string& path, const std::vector<Job>& jobs,
                std::vector<std::vector<double>>& times, std::vector<std::vector<double>>& vals) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    size_t total = 0;
    std::string lastTable;
    sqlite3_stmt* tags = nullptr;
    for (size_t j = 0; j < jobs.size(); ++j) {
        if (jobs[j].table != lastTable) {
            sqlite3_finalize(tags);
            const std::string sql = "SELECT DISTINCT Tag FROM \"" + jobs[j].table + "\";";
            sqlite3_prepare_v2(db, sql.c_str(), -1, &tags, nullptr);
            while (sqlite3_step(tags) == SQLITE_ROW) {
            }
            lastTable = jobs[j].table;
        }
        const std::string sql =
            "SELECT * FROM \"" + jobs[j].table + "\" WHERE Tag = ? ORDER BY Date_QEL;";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        sqlite3_bind_text(st, 1, jobs[j].tag.c_str(), -1, SQLITE_STATIC);
        size_t i = 0;
        const int len = jobs[j].len;
        while (sqlite3_step(st) == SQLITE_ROW && i < jobs[j].rows) {
            const unsigned char* d = sqlite3_column_text(st, 3);
            times[j][i] = d ? d[0] : 0;  // the date text is fetched, not converted
            for (int k = 0; k < len; ++k) vals[j][i * len + k] = sqlite3_column_double(st, 6 + k);
            ++i;
        }
        total += i;
        sqlite3_finalize(st);
    }
    sqlite3_finalize(tags);
    sqlite3_close(db);
    return total;
}

void SetUpViewer() {
    InstallPanelDefs(&ViewerPanelDefs());
    panelHandle = LoadPanel(0, kPanelMain);
}

// This program run with kPeakArg and a database: one load from a fresh start, printing the
// resident memory before it and the high-water mark after it, in KiB.
constexpr const char* kPeakArg = "--peak-rss-of-one-load";

int PeakOfOneLoad(const char* path) {
    SetUpViewer();
    // The mark so far is the start-up's; from here on it is the load's.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = StatusKb("VmRSS:");
    if (LoadLodQelFile(path) != 0) return 1;
    std::printf("%ld %ld\n", before, StatusKb("VmHWM:"));
    return 0;
}

// Runs PeakOfOneLoad in a fresh process: in this one the allocator serves a load from pages
// earlier loads left resident, so the mark would not be the load's own. false when the
// figures could not be had.
bool PeakInFreshProcess(const std::string& path, long* before, long* peak) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench_viewer_load_bench", kPeakArg, path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(text.c_str(), "%ld %ld", before, peak) == 2 && *before > 0 &&
           *peak >= *before;
}

// The base database with `events` finished EVT_DATA records in QelLog4, 25 s apart from its
// first row; kept next to the base and built again when missing or older than it. "" on failure.
std::string EventDatabase(const std::string& base, int events) {
    const std::string path =
        qelbench::BenchCacheDir() + "/report7-evt" + std::to_string(events) + ".db";
    if (wxFileExists(path) && wxFileModificationTime(path) >= wxFileModificationTime(base))
        return path;
    const std::string staged = path + ".part" + std::to_string(getpid());
    if (!wxCopyFile(base, staged)) return "";
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(staged.c_str(), &db) == SQLITE_OK;
    const std::string sql =
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < " +
        std::to_string(events) +
        ") INSERT INTO QelLog4 (Rec_id, Tag, Date_QEL, Len, Typ, Val0, Val1, Val2, Val3, Val4, "
        "Val5) SELECT i + 1, 'EVT_DATA', datetime((SELECT MIN(Date_QEL) FROM QelLog4), '+' || "
        "(i * 25) || ' seconds'), 6, 0, i % 3, 0, 0, 1500 + i % 1000, 23000 + i % 500, 0 FROM k;";
    ok = ok &&
         (events == 0 || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
    sqlite3_close(db);
    if (!ok || std::rename(staged.c_str(), path.c_str()) != 0) {
        std::remove(staged.c_str());
        return "";
    }
    return path;
}

// LoadLodFile with the main window shown, and then the event page chosen, against the bare
// read of the same database.
bool ViewLoadFigure(const std::string& base, int events) {
    const std::string path = EventDatabase(base, events);
    if (path.empty()) {
        std::fprintf(stderr, "no database with %d events\n", events);
        return false;
    }
    std::vector<std::vector<double>> times, vals;
    const std::vector<Job> jobs = PlanOf(path, times, vals);
    BareRead(path, jobs, times, vals);
    LoadLodFile(path.c_str());
    ProcessDrawEvents();
    std::vector<double> show;
    bool failed = false;
    const qelbench::Pairs p = qelbench::Alternate(
        11, 0,
        [&] {
            const double ms = qelbench::TimeMs([&] {
                failed = LoadLodFile(path.c_str()) != 0 || failed;
                ProcessDrawEvents();
            });
            // Then the event page chosen: its grid shows the events the load gave it.
            show.push_back(qelbench::TimeMs([&] {
                SetActiveTabPage(panelHandle, kMainTab, TabStr[9].pageIndex);
                ProcessDrawEvents();
            }));
            return ms;
        },
        [&] { return qelbench::TimeMs([&] { BareRead(path, jobs, times, vals); }); });
    if (failed) {
        std::fprintf(stderr, "LoadLodFile failed\n");
        return false;
    }
    std::vector<double> shownRatios;
    for (size_t i = 0; i < show.size(); ++i)
        shownRatios.push_back((p.product[i] + show[i]) / p.bare[i]);
    int listed = 0;
    GetNumTableRows(TabStr[9].panel, kPageEventTable, &listed);
    std::printf(
        "viewer load through the window, 7-day report log + %d EVT_DATA in QelLog4 (%d listed): "
        "LoadLodFile %.1f ms  then the event page shown %.1f ms  bare sqlite3 read %.1f ms "
        "(medians of %zu pairs taken in turns)  ",
        events, TabStr[9].present ? listed : 0, p.ProductMedian(), qelbench::Median(show),
        p.BareMedian(), p.product.size());
    const double ratio = qelbench::PrintRatio("ratio", p.Ratios());
    const double shown = qelbench::PrintRatio(", with the event page", shownRatios);
    std::printf(" %s\n", std::max(ratio, shown) <= 2.0 ? "(goal <= 2 met)" : "(goal <= 2 NOT met)");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kPeakArg) == 0) {
        wxInitializer init;
        return init.IsOk() ? PeakOfOneLoad(argv[2]) : 1;
    }
    if (!qelbench::StartGuiApp(argc, argv)) return 1;
    const std::string path = qelbench::ReportLogDatabase7();
    if (path.empty()) {
        std::fprintf(stderr, "no 7-day report log database\n");
        return 1;
    }
    SetUpViewer();

    std::vector<std::vector<double>> times, vals;
    const std::vector<Job> jobs = PlanOf(path, times, vals);

    // A first pair warms the page cache; then the two in turns, so both see the same machine.
    size_t rows = 0;
    bool failed = false;
    const qelbench::Pairs p = qelbench::Alternate(
        5, 1,
        [&] {
            return qelbench::TimeMs([&] { failed = LoadLodQelFile(path.c_str()) != 0 || failed; });
        },
        [&] { return qelbench::TimeMs([&] { rows = BareRead(path, jobs, times, vals); }); });
    if (failed) {
        std::fprintf(stderr, "LoadLodQelFile failed\n");
        return 1;
    }
    size_t loaded = 0, bytes = 0;
    for (int i = 0; i < ReportDataN; ++i) {
        loaded += ReportData[i].rowCount;
        bytes +=
            (ReportData[i].times.capacity() + ReportData[i].values.capacity()) * sizeof(double);
    }

    long before = 0, peak = 0;
    char peakText[96] = "peak RSS not measured";
    if (PeakInFreshProcess(path, &before, &peak))
        std::snprintf(peakText, sizeof peakText,
                      "peak RSS of one load, fresh process: +%ld KiB over %ld KiB", peak - before,
                      before);

    std::printf(
        "viewer load, 7-day report log: %d records, %zu rows (bare read %zu rows)  "
        "LoadLodQelFile %.1f ms  bare sqlite3 read %.1f ms (medians of %zu pairs taken in "
        "turns)  ",
        ReportDataN, loaded, rows, p.ProductMedian(), p.BareMedian(), p.product.size());
    const double ratio = qelbench::PrintRatio("ratio", p.Ratios());
    std::printf(" %s  records hold %zu KiB  %s\n",
                ratio <= 2.0 ? "(goal <= 2 met)" : "(goal <= 2 NOT met)", bytes / 1024, peakText);

    InitVar();
    InitTabStr();
    CreateTabs();
    DisplayPanel(panelHandle);
    int rc = 0;
    for (int events : {0, 2400, 24000})
        if (!ViewLoadFigure(path, events)) rc = 1;
    DiscardPanel(panelHandle);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
