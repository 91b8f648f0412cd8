// The report statistics over the 7-day report log database against a bare scan of the same
// rows: median of several runs and the peak resident memory of each.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "bench/report_log_db.h"
#include "report/report_dictionary.h"
#include "report/report_run.h"
#include "report/report_stats.h"
#include "report/report_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Peak resident memory (kB) since the last reset.
long PeakKb() {
    // VmHWM is the kernel's high-water mark of resident memory, in kB; strtol skips the blanks
    // after the six-character label and stops at the unit. -1 means the line was not found.
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Writing 5 to clear_refs sets the high-water mark back to the current resident size, not to zero,
// so a later peak still includes everything the process already holds.
void ResetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// One run of a piece of work: its time and the peak resident memory it reached.
struct Sample {
    double ms = 0;
    long peakKb = 0;
};

// The members of a braced list are evaluated from left to right, so the clock is stopped before
// PeakKb reads /proc and that read stays out of the time.
Sample Once(const std::function<void()>& work) {
    ResetPeak();
    const auto t0 = Clock::now();
    work();
    return {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), PeakKb()};
}

std::string FirstDate(const std::string& db) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // MIN over no rows still returns one row, holding NULL; the test of the column text turns
        // that into an empty result.
        if (sqlite3_prepare_v2(h, "SELECT MIN(Date_QEL) FROM QelLog0 WHERE Tag='MARKER_10M'", -1,
                               &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    // SQLite normally hands out a handle even when the open fails, so the close stands outside the
    // success branch.
    sqlite3_close(h);
    return out;
}

// Every row of the window in the logs the statistics read, every column read.
double BareScan(const std::string& db, const std::string& from, const std::string& to) {
    sqlite3* h = nullptr;
    double sum = 0;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    for (int log : {0, 1, 2, 3, 7}) {
        // The window is half-open, so a row dated exactly at the end is left out. The dates are
        // compared as text, which follows time because they run from year down to second at fixed
        // width.
        const std::string sql =
            "SELECT * FROM QelLog" + std::to_string(log) + " WHERE Date_QEL >= ? AND Date_QEL < ?";
        sqlite3_stmt* st = nullptr;
        // A log whose table cannot be queried is skipped, and the sum covers the others.
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
        sqlite3_bind_text(st, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, to.c_str(), -1, SQLITE_TRANSIENT);
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                // Fetching each value by its own type makes SQLite decode it, and the sum keeps
                // that work in use. Text counts by its length: a row of 3, 1.5 and MARKER_10M adds
                // 3 + 1.5 + 10 = 14.5, and a NULL adds nothing.
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        sum += static_cast<double>(sqlite3_column_int64(st, c));
                        break;
                    case SQLITE_FLOAT:
                        sum += sqlite3_column_double(st, c);
                        break;
                    case SQLITE_TEXT:
                        sum += sqlite3_column_bytes(st, c);
                        break;
                    default:
                        break;
                }
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return sum;
}

}  // namespace

int main() {
    wxInitializer init;
    if (!init.IsOk()) return 1;
    // The last argument 0 keeps a TZ already set in the environment; UTC is only the default. It
    // is set before any date is parsed or formatted.
    setenv("TZ", "UTC", 0);
    tzset();
    const std::string cached = qelbench::ReportLogDatabase7();
    if (cached.empty()) {
        std::fprintf(stderr, "no 7-day report log database\n");
        return 1;
    }
    // The run writes marker tables, flags and its lookup index: each run gets a fresh copy,
    // as a fresh read-out would be.
    bool inMemory = false;
    const std::string dir = qelbench::ScratchFolder("qelbench-report-stats", &inMemory);
    if (dir.empty()) return 1;
    const std::string db = dir + "/report7.db";
    // Puts the database back to its state before any statistics. The journal goes first, since
    // SQLite could take a leftover one for an interrupted transaction and roll it back into the
    // new copy.
    auto fresh = [&] {
        std::remove((db + "-journal").c_str());
        if (!wxCopyFile(wxString::FromUTF8(cached), wxString::FromUTF8(db)))
            std::fprintf(stderr, "copy to %s failed\n", db.c_str());
    };
    fresh();

    const std::string first = FirstDate(db);
    wxDateTime start;
    if (first.empty() || !start.ParseFormat(wxString::FromUTF8(first), "%Y-%m-%d %H:%M:%S")) {
        std::fprintf(stderr, "no marker rows in %s\n", db.c_str());
        wxFileName::Rmdir(wxString::FromUTF8(dir), wxPATH_RMDIR_RECURSIVE);
        return 1;
    }
    ReportSettings s;
    LoadReportDefs(s);
    s.m_start = start;
    s.m_periodIndex = 6;
    // From a first marker at 2024-01-01 00:00:00 the window ends at 2024-01-08 00:00:00, the end
    // itself excluded from the bare scan.
    s.m_end = start + wxDateSpan::Days(7);
    const std::string from = start.Format("%Y-%m-%d %H:%M:%S").utf8_string();
    const std::string to = s.m_end.Format("%Y-%m-%d %H:%M:%S").utf8_string();

    const int runs = 9;
    size_t tags = 0;
    double check = 0;
    // One of each first, also the warm-up: the bare scan's peak is that before any statistics
    // run grew the process.
    const long barePeak = Once([&] { check = BareScan(cached, from, to); }).peakKb;
    // Works on the copy made above, which nothing has written to yet; only the peak is kept from
    // this run, not its time.
    long statPeak =
        Once([&] { tags = ComputeReportTexts(wxString::FromUTF8(db), s).size(); }).peakKb;
    const qelbench::Pairs p = qelbench::Alternate(
        runs, 0,
        [&] {
            // The copy is made before Once resets the peak and starts its clock, so neither figure
            // includes it.
            fresh();
            const Sample x =
                Once([&] { tags = ComputeReportTexts(wxString::FromUTF8(db), s).size(); });
            // The largest peak of all the runs is reported, while the time is a median.
            statPeak = std::max(statPeak, x.peakKb);
            return x.ms;
        },
        [&] { return Once([&] { check = BareScan(cached, from, to); }).ms; });
    std::printf("report statistics over 7 days (%s .. %s), %d pairs of runs taken in turns (%s)\n",
                from.c_str(), to.c_str(), runs, qelbench::PlaceOf(inMemory));
    std::printf("  bare scan          %9.1f ms   peak %7ld kB   (checksum %.0f)\n", p.BareMedian(),
                barePeak, check);
    std::printf("  ComputeReportTexts %9.1f ms   peak %7ld kB   (%zu tags)\n", p.ProductMedian(),
                statPeak, tags);
    qelbench::PrintRatio("  ratio", p.Ratios());
    std::printf(" (goal <= 3)\n");

    // The time of each statistic, once, on a fresh copy.
    fresh();
    // The statistics are called directly here, without ComputeReportTexts and its path argument,
    // so the database path goes in through the settings.
    ReportSettings one = s;
    one.m_dbFile = wxString::FromUTF8(db);
    ReportContext c;
    // The dictionary is built ahead of the loop and is in none of the times below.
    BuildReportDictionary(c, one);
    int under = 0, over = 0;
    // The entries run in this order on one shared context and one database copy, so each starts
    // from what the earlier ones left. Reordering them can change the figures.
    const std::pair<const char*, std::function<void()>> parts[] = {
        {"BuildMarkerTables", [&] { BuildMarkerTables(c); }},
        {"CalcVoltageDeviation", [&] { CalcVoltageDeviation(c, under, over); }},
        {"CalcFrequencyDeviation", [&] { CalcFrequencyDeviation(c); }},
        {"CalcUnbalanceK2", [&] { CalcUnbalanceK2(c); }},
        {"CalcUnbalanceK0", [&] { CalcUnbalanceK0(c); }},
        {"CalcThd", [&] { CalcThd(c); }},
        {"CalcHarmonicsPhase x3",
         [&] {
             // The three phases are timed together as one figure.
             for (int p = 0; p < 3; ++p) CalcHarmonicsPhase(p, c);
         }},
        {"CalcInterharmonics", [&] { CalcInterharmonics(c); }},
        {"CalcPst", [&] { CalcPst(c); }},
        {"CalcPlt", [&] { CalcPlt(c); }},
        {"CountSwells/Dips/Interruptions",
         [&] { CountSwells(c), CountDips(c), CountInterruptions(c); }},
        {"CalcDailyMarkers", [&] { CalcDailyMarkers(c); }},
    };
    // Each figure is a single run, not a median, so small differences between program runs mean
    // little.
    for (const auto& part : parts) {
        const auto t0 = Clock::now();
        part.second();
        std::printf("    %-32s %8.1f ms\n", part.first,
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Removes the working copy with its folder; the cached database is a separate file and stays
    // for later runs.
    wxFileName::Rmdir(wxString::FromUTF8(dir), wxPATH_RMDIR_RECURSIVE);
    return 0;
}
