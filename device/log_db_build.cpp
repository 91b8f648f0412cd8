// The build of the log database and the waveform files from the .bin, with the carry-over of
// what another program keeps in an earlier database of the same name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>
// After the wrapper, whose own declarations it would otherwise meet first.
#include <sqlite3.h>

#include "device/defensive_db.h"
#include "device/device_link.h"
#include "device/log_database.h"
#include "device/readout_job.h"
#include "device/whole_file.h"

namespace {

const int kLogBuildLogs = 8;

// An identifier as an SQL name: in double quotes, a double quote inside doubled.
wxString QuoteSqlName(const wxString& name) {
    wxString q = name;
    q.Replace("\"", "\"\"");
    return "\"" + q + "\"";
}

// A file name as an SQLite URI ("file:" and the path, every byte outside the plain ones
// percent-encoded), so that the earlier database is attached read-only.
wxString ReadOnlyUri(const wxString& path) {
    static const char* hex = "0123456789ABCDEF";
    wxString uri = "file:";
    const wxScopedCharBuffer utf8 = path.utf8_str();
    for (const char* p = utf8.data(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?mode=ro";
}

wxString SqlError(const wxSQLite3Exception& e) {
    return wxString::Format("%d:", e.GetErrorCode()) + e.GetMessage();
}

constexpr const wxChar* kHeldText =
    wxS("База данных %s открыта другой программой, новая база данных не построена");
constexpr const wxChar* kFullText = wxS("Нет места на диске для базы данных %s");
constexpr const wxChar* kTooBigText = wxS("Файл базы данных %s слишком велик");
constexpr const wxChar* kHostileText =
    wxS("База данных %s содержит вызовы, недопустимые при переносе её таблиц, новая база данных "
        "не построена");

// A database failure as the user reads it: what happened to which file, in a sentence, then
// the library's own text in brackets. code is SQLite's, sysErr the system's errno behind it.
wxString DatabaseFailureText(const wxString& path, int code, int sysErr, const wxString& library) {
    const wxChar* what = wxS("Ошибка базы данных %s");
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            what = kHeldText;
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            what = wxS("База данных %s повреждена, новая база данных не построена");
            break;
        case SQLITE_FULL:
            what = kFullText;
            break;
        case SQLITE_TOOBIG:
            what = kTooBigText;
            break;
        case SQLITE_AUTH:
            what = kHostileText;
            break;
        default:
            if (sysErr == ENOSPC) what = kFullText;
            if (sysErr == EFBIG) what = kTooBigText;
    }
    return wxString::Format(what, path) + " (" + library + ")";
}

wxString DatabaseFailureText(const wxString& path, const wxSQLite3Exception& e, int sysErr) {
    return DatabaseFailureText(path, e.GetExtendedErrorCode(), sysErr, SqlError(e));
}

wxString HeldByAnotherText(const wxString& path, const wxString& why) {
    return wxString::Format(kHeldText, path) + " (" + why + ")";
}

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// The first journal file of SQLite's beside path ("" when there is none).
wxString CompanionOf(const wxString& path) {
    for (const char* suffix : kCompanions)
        if (wxFileName::Exists(path + suffix, wxFILE_EXISTS_ANY)) return path + suffix;
    return wxString();
}

// True when another process holds the shared memory of a database in WAL mode: it keeps a
// read lock on the byte after the eight locks of the index header (offset 128) while it has
// the database open. Seen without touching the files; a holder in this process is not seen
// here, SQLite's own locks find it. (Closing the descriptor would drop this process's own locks
// on the file: the build holds no connection to the earlier database while it asks.)
bool WalHeldElsewhere(const wxString& path) {
    const int fd = open((path + "-shm").fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 128;
    lock.l_len = 1;
    const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

// A rollback journal that SQLite plays back for nobody: empty, or its header zeroed, as
// journal_mode PERSIST and TRUNCATE leave it after each commit. (A hot one begins with its magic
// number; SQLite looks at the first byte alone.)
bool JournalIsCold(const wxString& journal) {
    const int fd = open(journal.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    unsigned char first = 0;
    const ssize_t n = read(fd, &first, 1);
    close(fd);
    return n == 0 || (n == 1 && first == 0);
}

// True when a process other than this one holds the RESERVED lock of the database open in h
// (or a stronger one): SQLite's own test before it plays a journal back.
bool WriterElsewhere(sqlite3* h) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return true;
    int reserved = 0;
    return file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK || reserved != 0;
}

// Why the earlier database at path, held in hold, is not the build's alone ("" when it is):
// another process has begun a write (it can only while the hold is a read transaction, on a
// read-only file), or a WAL, its index or a journal that SQLite would play back lies beside it.
// A cold journal is nobody's: under the hold, no writer can make it hot.
wxString HeldElsewhere(const wxString& path, sqlite3* hold) {
    if (sqlite3_txn_state(hold, "main") != SQLITE_TXN_WRITE && WriterElsewhere(hold))
        return wxS("запись другой программы");
    for (const char* suffix : {"-wal", "-shm"})
        if (wxFileName::Exists(path + suffix, wxFILE_EXISTS_ANY)) return path + suffix;
    const wxString journal = path + "-journal";
    if (wxFileName::Exists(journal, wxFILE_EXISTS_ANY) && !JournalIsCold(journal)) return journal;
    return wxString();
}

// An empty record: every byte 0x00 or 0xFF (erased or never written memory).
bool IsEmptyRecord(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0x00 && p[i] != 0xFF) return false;
    return true;
}

}  // namespace

// The database of a build, with the earlier one attached and an abort test inside long
// statements.
class BuildDatabase : public wxSQLite3Database {
  public:
    ~BuildDatabase() override { OnProgress(nullptr); }
    // The earlier database as "earlier", read-only.
    void Attach(const wxString& path) {
        wxSQLite3Statement st = PrepareStatement("ATTACH DATABASE ? AS earlier;");
        st.Bind(1, ReadOnlyUri(path));
        st.ExecuteUpdate();
        m_attached = true;
    }
    void Detach() {
        if (m_attached) ExecuteUpdate("DETACH DATABASE earlier;");
        m_attached = false;
    }
    // stop is asked now and then while a statement runs; true interrupts it.
    void OnProgress(std::function<bool()> stop) {
        m_stop = std::move(stop);
        sqlite3* h = static_cast<sqlite3*>(GetDatabaseHandle());
        if (!h) return;
        if (m_stop)
            sqlite3_progress_handler(h, 20000, &BuildDatabase::Progress, this);
        else
            sqlite3_progress_handler(h, 0, nullptr, nullptr);
    }
    bool Interrupted() const { return m_interrupted; }
    // Runs a statement of another program's schema, or the copy of its rows, under the guard of
    // the replay; what the guard denies fails it with SQLITE_AUTH.
    void Guarded(const std::function<void()>& run) {
        sqlite3* h = static_cast<sqlite3*>(GetDatabaseHandle());
        struct Off {
            sqlite3* h;
            ~Off() { sqlite3_set_authorizer(h, nullptr, nullptr); }
        } off{h};
        m_guard.denied.clear();
        sqlite3_set_authorizer(h, &SchemaCarryAuthorizer, &m_guard);
        try {
            run();
        } catch (const wxSQLite3Exception& e) {
            // A function refused fails as an error of SQL; it is the guard's refusal all the same.
            if (m_guard.denied.empty() || e.GetErrorCode() == SQLITE_AUTH) throw;
            throw wxSQLite3Exception(SQLITE_AUTH, wxString::FromUTF8(sqlite3_errmsg(h)));
        }
    }
    // Prepares sql under the guard (never runs it), so that what a carried view or trigger calls
    // is seen: a call the guard or the safety settings refuse raises SQLITE_AUTH. Any other
    // failure is the earlier file's own (a view over a table dropped since) and stays with it.
    void CheckGuarded(const wxString& sql) {
        Guarded([&] {
            sqlite3* h = static_cast<sqlite3*>(GetDatabaseHandle());
            sqlite3_stmt* st = nullptr;
            const int rc = sqlite3_prepare_v2(h, sql.utf8_str(), -1, &st, nullptr);
            const wxString why = wxString::FromUTF8(sqlite3_errmsg(h));
            sqlite3_finalize(st);
            if (rc != SQLITE_OK && (!m_guard.denied.empty() || why.StartsWith("unsafe use of")))
                throw wxSQLite3Exception(SQLITE_AUTH, why);
        });
    }
    // Defensive mode keeps virtual tables' shadow tables from direct writes; the build's own
    // copy of their rows needs it off for a moment.
    void SetDefensive(bool on) {
        sqlite3_db_config(static_cast<sqlite3*>(GetDatabaseHandle()), SQLITE_DBCONFIG_DEFENSIVE,
                          on ? 1 : 0, nullptr);
    }

  private:
    static int Progress(void* self) {
        BuildDatabase* db = static_cast<BuildDatabase*>(self);
        if (!db->m_stop || !db->m_stop()) return 0;
        db->m_interrupted = true;
        return 1;
    }
    std::function<bool()> m_stop;
    SchemaCarryGuard m_guard;
    bool m_attached = false;
    bool m_interrupted = false;
};

// The earlier database from its opening to the commit; let go however the build ends.
class EarlierDatabase : public wxSQLite3Database {
  public:
    ~EarlierDatabase() override {
        try {
            if (!IsOpen()) return;
            if (!GetAutoCommit()) ExecuteUpdate("ROLLBACK;");
            Close();
        } catch (const wxSQLite3Exception&) {
        }
    }
    sqlite3* Handle() { return static_cast<sqlite3*>(GetDatabaseHandle()); }
};

namespace {

// The files of one build: the database and the waveform files under temporary names, committed
// together or not at all. What SQLite made beside the temporary database goes with it.
class BuildFiles {
  public:
    explicit BuildFiles(const wxString& dbPath) : m_set(dbPath), m_db(dbPath, &m_set) {}
    ~BuildFiles() {
        if (m_committed) return;
        const wxString temp = m_db.TempPath();
        m_db.Discard();
        m_waves.clear();
        if (temp.empty()) return;
        for (const char* suffix : kCompanions)
            if (wxFileExists(temp + suffix)) wxRemoveFile(temp + suffix);
    }
    BuildFiles(const BuildFiles&) = delete;
    BuildFiles& operator=(const BuildFiles&) = delete;

    TempSet& Set() { return m_set; }
    WholeFileWriter& Database() { return m_db; }
    std::vector<std::unique_ptr<WholeFileWriter>>& Waves() { return m_waves; }
    // The earlier set's waveform files that the new one has not (fewer records, a record lost
    // to its checksum) go with the commit: no file of the earlier device stays beside it.
    bool Commit(const wxString& waveBase, wxString* reason) {
        std::vector<WholeFileWriter*> all = {&m_db};
        std::set<wxString> names;
        for (auto& w : m_waves) {
            all.push_back(w.get());
            names.insert(wxFileName(w->Path()).GetFullName());
        }
        std::vector<wxString> retire;
        const wxFileName base(waveBase);
        wxDir dir(base.GetPath().empty() ? wxString(".") : base.GetPath());
        wxString name;
        const wxString prefix = base.GetFullName() + "_wave_";
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, prefix + "*.csv", wxDIR_FILES); more;
             more = dir.GetNext(&name)) {
            wxString number;
            if (!name.StartsWith(prefix, &number) || !number.EndsWith(".csv", &number)) continue;
            unsigned long k = 0;
            // Only the names a build writes: the index in decimal, without leading zeros.
            if (number.ToULong(&k) && number == wxString::Format("%lu", k) && !names.count(name))
                retire.push_back(wxFileName(base.GetPath(), name).GetFullPath());
        }
        m_committed = CommitTogether(all, reason, nullptr, retire);
        return m_committed;
    }

  private:
    TempSet m_set;  // one mark and one lock for all the files of the build
    WholeFileWriter m_db;
    std::vector<std::unique_ptr<WholeFileWriter>> m_waves;
    bool m_committed = false;
};

}  // namespace

int ReadoutJob::OpenEarlierDatabase(const wxString& dbPath, wxString* encoding,
                                    EarlierDatabase* hold) {
    const wxString left = CompanionOf(dbPath);
    if (!wxFileName::FileExists(dbPath)) {
        if (left.empty()) return 0;
        // A journal without its database would be applied to the new file of that name.
        Fail(kReadoutDatabaseFailed,
             wxString::Format(wxS("Рядом с именем базы данных %s лежит файл журнала другой "
                                  "программы %s, новая база данных не построена"),
                              dbPath, left));
        return 1;
    }
    // Another program that has the database open in WAL mode: refused before the files are
    // touched, after a few seconds' grace.
    const wxLongLong until = wxGetLocalTimeMillis() + m_lockWaitMs;
    while (WalHeldElsewhere(dbPath)) {
        if (wxGetLocalTimeMillis() >= until || AbortRequested()) {
            Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, dbPath + "-shm"));
            return 1;
        }
        wxMilliSleep(50);
    }
    EarlierDatabase& db = *hold;
    try {
        // Opened as its format expects: a hot journal is rolled back, a WAL checkpointed into
        // the file and removed with its index, so no live journal of the final name is left.
        OpenDefensive(db, dbPath, WXSQLITE_OPEN_READWRITE);
        db.SetBusyTimeout(static_cast<int>(m_lockWaitMs));
        db.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
        if (!db.IsReadOnly()) {
            // Waits for a writer of another program, then refuses.
            db.ExecuteUpdate("BEGIN EXCLUSIVE;");
            db.ExecuteUpdate("COMMIT;");
            wxSQLite3ResultSet rs = db.ExecuteQuery("PRAGMA journal_mode = DELETE;");
            const wxString mode = rs.NextRow() ? rs.GetString(0) : wxString();
            rs.Finalize();
            if (!mode.IsSameAs("delete", false)) {
                db.Close();
                Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, "journal_mode " + mode));
                return 1;
            }
        }
        // Held from here to the commit: another program's write waits for the lock or fails in
        // that program (once the file is replaced, SQLite refuses to write it), and never goes
        // into a file that is about to be replaced. Taking the lock, SQLite plays a hot journal
        // back or waits for its writer, and passes over a cold one.
        db.ExecuteUpdate(db.IsReadOnly() ? "BEGIN;" : "BEGIN IMMEDIATE;");
        db.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
        wxSQLite3ResultSet rs = db.ExecuteQuery("PRAGMA encoding;");
        *encoding = rs.NextRow() ? rs.GetString(0) : wxString();
        rs.Finalize();
    } catch (const wxSQLite3Exception& e) {
        const int sysErr = db.IsOpen() ? db.GetSystemErrorCode() : 0;
        try {
            if (db.IsOpen()) db.Close();
        } catch (const wxSQLite3Exception&) {
        }
        Fail(kReadoutDatabaseFailed, DatabaseFailureText(dbPath, e, sysErr));
        return 1;
    }
    const wxString still = HeldElsewhere(dbPath, db.Handle());
    if (!still.empty()) {
        Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, still));
        return 1;
    }
    return 0;
}

int ReadoutJob::CarryOverTables(BuildDatabase& db, const wxString& earlierPath) {
    db.Attach(earlierPath);
    struct Entry {
        wxString type, name, table, sql, kind;  // kind: table, virtual or shadow
    };
    std::vector<Entry> entries;
    {
        wxSQLite3ResultSet rs = db.ExecuteQuery(
            "SELECT m.type, m.name, m.tbl_name, m.sql, coalesce(l.type, '') FROM "
            "earlier.sqlite_master AS m LEFT JOIN pragma_table_list AS l ON l.schema = 'earlier' "
            "AND l.name = m.name AND m.type = 'table' WHERE m.sql IS NOT NULL ORDER BY m.rowid;");
        while (rs.NextRow())
            entries.push_back({rs.GetString(0), rs.GetString(1), rs.GetString(2), rs.GetString(3),
                               rs.GetString(4)});
    }
    // Names of the objects the build makes itself.
    auto ownTable = [](const wxString& name) {
        if (name.IsSameAs("QelParams", false)) return true;
        for (int n = 0; n < kLogBuildLogs; ++n)
            if (name.IsSameAs(wxString::Format("QelLog%d", n), false)) return true;
        return false;
    };
    auto ownIndex = [](const wxString& name) {
        for (int n = 0; n < kLogBuildLogs; ++n)
            if (name.IsSameAs(wxString::Format("QelDateIndex%d", n), false)) return true;
        return false;
    };
    auto isCreate = [](const wxString& sql, const char* what) {
        return sql.Strip(wxString::leading).Upper().StartsWith(what);
    };
    // What comes over, in the order it is made; the rest is named in the result.
    std::vector<const Entry*> tables, virtuals, shadows, others;
    std::vector<wxString> kept;  // tables and views, for their indexes and triggers
    auto isKept = [&](const wxString& name) {
        for (const wxString& k : kept)
            if (k.IsSameAs(name, false)) return true;
        return false;
    };
    for (const Entry& e : entries) {
        if (e.name.Lower().StartsWith("sqlite_")) continue;  // SQLite's own
        if (e.type == "table" && ownTable(e.name) && e.kind == "table") continue;
        if (e.type == "index" && ownIndex(e.name) && e.name.Mid(12) == e.table.Mid(6) &&
            ownTable(e.table) && !e.table.IsSameAs("QelParams", false))
            continue;  // the date index of an earlier build's log
        const bool clash = ownTable(e.name) || ownIndex(e.name);
        if (!clash && e.type == "table" && e.kind == "table" && isCreate(e.sql, "CREATE TABLE")) {
            tables.push_back(&e);
            kept.push_back(e.name);
        } else if (!clash && e.type == "table" && e.kind == "virtual" &&
                   isCreate(e.sql, "CREATE VIRTUAL TABLE")) {
            virtuals.push_back(&e);
            kept.push_back(e.name);
        } else if (!clash && e.type == "table" && e.kind == "shadow") {
            shadows.push_back(&e);  // made by its virtual table, then filled
        } else if (!clash && e.type == "view" && isCreate(e.sql, "CREATE VIEW")) {
            others.push_back(&e);
            kept.push_back(e.name);
        } else if (!clash && (e.type == "index" || e.type == "trigger")) {
            others.push_back(&e);  // kept when its table or view is
        } else {
            m_notCarried.push_back(e.type + " " + e.name);
        }
    }
    // A shadow table whose virtual table does not come over cannot be made.
    for (auto it = shadows.begin(); it != shadows.end();) {
        bool owned = false;
        for (const Entry* v : virtuals)
            owned = owned || (*it)->name.Lower().StartsWith(v->name.Lower() + "_");
        if (owned) {
            ++it;
        } else {
            m_notCarried.push_back("table " + (*it)->name);
            it = shadows.erase(it);
        }
    }
    for (auto it = others.begin(); it != others.end();) {
        if ((*it)->type == "view" || isKept((*it)->table)) {
            ++it;
        } else {
            m_notCarried.push_back((*it)->type + " " + (*it)->name);
            it = others.erase(it);
        }
    }

    const size_t steps = tables.size() + virtuals.size();
    if (steps > 0) Report(kProgressText1, wxS("Перенос таблиц из прежней базы данных..."));
    // An abort is seen within a long copy too: the statement is interrupted.
    db.OnProgress([this] { return AbortRequested(); });
    db.ExecuteUpdate("BEGIN;");
    // A statement of the file runs alone (a prepared statement takes only the first one), and
    // only one that creates a thing of its entry's kind; it and the copy of the rows run under
    // the guard of the replay.
    auto create = [&](const wxString& sql) {
        db.Guarded([&] { db.PrepareStatement(sql).ExecuteUpdate(); });
    };
    auto copyRows = [&](const wxString& name) {
        const wxString q = QuoteSqlName(name);
        const wxString sql = "INSERT INTO main." + q + " SELECT * FROM earlier." + q + ";";
        db.Guarded([&] { db.ExecuteUpdate(sql); });
    };
    size_t step = 0;
    for (const Entry* t : tables) {
        Report(static_cast<int>(step++ * 100 / steps));
        if (AbortRequested()) return 3;  // closing the database rolls the copy back
        create(t->sql);
        copyRows(t->name);
    }
    // A virtual table made anew makes its shadow tables; their rows then come over as they
    // were, so its index is the earlier one exactly.
    for (const Entry* v : virtuals) {
        Report(static_cast<int>(step++ * 100 / steps));
        if (AbortRequested()) return 3;
        create(v->sql);
    }
    for (const Entry* s : shadows) {
        if (AbortRequested()) return 3;
        if (!db.TableExists(s->name, "main")) create(s->sql);
        db.SetDefensive(false);
        db.ExecuteUpdate("DELETE FROM main." + QuoteSqlName(s->name) + ";");
        copyRows(s->name);
        db.SetDefensive(true);
    }
    // The counters of AUTOINCREMENT columns, where the kept tables have them.
    if (db.TableExists("sqlite_sequence", "main") && db.TableExists("sqlite_sequence", "earlier")) {
        // The copy leaves each at the highest id copied; the earlier one may stand higher
        // (rows deleted since), and the next id must not come back. The new file holds only
        // the kept tables yet.
        db.ExecuteUpdate("DELETE FROM main.sqlite_sequence;");
        db.ExecuteUpdate(
            "INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM "
            "earlier.sqlite_sequence WHERE name IN "
            "(SELECT name FROM main.sqlite_master WHERE type = 'table');");
    }
    for (const Entry* e : others)
        if ((e->type == "index" &&
             (isCreate(e->sql, "CREATE INDEX") || isCreate(e->sql, "CREATE UNIQUE INDEX"))) ||
            e->type == "view")
            create(e->sql);
    // The numbers another program may keep in the file's header.
    for (const char* pragma : {"user_version", "application_id"}) {
        wxSQLite3ResultSet rs = db.ExecuteQuery(wxString("PRAGMA earlier.") + pragma + ";");
        const wxLongLong v = rs.NextRow() ? rs.GetInt64(0) : wxLongLong(0);
        rs.Finalize();
        if (v != 0)
            db.ExecuteUpdate(wxString::Format("PRAGMA main.%s = %lld;", pragma,
                                              static_cast<long long>(v.GetValue())));
    }
    // Triggers last: the copy must not set them off.
    for (const Entry* e : others)
        if (e->type == "trigger" && isCreate(e->sql, "CREATE TRIGGER")) create(e->sql);
    // What the carried views and triggers call is seen only when a statement uses them.
    for (const Entry* e : others) {
        const wxString q = "main." + QuoteSqlName(e->type == "view" ? e->name : e->table);
        if (e->type == "view") db.CheckGuarded("SELECT * FROM " + q + ";");
        if (e->type != "trigger") continue;
        // Every column set, so that a trigger of UPDATE OF some columns is coded too.
        wxString set;
        try {
            wxSQLite3Statement columns = db.PrepareStatement(
                "SELECT name FROM pragma_table_xinfo(?, 'main') WHERE hidden = 0;");
            columns.Bind(1, e->table);
            wxSQLite3ResultSet rs = columns.ExecuteQuery();
            while (rs.NextRow()) {
                const wxString c = QuoteSqlName(rs.GetString(0));
                set += (set.empty() ? "" : ", ") + c + " = " + c;
            }
        } catch (const wxSQLite3Exception&) {
            set.clear();  // a view of the earlier file that does not resolve
        }
        db.CheckGuarded("INSERT INTO " + q + " DEFAULT VALUES;");
        if (!set.empty()) db.CheckGuarded("UPDATE " + q + " SET " + set + ";");
        db.CheckGuarded("DELETE FROM " + q + ";");
    }
    db.ExecuteUpdate("COMMIT;");
    db.OnProgress(nullptr);
    db.Detach();
    return 0;
}

int ReadoutJob::CreateLogTables(const wxString& dbPath, const wxString& earlierPath,
                                const wxString& encoding) {
    BuildDatabase db;
    try {
        OpenDefensive(db, dbPath,
                      WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE | WXSQLITE_OPEN_URI);
        // The file takes the earlier one's text encoding, which an attached database must share.
        if (!encoding.empty()) db.ExecuteUpdate("PRAGMA encoding = '" + encoding.Upper() + "';");
        // The tables of others in an earlier database of the final name (the report's) stay:
        // they are carried over, the log tables are not.
        if (wxFileName::FileExists(earlierPath)) {
            try {
                if (CarryOverTables(db, earlierPath) == 3) return 3;
            } catch (const wxSQLite3Exception&) {
                if (db.Interrupted() || AbortRequested()) return 3;
                throw;
            }
        }
        for (int n = 0; n < kLogBuildLogs; ++n) {
            db.ExecuteUpdate(wxString::Format("DROP TABLE IF EXISTS QelLog%d;", n));
            db.ExecuteUpdate(LogTableCreateSql(n));
            db.ExecuteUpdate(wxString::Format(
                "CREATE INDEX IF NOT EXISTS QelDateIndex%d ON QelLog%d(Date_QEL);", n, n));
        }
        db.ExecuteUpdate("DROP TABLE IF EXISTS QelParams;");
        db.ExecuteUpdate(
            "CREATE TABLE QelParams (Param_id INTEGER PRIMARY KEY AUTOINCREMENT, Name CHAR(256), "
            "Serial CHAR(256), Udin INTEGER);");
        wxSQLite3Statement st =
            db.PrepareStatement("INSERT INTO QelParams (Name,Serial,Udin) VALUES (?,?,?);");
        st.Bind(1, IdentText(m_profile.info.data + kDevNameWord, 16));
        st.Bind(2, IdentText(m_profile.info.data + kSerialWord, 16));
        st.Bind(3, wxLongLong(static_cast<wxLongLong_t>(m_profile.settings.udin)));
        st.ExecuteUpdate();
        st.Finalize();
        db.Close();
    } catch (const wxSQLite3Exception& e) {
        // The earlier file is the one read (damaged, locked) or the new one written (disk
        // full): the user knows both by the final name.
        Fail(kReadoutDatabaseFailed,
             DatabaseFailureText(m_dbPath, e, db.IsOpen() ? db.GetSystemErrorCode() : 0));
        return 1;
    }
    return 0;
}

int ReadoutJob::ForEachRecord(wxFile& bin, uint32_t count, std::vector<uint8_t>& record,
                              const std::function<bool(uint32_t)>& use) {
    int emptyRun = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Report(static_cast<int>(uint64_t{i} * 100 / count));
        if (AbortRequested()) return 3;
        if (emptyRun == kEmptyRunEnd) break;
        if (bin.Read(record.data(), record.size()) != static_cast<ssize_t>(record.size()))
            break;  // the file ends inside the log
        if (IsEmptyRecord(record.data(), record.size())) {
            ++emptyRun;
            continue;
        }
        emptyRun = 0;
        if (!use(i)) return 1;
    }
    return 0;
}

int ReadoutJob::StoreLogs(wxFile& bin, const wxString& dbPath) {
    const ScaleTable scales = m_link->m_settings.scales;
    LogRecordParser parser;  // one for all logs: it carries values from record to record
    std::vector<uint8_t> record;
    std::vector<LogRow> rows;
    rows.reserve(kInsertBatchRows + 64);
    wxString insertError;
    int insertCode = 0, insertErrno = 0;
    auto insert = [&](int n) {
        return InsertLogRecord(dbPath, n, rows, &insertError, &insertCode, &insertErrno) == 0;
    };
    wxFileOffset p = 0;
    for (int n = 0; n < kLogBuildLogs; ++n) {
        Report(kProgressText1, wxString::Format(wxS("Идет обработка Журнала №%d"), n + 1));
        const LogSetup& setup = m_profile.logs[n];
        if (uint64_t{setup.rec_n} * setup.rec_s == 0) continue;
        const std::vector<int> families = CollectLogFamilies(n, m_profile);
        const size_t w = size_t{setup.rec_s} + kRecordHeaderWords;
        record.resize(2 * w);
        rows.clear();
        const int rc = ForEachRecord(bin, setup.rec_n, record, [&](uint32_t) {
            parser.Parse(n, m_profile, families, record.data(), rows, scales);
            if (rows.size() <= kInsertBatchRows) return true;
            if (!insert(n)) return false;
            rows.clear();
            return true;
        });
        Report(kProgressStageEnd);
        if (rc == 3) return 3;
        if (rc == 1 || (!rows.empty() && !insert(n))) {
            Fail(kReadoutDatabaseFailed,
                 DatabaseFailureText(m_dbPath, insertCode, insertErrno, insertError));
            return 1;
        }
        rows.clear();
        p += static_cast<wxFileOffset>(setup.rec_n) * static_cast<wxFileOffset>(w) * 2;
        bin.Seek(p);
    }
    return 0;
}

int ReadoutJob::WriteWaveFiles(wxFile& bin, const wxString& base, TempSet* set,
                               std::vector<std::unique_ptr<WholeFileWriter>>* files,
                               wxString* waveFailure) {
    Report(kProgressText1, wxS("Идет обработка Журнала Волна"));
    const LogSetup& wave = m_profile.logs[kWaveLog];
    if (uint64_t{wave.rec_n} * wave.rec_s == 0) return 0;
    std::vector<uint8_t> record(size_t{wave.rec_s} * 2);
    const int rc = ForEachRecord(bin, wave.rec_n, record, [&](uint32_t i) {
        if (wave.rec_s != kWaveRecordRegs) return true;
        std::unique_ptr<WholeFileWriter> file;
        const int written = StageWaveCsv(base, i, record.data(), &file, waveFailure, set);
        if (written == kWaveNotWritten) return false;  // the set would not be whole
        if (file) files->push_back(std::move(file));
        return true;
    });
    Report(kProgressStageEnd);
    return rc;
}

int ReadoutJob::BuildLogFiles(wxFile& bin, const wxString& dbPath) {
    const wxFileName fn(m_fileName);
    m_dbPath = dbPath;
    m_notCarried.clear();
    // What a killed or failed build of this name left behind goes first.
    RemoveStaleTempFiles(dbPath);
    wxString encoding;
    EarlierDatabase earlier;  // let go after the commit, with the set in place
    if (OpenEarlierDatabase(dbPath, &encoding, &earlier) != 0) return 1;
    BuildFiles files(dbPath);
    WholeFileWriter& db = files.Database();
    // SQLite writes the file itself; the writer keeps its name until the commit.
    if (!db.IsOk() || !db.Close()) {
        Fail(kReadoutDatabaseFailed,
             wxS("Ошибка создания файла базы данных: ") + dbPath + " (" + db.Error() + ")");
        return 1;
    }
    const int created = CreateLogTables(db.TempPath(), dbPath, encoding);
    if (created == 3) {
        Fail(kReadoutAborted, wxS("Построение базы данных прервано пользователем!"));
        return 3;
    }
    if (created != 0) return 1;

    wxString waveFailure;
    int rc = StoreLogs(bin, db.TempPath());
    if (rc == 0)
        rc = WriteWaveFiles(bin, fn.GetPathWithSep() + fn.GetName(), &files.Set(), &files.Waves(),
                            &waveFailure);
    bin.Close();
    if (rc == 3) {
        Fail(kReadoutAborted, wxS("Построение базы данных прервано пользователем!"));
        return 3;
    }
    if (rc == 1 && !waveFailure.empty()) Fail(kReadoutFileFailed, waveFailure);
    if (rc == 1) return 1;
    // Another program that opened the earlier database meanwhile would apply its journal to
    // the new file: the new set does not take the names then.
    const wxString held =
        earlier.IsOpen() ? HeldElsewhere(dbPath, earlier.Handle()) : CompanionOf(dbPath);
    if (!held.empty()) {
        Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, held));
        return 1;
    }
    // A cold journal left by a program that has ended goes while the hold keeps writers out (of
    // a read-only file, all but root's), so the new database never takes a name with a journal
    // beside it. Were it left, SQLite would pass over it all the same.
    if (earlier.IsOpen() && wxFileName::Exists(dbPath + "-journal", wxFILE_EXISTS_ANY))
        wxRemoveFile(dbPath + "-journal");
    wxString reason;
    if (!files.Commit(fn.GetPathWithSep() + fn.GetName(), &reason)) {
        Fail(kReadoutDatabaseFailed,
             wxS("Ошибка записи файла базы данных: ") + dbPath + " (" + reason + ")");
        return 1;
    }
    m_resultText = wxS("Построение базы данных успешно завершено!");
    if (!m_notCarried.empty()) {
        m_resultText += wxS("\nИз прежней базы данных не перенесено: ");
        for (size_t i = 0; i < m_notCarried.size(); ++i)
            m_resultText += (i ? ", " : "") + m_notCarried[i];
    }
    return 0;
}
