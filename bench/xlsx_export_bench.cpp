// ExportLogsToXlsx's core on the 7-day report log database, all logs and tags, against plain
// sqlite3 reads and bare libxlsxwriter (constant memory) writing the same cells: cells per
// second and peak memory of both.
#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "bench/report_log_db.h"
#include "export/export_job.h"

using namespace qelbench;

namespace {

// Times ExportLogs against BareExport, which writes the same cells with nothing but sqlite3 and
// libxlsxwriter, and compares their memory peaks. main links the report database into a scratch
// folder and has NewestTags describe each of the eight logs; those tag lists feed both the export
// settings and the bare writer, so the two sides work from one plan. Each side first runs once
// between a peak reset and a peak reading, then Alternate runs them for the medians. The cell
// count comes from BareExport alone and serves for both rates, so Cells has to agree with what the
// export writes.
long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the present resident size, so a later
// reading covers only what ran since. The temporary stream closes at the end of the statement,
// which flushes the write before the caller goes on.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One tag of a log with its Len and Typ columns. The field order matters: NewestTags fills it by
// position from its SELECT.
struct TagInfo {
    std::string tag;
    int len, typ;
};

// The tags of the newest record of log n, in table order, as the settings dialog reads them.
std::vector<TagInfo> NewestTags(sqlite3* db, int n, long* rows) {
    std::vector<TagInfo> out;
    sqlite3_stmt* st = nullptr;
    // The row with the highest Base_id names the newest record, and the outer query takes all rows
    // of that record. An empty log yields no tags.
    const std::string q = "SELECT Tag,Len,Typ FROM QelLog" + std::to_string(n) +
                          " WHERE Rec_id=(SELECT Rec_id FROM QelLog" + std::to_string(n) +
                          " ORDER BY Base_id DESC LIMIT 1) ORDER BY Base_id";
    sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                       sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
    sqlite3_finalize(st);
    // This counts table rows, not records: a record with four tags adds four. A count that cannot
    // be read becomes 0, and main then leaves the log out.
    const std::string c = "SELECT COUNT(*) FROM QelLog" + std::to_string(n);
    sqlite3_prepare_v2(db, c.c_str(), -1, &st, nullptr);
    *rows = sqlite3_step(st) == SQLITE_ROW ? static_cast<long>(sqlite3_column_int64(st, 0)) : 0;
    sqlite3_finalize(st);
    return out;
}

// Value columns written for one row of the tag. The cap of 50 matches the Val0 to Val49 that
// BareExport selects: Len 64 gives 50 cells, Len 6 gives 6. Apart from the two named tags, a Typ
// other than 0 or 1 gives none, though its sheet still exists.
int Cells(const TagInfo& t) {
    if (t.tag == "EVT_DATA") return 5;
    if (t.tag == "NTP_TIME") return 1;
    return t.typ == 0 || t.typ == 1 ? std::min(t.len, 50) : 0;
}

// The same cells straight from sqlite3 into libxlsxwriter: one workbook per log.
long BareExport(sqlite3* db, const std::vector<std::vector<TagInfo>>& tags,
                const std::string& dir) {
    long cells = 0;
    for (int n = 0; n < 8; ++n) {
        if (tags[n].empty()) continue;
        lxw_workbook_options o = {};
        // In constant memory mode libxlsxwriter keeps just the current row of a sheet and drops
        // cells for earlier rows. Each sheet must therefore be filled top to bottom, which recRow
        // and rows[j] ensure by only growing.
        o.constant_memory = LXW_TRUE;
        o.use_zip64 = LXW_TRUE;
        const std::string path = dir + "/bare" + std::to_string(n) + ".xlsx";
        lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
        lxw_format* fmt = workbook_add_format(wb);
        format_set_num_format(fmt, "yyyy.mm.dd hh:mm:ss");
        lxw_worksheet* rec = workbook_add_worksheet(wb, "Rec_Id");
        lxw_worksheet* dat = workbook_add_worksheet(wb, "Date_QEL");
        worksheet_set_column(dat, 0, 0, 20, nullptr);
        std::vector<lxw_worksheet*> sheets;
        // Next free row of each tag's sheet; rows, sheets and tags[n] share one index.
        std::vector<uint32_t> rows(tags[n].size(), 0);
        for (const TagInfo& t : tags[n])
            sheets.push_back(workbook_add_worksheet(wb, t.tag.c_str()));
        sqlite3_stmt* st = nullptr;
        // Three leading columns come before the values, so Val k is read below as column 3 + k.
        std::string q = "SELECT Rec_id,Tag,Date_QEL";
        for (int i = 0; i < 50; ++i) q += ",Val" + std::to_string(i);
        // Sorting by Rec_id brings the rows of a record together, so a change of id is enough to
        // detect a new record.
        q += " FROM QelLog" + std::to_string(n) + " ORDER BY Rec_id";
        sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
        uint32_t recRow = 0;
        // Needed because current starts at 0: a first record whose id is 0 would otherwise look
        // already written.
        bool first = true;
        int current = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int id = sqlite3_column_int(st, 0);
            const char* tag = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            if (first || id != current) {
                first = false;
                current = id;
                const char* d = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                lxw_datetime dt = {};
                // dt starts zeroed, so parts the text lacks stay 0. Seconds are read as a double
                // because that is the type of the sec field.
                std::sscanf(d, "%d-%d-%d %d:%d:%lf", &dt.year, &dt.month, &dt.day, &dt.hour,
                            &dt.min, &dt.sec);
                worksheet_write_number(rec, recRow, 0, id, nullptr);
                worksheet_write_datetime(dat, recRow, 0, &dt, fmt);
                ++recRow;
                // The id and the date count as cells too: a record with a six-value tag and an
                // EVT_DATA row adds 2 + 6 + 5 = 13.
                cells += 2;
            }
            // A tag absent from the newest record has no sheet, so its row adds no values, though
            // its record still gets an id and a date.
            for (size_t j = 0; j < tags[n].size(); ++j) {
                if (tags[n][j].tag != tag) continue;
                const int c = Cells(tags[n][j]);
                for (int k = 0; k < c; ++k)
                    worksheet_write_number(sheets[j], rows[j], static_cast<lxw_col_t>(k),
                                           sqlite3_column_double(st, 3 + k), nullptr);
                ++rows[j];
                cells += c;
                break;
            }
        }
        sqlite3_finalize(st);
        // Closing assembles the file and frees the workbook with its sheets and formats, so it
        // belongs to the timed work and none of those pointers may be used after it.
        workbook_close(wb);
    }
    return cells;
}

// The workbooks of earlier passes removed, so that each pass writes new files.
void RemoveWorkbooks(const std::string& dir) {
    // Without wxDIR_DIRS the search stays in this folder, and the pattern spares the database link
    // that the next pass still needs.
    wxArrayString files;
    wxDir::GetAllFiles(wxString::FromUTF8(dir.c_str()), &files, wxS("*.xlsx"), wxDIR_FILES);
    for (const wxString& f : files) wxRemoveFile(f);
}

// Discards progress and never asks for a stop, so each export runs through without the cost of a
// display.
class Quiet : public ExportProgress {
  public:
    void Status(const wxString&) override {}
    void Gauge(int) override {}
    bool StopRequested() override { return false; }
};

}  // namespace

int main() {
    wxInitializer init;
    if (!init.IsOk()) return 1;
    const std::string source = ReportLogDatabase7();
    if (source.empty()) return 1;
    bool inMemory = false;
    const std::string dir = ScratchFolder("qelbench-xlsx", &inMemory);
    if (dir.empty()) return 1;
    // The workbooks go beside the database: a link keeps them out of the cache folder.
    const std::string dbPath = dir + "/report7.db";
    if (symlink(source.c_str(), dbPath.c_str()) != 0) return 1;

    sqlite3* db = nullptr;
    sqlite3_open_v2(source.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::vector<TagInfo>> tags(8);
    ExportSettings jobs[8];
    for (int n = 0; n < 8; ++n) {
        long rows = 0;
        tags[n] = NewestTags(db, n, &rows);
        ExportSettings& j = jobs[n];
        j.dbPath = wxString::FromUTF8(dbPath.c_str());
        j.xlsxName = wxS("bench_");
        j.recordLimit = 3000000;
        // Row count from NewestTags, the same figure that decides whether the log is included.
        j.recordCount = static_cast<int32_t>(rows);
        j.include = rows > 0;
        // A range this wide is meant to keep all records, since BareExport applies no date filter.
        j.exportFrom = wxDateTime(1, wxDateTime::Jan, 2000);
        j.exportTo = wxDateTime(1, wxDateTime::Jan, 2100);
        for (const TagInfo& t : tags[n]) {
            j.tags.push_back(wxString::FromUTF8(t.tag.c_str()));
            j.selected.push_back(1);
            j.types.push_back(t.typ);
            j.sizes.push_back(t.len);
        }
        if (rows == 0) tags[n].clear();
    }

    // One of each first, also the warm-up, with its peak memory: the high-water mark is reset
    // just before each.
    Quiet quiet;
    wxString text;
    int rc = 0;
    long cells = 0;
    // Old workbooks are deleted outside TimeMs, so the deletion is not charged to either side. rc
    // keeps the largest result, so a later success cannot hide an earlier positive one.
    auto exportPass = [&] {
        RemoveWorkbooks(dir);
        return TimeMs([&] { rc = std::max(rc, ExportLogs(jobs, quiet, &text)); });
    };
    auto barePass = [&] {
        RemoveWorkbooks(dir);
        return TimeMs([&] { cells = BareExport(db, tags, dir); });
    };
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    exportPass();
    const long exportPeak = StatusKb("VmHWM:") - before;
    ResetPeak();
    // The baseline is taken anew, since the export pass may have left memory resident that the
    // bare pass did not ask for.
    const long before2 = StatusKb("VmRSS:");
    barePass();
    const long barePeak = StatusKb("VmHWM:") - before2;

    const Pairs p = Alternate(7, 0, exportPass, barePass);
    // barePass reads through this connection, so it stays open until the last pair is done.
    sqlite3_close(db);

    // Medians are in milliseconds, hence the division: 500000 cells in 2500 ms make 200000 cells
    // per second.
    const double exportRate = cells / (p.ProductMedian() / 1000.0);
    const double bareRate = cells / (p.BareMedian() / 1000.0);
    std::printf(
        "report:7  %ld cells  ExportLogs median %.0f ms (%.0f cells/s, result %d: %s)  bare "
        "sqlite3 + libxlsxwriter median %.0f ms (%.0f cells/s)  ",
        cells, p.ProductMedian(), exportRate, rc, text.utf8_str().data(), p.BareMedian(), bareRate);
    const double ratio = PrintRatio("rate ratio", p.RateRatios());
    std::printf(" %s  peak RSS +%ld KiB (bare +%ld KiB)  (workbooks: %s)\n",
                ratio >= 0.5 ? "(goal >= 0.5 met)" : "(goal >= 0.5 NOT met)", exportPeak, barePeak,
                PlaceOf(inMemory));
    wxFileName::Rmdir(wxString::FromUTF8(dir.c_str()), wxPATH_RMDIR_RECURSIVE);
    return rc == 0 ? 0 : 1;
}
