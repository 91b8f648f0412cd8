// Loading a log or registration database into ReportData; busy and locked statements are retried,
// since qelcenter may be writing the same file.
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "device/defensive_db.h"
#include "device/regular_file.h"
#include "viewer/report_data.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_globals.h"

// Reads a measurement database through SQLite and sorts its rows into records, one per quantity,
// each holding a list of times and a flat array of values. LoadLodQelFile drops the old records,
// opens the file read-only and lets the tables present decide the path: a database with QelParams
// goes table by table through LoadOneExcelQel, one with Qel goes in a single pass through
// LoadRealTimeLogQel. Both name a record first and append rows after, because the row width is
// fixed when it is named. The helpers share g_db for error texts, so they work only while a load
// runs. Rows read before a failure stay in the records.
ReportRec ReportData[kReportDataMax];
// Records 0 to ReportDataN - 1 are in use; the slot at ReportDataN is the next to fill.
int ReportDataN = 0;
// Set only when the list of tables has been walked to its end, so it stays 0 after a load that
// failed earlier and for a registration database.
int LogTablesN = 0;

// The position of a name is its tag index, and w_names_rt must keep the same order. Only the first
// 25 of the 32 entries are filled; the rest are null pointers, which a search must not reach.
const char* const w_names[32] = {"Rec_id",
                                 "Date_QEL",
                                 "U0Unbalance_10M",
                                 "UHARMSUBGROUP_L1_10M",
                                 "UHARMSUBGROUP_L2_10M",
                                 "UHARMSUBGROUP_L3_10M",
                                 "FLICKER_10M",
                                 "UTHD_10M",
                                 "UIHARMSUBGROUP_L1_10M",
                                 "UIHARMSUBGROUP_L2_10M",
                                 "UIHARMSUBGROUP_L3_10M",
                                 "U2UNBALANCE_10M",
                                 "URMSUNDER_10M",
                                 "URMSOVER_10M",
                                 "DFREQ_10S",
                                 "MARKER_10S",
                                 "EVT_DATA",
                                 "IRMS",
                                 "IURMS",
                                 "URMS",
                                 "ACTPWR_PHASE",
                                 "REACTPWR_PHASE",
                                 "FULLPWR_PHASE",
                                 "COEFPWR_PHASE",
                                 "COSPHI"};

// Used for matching only: NameRecord takes the record's name from w_names. A row tagged
// "UUnbalance_U0" matches index 2 here, and its record is called "U0Unbalance_10M".
const char* const w_names_rt[32] = {"Rec_id",
                                    "Date_QEL",
                                    "UUnbalance_U0",
                                    "UHARMSUBGROUP_L1",
                                    "UHARMSUBGROUP_L2",
                                    "UHARMSUBGROUP_L3",
                                    "FLICKER_10M",
                                    "UTHD_10M",
                                    "UIHARMSUBGROUP_L1",
                                    "UIHARMSUBGROUP_L2",
                                    "UIHARMSUBGROUP_L3",
                                    "UUNBALANCE_U2",
                                    "URMSUNDER",
                                    "URMSOVER",
                                    "DFREQ_10S",
                                    "MARKER_10S",
                                    "EVT_DATA",
                                    "IRMS",
                                    "IURMS",
                                    "URMS",
                                    "ACTPWR_PHASE",
                                    "REACTPWR_PHASE",
                                    "FULLPWR_PHASE",
                                    "COEFPWR_PHASE",
                                    "COSPHI"};

namespace {

// Keeps the diagnostic lines of StepSql from mixing when several threads write them.
std::mutex stderr_lock;
sqlite3* g_db = nullptr;  // the connection of the load in progress

void Sleep50() { usleep(50 * 1000); }

// Matches without regard to ASCII case and returns the tag index, or -1 for a NULL or unknown tag;
// callers skip such rows.
int FindTag(const char* const* names, const unsigned char* tag) {
    if (!tag) return -1;
    for (int i = 0; i < kKnownTags; ++i)
        if (strcasecmp(names[i], (const char*)tag) == 0) return i;
    return -1;
}

// A table name as an SQL identifier, whatever characters it holds.
std::string QuoteIdent(const char* name) {
    std::string q = "\"";
    for (const char* p = name; *p; ++p) {
        // A quote inside the name is doubled, so that it does not end the identifier: a"b becomes
        // "a""b".
        if (*p == '"') q += '"';
        q += *p;
    }
    return q + "\"";
}

// The path as SQLite wants it (UTF-8): converted from the locale's charset when that is another.
std::string PathForSqlite(const char* path) {
    const char* cs = nl_langinfo(CODESET);
    if (!cs || strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "UTF8") == 0) return path;
    iconv_t cd = iconv_open("UTF-8", cs);
    if (cd == (iconv_t)-1) return path;
    static char out[10000];
    char* in = const_cast<char*>(path);
    // One byte of the buffer is held back for the terminating zero written after the conversion.
    size_t inLeft = std::strlen(path), outLeft = sizeof out - 1;
    char* o = out;
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != (size_t)-1 && inLeft == 0;
    *o = 0;
    iconv_close(cd);
    // A conversion that failed or left input over gives the path back unchanged instead of a cut
    // one.
    return ok ? std::string(out) : std::string(path);
}

// Bound to a scope, so that each early return of the load gives the normal cursor back.
struct WaitCursor {
    WaitCursor() { SetMouseCursor(kCursorWait); }
    ~WaitCursor() { SetMouseCursor(kCursorDefault); }
};

void OutOfMemory() { MessagePopup("Error", "Not enough memory"); }

bool g_emptyFile = false;  // the file of the load in progress has no byte

// A failed prepare or step told in the user's words, the database's own text kept after them
// for a report to the developers; shown before the caller's failure line.
void DbError(sqlite3* db) {
    const wxString lib = wxString::FromUTF8(db ? sqlite3_errmsg(db) : "out of memory");
    // The low byte is the primary result code. An extended code such as 267 (a kind of
    // SQLITE_CORRUPT) becomes 11 and still matches the tests below.
    const int code = db ? sqlite3_errcode(db) & 0xFF : SQLITE_NOMEM;
    wxString why;
    // Tested first because SQLite takes a file of zero bytes for a valid database without tables,
    // and the user would otherwise be told about missing logs.
    if (g_emptyFile)
        why = wxS("файл пуст");
    else if (code == SQLITE_NOTADB)
        why = wxS("файл не является базой данных");
    else if (code == SQLITE_CORRUPT)
        why = wxS("файл базы данных повреждён");
    else if (code == SQLITE_ERROR && lib.StartsWith("no such table"))
        why = wxS("в базе нет журналов прибора");
    else if (code == SQLITE_AUTH || lib.StartsWith("unsafe use of"))
        why = wxS("в базе есть недопустимый вызов");
    AppendStatus(wxS("Ошибка базы данных: ") + (why.empty() ? lib : why + wxS(" (") + lib + ")") +
                 "\n");
}

bool FileIsEmpty(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The end of a statement's rows, told from a read error (reported): true at SQLITE_DONE.
bool RowsEnded(int rc) {
    // Expects the code of the step that ended the loop. A loop left early still holds SQLITE_ROW,
    // which would be reported here as an error, so callers test for that first.
    if (rc == SQLITE_DONE) return true;
    DbError(g_db);
    return false;
}

// Value columns a row of this statement holds.
int ValueColumns(sqlite3_stmt* st) { return std::max(0, sqlite3_column_count(st) - 6); }

// Limits the count stored in the database to 0 up to kMaxValuesPerRow and to the columns really
// present. With 26 columns in the statement, 20 are left for values, so a stored count of 50 gives
// at most 20.
int ClampLen(sqlite3_int64 len, sqlite3_stmt* st) {
    if (len < 0) len = 0;
    if (len > kMaxValuesPerRow) len = kMaxValuesPerRow;
    return (int)std::min<sqlite3_int64>(len, ValueColumns(st));
}

// Must run before the first AppendRow, which uses valuesPerRow as the width of a row in the flat
// value array.
void NameRecord(ReportRec& r, int tag, int table, int vpr) {
    r.Clear();
    std::snprintf(r.name, sizeof r.name, "%s", w_names[tag]);
    r.tagIndex = tag;
    r.tableIndex = table;
    r.valuesPerRow = vpr;
}

// Appends one row; false when memory ran out (the record keeps its complete rows). A member
// the record does not hold (NULL) is kAbsentValue, never 0.
bool AppendRow(ReportRec& r, double t, sqlite3_stmt* st, bool integers) {
    // Row j occupies values from j * valuesPerRow on. Either container may throw while growing,
    // and rowCount is raised only after both have been filled.
    try {
        const size_t base = r.values.size();
        r.values.resize(base + r.valuesPerRow);
        r.times.push_back(t);
        for (int k = 0; k < r.valuesPerRow; ++k) {
            const int col = 6 + k;
            if (sqlite3_column_type(st, col) == SQLITE_NULL)
                r.values[base + k] = kAbsentValue;
            else
                r.values[base + k] = integers ? (double)sqlite3_column_int64(st, col)
                                              : sqlite3_column_double(st, col);
        }
    } catch (const std::bad_alloc&) {
        // rowCount still counts the complete rows, so both containers are cut back to it. If a
        // fourth row of 4 values fails, values returns to 12 entries and times to 3. Shrinking
        // allocates nothing, so it cannot fail in turn.
        r.values.resize((size_t)r.rowCount * r.valuesPerRow);
        r.times.resize(r.rowCount);
        return false;
    }
    ++r.rowCount;
    return true;
}

}  // namespace

void ReportRec::Clear() {
    name[0] = 0;
    valuesPerRow = 0;
    rowCount = 0;
    tagIndex = 0;
    tableIndex = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity of a
    // large log.
    std::vector<double>().swap(times);
    std::vector<double>().swap(values);
    // No row count equals -1, so the next search checks the order of the times afresh.
    m_checkedRows = -1;
}

// Returns the index of the first row whose time is t or later, or the row count when there is
// none. For times 10, 20, 30, a t of 20 gives 1, 25 gives 2 and 31 gives 3.
int ReportRec::FirstRowNotBefore(double t) const {
    const int n = std::min(rowCount, (int)times.size());
    if (std::isnan(t)) return n;
    // The verdict on the order is kept with the row count it was made for, so repeated searches
    // skip the full scan and appended rows bring a new check.
    if (m_checkedRows != n) {
        // is_sorted alone is not enough: comparisons with NaN are false, so a NaN time could pass
        // as ordered and mislead the binary search.
        m_ordered =
            std::is_sorted(times.begin(), times.begin() + n) &&
            std::none_of(times.begin(), times.begin() + n, [](double v) { return std::isnan(v); });
        m_checkedRows = n;
    }
    if (m_ordered)
        return (int)(std::lower_bound(times.begin(), times.begin() + n, t) - times.begin());
    // Registration rows are read without ORDER BY and may be out of order, hence the plain scan. A
    // NaN time is passed over, since the comparison is false.
    for (int j = 0; j < n; ++j)
        if (t <= times[j]) return j;
    return n;
}

// Accepts six groups of one to four digits with fixed separators, as in "2024-2-5 7:03:00", and
// blanks after them. NULL, other trailing text and impossible dates give false.
bool ParseDbDate(const unsigned char* text, double* t) {
    if (!text) return false;
    const char* p = (const char*)text;
    unsigned v[6];
    const char seps[6] = {'-', '-', ' ', ':', ':', 0};
    for (int i = 0; i < 6; ++i) {
        if (*p < '0' || *p > '9') return false;
        unsigned long n = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + (*p++ - '0');
            // The fifth digit ends the parse, which keeps n far from overflowing.
            if (++digits > 4) return false;
        }
        v[i] = (unsigned)n;
        // The last separator is 0, so nothing is consumed after the seconds.
        if (seps[i] && *p++ != seps[i]) return false;
    }
    while (*p == ' ') ++p;
    if (*p) return false;
    static const int mdays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const unsigned y = v[0], mo = v[1], d = v[2];
    if (mo < 1 || mo > 12 || d < 1 || (int)d > mdays[mo - 1]) return false;
    // February is allowed 29 days in the table and settled here: 2000 is a leap year, 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    if (v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
    return MakeDateTime(v[3], v[4], v[5], mo, d, y, t) == kUiOk;
}

// Returns 1 on success and 0 on failure. With 200 attempts 50 ms apart, a database that stays
// locked holds the caller for about 10 seconds.
int PrepareSql(sqlite3* db, sqlite3_stmt** stmt, const char* sql, int) {
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_prepare_v2(db, sql, -1, stmt, nullptr);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        Sleep50();
    }
    return rc == SQLITE_OK ? 1 : 0;
}

// Returns the last SQLite code as it is, so the caller must tell a row, the end and an error
// apart.
int StepSql(sqlite3_stmt* stmt, int label) {
    int rc = sqlite3_step(stmt);
    int tries = 0;
    while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 200) {
        if (rc == SQLITE_LOCKED) sqlite3_reset(stmt);
        Sleep50();
        ++tries;
        rc = sqlite3_step(stmt);
    }
    if (tries >= 200) {
        std::lock_guard<std::mutex> g(stderr_lock);
        std::fprintf(stderr, "SqlStep Timeout on handle: %d (rc = %d)\n", label, rc);
    }
    // One or two retries pass without a message.
    if (tries > 2) {
        std::lock_guard<std::mutex> g(stderr_lock);
        std::fprintf(stderr, "SqlStep tries on handle %d: %d\n", label, tries);
    }
    if (rc == SQLITE_MISUSE) {
        std::lock_guard<std::mutex> g(stderr_lock);
        std::fprintf(stderr, "sqlite3_step missuse ?? on handle %d\n", label);
    }
    return rc;
}

// Finds the distinct tags of the table, then runs one ordered query per known tag, each filling
// one record. Returns 0 on success, also when the record array fills up, and 1 after a read error
// or lack of memory.
int LoadOneExcelQel(const char* table, int ordinal) {
    sqlite3_stmt* tags = nullptr;
    const std::string ident = QuoteIdent(table);
    const std::string tagSql = "SELECT DISTINCT Tag FROM " + ident + ";";
    if (!PrepareSql(g_db, &tags, tagSql.c_str(), 1)) {
        DbError(g_db);
        sqlite3_finalize(tags);
        return 1;
    }
    const std::string rowSql = "SELECT * FROM " + ident + " WHERE Tag = ? ORDER BY Date_QEL;";
    int tagRc;
    while ((tagRc = StepSql(tags, 1)) == SQLITE_ROW) {
        const int tag = FindTag(w_names, sqlite3_column_text(tags, 0));
        if (tag < 0) continue;
        if (ReportDataN >= kReportDataMax) break;  // the record array is full
        sqlite3_stmt* rows = nullptr;
        if (!PrepareSql(g_db, &rows, rowSql.c_str(), 1)) {
            DbError(g_db);
            sqlite3_finalize(rows);
            sqlite3_finalize(tags);
            return 1;
        }
        // SQLITE_TRANSIENT makes SQLite copy the text, which belongs to the tags statement. The
        // tag is bound as stored, not as spelt in w_names, so the comparison finds its rows
        // whatever their case.
        sqlite3_bind_text(rows, 1, (const char*)sqlite3_column_text(tags, 0), -1, SQLITE_TRANSIENT);
        int rc = StepSql(rows, 1);
        // The first step stands outside the loop because the first row gives the record its width
        // and number type.
        if (rc != SQLITE_ROW) {
            const bool ended = RowsEnded(rc);
            sqlite3_finalize(rows);
            if (ended) continue;
            sqlite3_finalize(tags);
            return 1;
        }
        ReportRec& r = ReportData[ReportDataN];
        NameRecord(r, tag, ordinal, ClampLen(sqlite3_column_int64(rows, 4), rows));
        // Column 5 of the first row decides for the whole record: 0 means the values are read as
        // integers.
        const bool integers = sqlite3_column_int(rows, 5) == 0;
        bool memoryOk = true;
        for (; rc == SQLITE_ROW; rc = StepSql(rows, 1)) {
            double t;
            if (!ParseDbDate(sqlite3_column_text(rows, 3), &t)) continue;  // this row only
            if (!AppendRow(r, t, rows, integers)) {
                memoryOk = false;
                break;
            }
        }
        // A read error ends the load; the rows read before it stay.
        const bool readOk = !memoryOk || RowsEnded(rc);
        sqlite3_finalize(rows);
        // The slot is claimed only if a row was accepted. When no date could be parsed, it is
        // cleared and serves the next tag.
        if (r.rowCount > 0)
            ++ReportDataN;
        else
            r.Clear();
        if (!memoryOk) {
            sqlite3_finalize(tags);
            OutOfMemory();
            return 1;
        }
        if (!readOk) {
            sqlite3_finalize(tags);
            return 1;
        }
    }
    // SQLITE_ROW here means the loop stopped at a full array, which is not an error.
    const bool tagsOk = tagRc == SQLITE_ROW || RowsEnded(tagRc);
    sqlite3_finalize(tags);
    return tagsOk ? 0 : 1;
}

// Rows of all tags come mixed in one pass, and byTag leads from a tag to its record, -1 while it
// has none. The function takes over the statement and finalizes it.
int LoadRealTimeLogQel(sqlite3_stmt* stmt) {
    int byTag[kKnownTags];
    for (int& i : byTag) i = -1;
    int result = 0;
    int rc;
    while ((rc = StepSql(stmt, 1)) == SQLITE_ROW) {
        const int tag = FindTag(w_names_rt, sqlite3_column_text(stmt, 2));
        if (tag < 0) continue;
        double t;
        if (!ParseDbDate(sqlite3_column_text(stmt, 3), &t)) continue;
        if (byTag[tag] < 0) {
            // Goes on instead of stopping: tags that already have a record still receive their
            // rows.
            if (ReportDataN >= kReportDataMax) continue;
            byTag[tag] = ReportDataN++;
            NameRecord(ReportData[byTag[tag]], tag, 0,
                       ClampLen(sqlite3_column_int64(stmt, 5), stmt));
        }
        if (!AppendRow(ReportData[byTag[tag]], t, stmt, false)) {
            OutOfMemory();
            result = 1;
            break;
        }
    }
    // After a memory failure rc is still SQLITE_ROW, so the end test is skipped.
    if (result == 0 && !RowsEnded(rc)) result = 1;
    sqlite3_finalize(stmt);
    return result;
}

// Returns 0 on success and 1 on failure. The old data goes before the new file is opened, so a
// refused file leaves the viewer empty.
int LoadLodQelFile(const char* path) {
    Qel500Serial[0] = 0;
    DbType = 0;
    for (ReportRec& r : ReportData) r.Clear();
    ReportDataN = 0;
    LogTablesN = 0;
    WaitCursor wait;

    const std::string dbPath = PathForSqlite(path ? path : "");
    // SQLite would wait for ever on a FIFO at the database's name or at one of its journals'.
    const wxString refused = DatabaseFilesRefusal(wxString::FromUTF8(dbPath.c_str()));
    if (!refused.empty()) {
        MessagePopup("Error", wxS("Не удалось открыть ") + refused + wxS("."));
        return 1;
    }
    sqlite3* db = nullptr;
    if (OpenDefensive(dbPath.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &db) !=
        SQLITE_OK) {
        // A failed open can still leave a handle that has to be closed; closing a null one does
        // nothing.
        sqlite3_close(db);
        MessagePopup("Error", "Can't open file");
        return 1;
    }
    g_db = db;
    g_emptyFile = FileIsEmpty(path);
    // Closes the connection on each return below and sets g_db back to null through the reference.
    struct Close {
        sqlite3*& db;
        ~Close() {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    } close{g_db};

    sqlite3_stmt* st = nullptr;
    if (!PrepareSql(db, &st, "SELECT * FROM QelParams;", 1)) {
        // A failed prepare leaves st null, so this call does nothing and the error text is still
        // there for the test below.
        sqlite3_finalize(st);
        st = nullptr;
        // A registration database has no QelParams; any other failure is this file's own (a
        // view its safety settings refuse), told as it is.
        if (std::strncmp(sqlite3_errmsg(db), "no such table", 13) != 0) {
            DbError(db);
            return 1;
        }
        if (!PrepareSql(db, &st, "SELECT * FROM Qel;", 1)) {
            DbError(db);
            sqlite3_finalize(st);
            return 1;
        }
        DbType = 1;
    }
    // The statement is handed over and must not be finalized here.
    if (DbType == 1) return LoadRealTimeLogQel(st);

    // Only the first row is read. An empty QelParams is no error; the serial just stays empty.
    const int paramsRc = StepSql(st, 1);
    if (paramsRc == SQLITE_ROW) {
        // The serial is the text of the column, as qelcenter stores it.
        const unsigned char* serial = sqlite3_column_text(st, 2);
        std::snprintf(Qel500Serial, sizeof Qel500Serial, "%s", serial ? (const char*)serial : "");
    } else if (!RowsEnded(paramsRc)) {
        sqlite3_finalize(st);
        return 1;
    }
    sqlite3_finalize(st);

    if (!PrepareSql(db, &st, "SELECT name FROM sqlite_master WHERE type='table';", 1)) {
        DbError(db);
        sqlite3_finalize(st);
        return 1;
    }
    int ordinal = 0;
    int rc;
    while ((rc = StepSql(st, 1)) == SQLITE_ROW) {
        const char* name = (const char*)sqlite3_column_text(st, 0);
        // Any name beginning with "qellog" in any case is taken, such as "QelLog_3"; only these
        // tables use up an ordinal.
        if (!name || strncasecmp(name, "qellog", 6) != 0) continue;
        AppendStatus(
            wxString::Format(wxS("Запущена загрузка журнала %s\n"), wxString::FromUTF8(name)));
        ProcessDrawEvents();
        // name points into the current row of st, so st must not be stepped before this call
        // returns.
        if (LoadOneExcelQel(name, ordinal++) != 0) {
            sqlite3_finalize(st);
            return 1;
        }
        AppendStatus(wxS("Загрузка журнала закончена.\n"));
        ProcessDrawEvents();
    }
    const bool listed = RowsEnded(rc);
    sqlite3_finalize(st);
    LogTablesN = ordinal;
    return listed ? 0 : 1;
}
