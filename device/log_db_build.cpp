// The build of the log database and the waveform files from the .bin, over a page copy of
// what another program keeps in an earlier database of the same name. The earlier database is
// held in SQLite's exclusive locking mode from before the copy to after the commit, and the new
// one from before its exchange to after that, so no other program reads, writes or makes a
// journal beside either meanwhile; once the build is whole the earlier WAL is checkpointed into
// its file, and only the main files change names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>
// After the wrapper, whose own declarations it would otherwise meet first.
#include <sqlite3.h>

#include "device/db_errors.h"
#include "device/defensive_db.h"
#include "device/device_link.h"
#include "device/log_database.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "device/regular_file.h"
#include "device/whole_file.h"

namespace {

const int kLogBuildLogs = 8;
// Pages of the earlier database copied between two abort tests.
const int kCopyPagesPerStep = 1024;

// An identifier as an SQL name: in double quotes, a double quote inside doubled.
wxString QuoteSqlName(const wxString& name) {
    wxString q = name;
    q.Replace("\"", "\"\"");
    return "\"" + q + "\"";
}

constexpr const wxChar* kHeldText =
    wxS("База данных %s открыта другой программой, новая база данных не построена");
constexpr const wxChar* kReplacedText =
    wxS("База данных %s заменена другой программой во время построения, новая база данных не "
        "построена");
constexpr const wxChar* kFullText = wxS("Нет места на диске для базы данных %s");
constexpr const wxChar* kTooBigText = wxS("Файл базы данных %s слишком велик");
constexpr const wxChar* kNotRegularText =
    wxS("%s - не обычный файл (канал, папка, устройство или ссылка), он оставлен как есть, новая "
        "база данных не построена");

// A database failure as the user reads it: what happened to which file, in a sentence, then
// the library's own text and the system's in brackets. code is SQLite's, sysErr the system's
// errno behind it; library is empty for a call of the program's own.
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
        default:
            if (sysErr == ENOSPC) what = kFullText;
            if (sysErr == EFBIG) what = kTooBigText;
    }
    // The system's own reason too: "disk I/O error" alone hides a full disk.
    wxString why = library;
    if (sysErr)
        why += (why.empty() ? "" : ": ") + wxSysErrorMsgStr(static_cast<unsigned long>(sysErr));
    return wxString::Format(what, path) + " (" + why + ")";
}

wxString DatabaseFailureText(const wxString& path, const wxSQLite3Exception& e, int sysErr) {
    return DatabaseFailureText(path, e.GetExtendedErrorCode(), sysErr, DbErrorText(e));
}

wxString HeldByAnotherText(const wxString& path, const wxString& why) {
    return wxString::Format(kHeldText, path) + " (" + why + ")";
}

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// Something other than a regular file (a FIFO, a folder, a device, a link) at the name: it is
// never opened, so nothing waits on it.
bool NotRegular(const wxString& path) { return !NotRegularFileReason(path, false).empty(); }

// The first journal file of SQLite's beside path ("" when there is none).
wxString CompanionOf(const wxString& path) {
    for (const char* suffix : kCompanions)
        if (wxFileName::Exists(path + suffix, wxFILE_EXISTS_ANY)) return path + suffix;
    return wxString();
}

// True when another process holds a lock of the given range of the file open in fd.
bool LockedElsewhere(int fd, off_t start, off_t len) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = len;
    return fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// True when another process holds the shared memory of a database in WAL mode: it keeps a
// read lock on the byte after the eight locks of the index header (offset 128) while it has
// the database open. Seen without touching the files; a holder in this process is not seen
// here, SQLite's own locks find it. (Closing the descriptor would drop this process's own locks
// on the file: asked only while the build holds no connection to the earlier database.)
bool WalHeldElsewhere(const wxString& path) {
    const int fd = OpenRegularFileForReading(path + "-shm", nullptr, false);
    if (fd < 0) return false;
    const bool held = LockedElsewhere(fd, 128, 1);
    close(fd);
    return held;
}

// A rollback journal that SQLite plays back for nobody: empty, or its header zeroed, as
// journal_mode PERSIST and TRUNCATE leave it after each commit. (A hot one begins with its magic
// number; SQLite looks at the first byte alone.)
bool JournalIsCold(const wxString& journal) {
    const int fd = OpenRegularFileForReading(journal, nullptr, false);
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

// An empty record: every byte 0x00 or 0xFF (erased or never written memory).
bool IsEmptyRecord(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0x00 && p[i] != 0xFF) return false;
    return true;
}

// Names of the objects the build makes itself.
bool IsOwnTable(const wxString& name) {
    if (name.IsSameAs("QelParams", false)) return true;
    for (int n = 0; n < kLogBuildLogs; ++n)
        if (name.IsSameAs(wxString::Format("QelLog%d", n), false)) return true;
    return false;
}

bool IsOwnIndex(const wxString& name) {
    for (int n = 0; n < kLogBuildLogs; ++n)
        if (name.IsSameAs(wxString::Format("QelDateIndex%d", n), false)) return true;
    return false;
}

}  // namespace

// The database of a build, with an abort test inside long statements.
class BuildDatabase : public wxSQLite3Database {
  public:
    ~BuildDatabase() override { OnProgress(nullptr); }
    sqlite3* Handle() { return static_cast<sqlite3*>(GetDatabaseHandle()); }
    // stop is asked now and then while a statement runs; true interrupts it.
    void OnProgress(std::function<bool()> stop) {
        m_stop = std::move(stop);
        // A closed connection's handle is gone, whatever the wrapper still holds.
        sqlite3* h = IsOpen() ? Handle() : nullptr;
        if (!h) return;
        if (m_stop)
            sqlite3_progress_handler(h, 20000, &BuildDatabase::Progress, this);
        else
            sqlite3_progress_handler(h, 0, nullptr, nullptr);
    }
    bool Interrupted() const { return m_interrupted; }

  private:
    static int Progress(void* self) {
        BuildDatabase* db = static_cast<BuildDatabase*>(self);
        if (!db->m_stop || !db->m_stop()) return 0;
        db->m_interrupted = true;
        return 1;
    }
    std::function<bool()> m_stop;
    bool m_interrupted = false;
};

// The earlier database from its opening to the commit; let go however the build ends. A
// descriptor of its own on the file shows whether the file at the name is still the one held
// (closed only after the connection: closing a descriptor of the file drops SQLite's locks).
class EarlierDatabase : public wxSQLite3Database {
  public:
    ~EarlierDatabase() override { LetGo(); }
    sqlite3* Handle() { return static_cast<sqlite3*>(GetDatabaseHandle()); }

    // Closes the hold. A WAL that was there before stays as it was; once the WAL is settled
    // (checkpointed and removed) the close must neither checkpoint nor remove anything by name,
    // which may be the new file's by now.
    void LetGo() {
        try {
            if (IsOpen()) {
                if (m_walBefore || m_settled)
                    sqlite3_db_config(Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                if (!GetAutoCommit()) ExecuteUpdate("ROLLBACK;");
                Close();
            }
        } catch (const wxSQLite3Exception&) {
        }
        if (m_probe >= 0) close(m_probe);
        m_probe = -1;
    }

    int m_probe = -1;
    bool m_wal = false;        // the file is in WAL mode
    bool m_walBefore = false;  // its WAL lay beside it before the build opened it
    bool m_settled = false;    // its WAL is in the file and no journal lies beside it
};

// The new database from before its first exchange to the end of the commit: in SQLite's
// exclusive locking mode, its last write transaction done, so whoever opens the file at the name
// meanwhile finds it locked. Its journal stays in memory, so the close touches no name.
class NewDatabaseHold : public wxSQLite3Database {
  public:
    ~NewDatabaseHold() override { LetGo(); }
    void LetGo() {
        try {
            if (IsOpen()) Close();
        } catch (const wxSQLite3Exception&) {
        }
    }
};

namespace {

// The files of one build: the database and the waveform files under the name's temporary
// names, committed together (with the new dump, when the read-out made one) or not at all.
// What SQLite made beside the temporary database goes with it.
class BuildFiles {
  public:
    BuildFiles(const wxString& dbPath, const NameLock* name) : m_name(name), m_db(dbPath, name) {}
    ~BuildFiles() {
        if (m_committed) return;
        const wxString temp = m_db.TempPath();
        m_db.Discard();
        m_waves.clear();
        if (temp.empty()) return;
        for (const char* suffix : kCompanions) unlink((temp + suffix).fn_str());
    }
    BuildFiles(const BuildFiles&) = delete;
    BuildFiles& operator=(const BuildFiles&) = delete;

    const NameLock* Name() const { return m_name; }
    WholeFileWriter& Database() { return m_db; }
    std::vector<std::unique_ptr<WholeFileWriter>>& Waves() { return m_waves; }
    // The earlier set's waveform files that the new one has not (fewer records, a record lost
    // to its checksum) go with the commit: no file of the earlier device stays beside it; so
    // does the earlier dump named in retireDump (a read-out that keeps none).
    bool Commit(const wxString& waveBase, WholeFileWriter* dump, const wxString& retireDump,
                wxString* reason, wxString* left) {
        std::vector<WholeFileWriter*> all = {&m_db};
        std::set<wxString> names;
        for (auto& w : m_waves) {
            all.push_back(w.get());
            names.insert(wxFileName(w->Path()).GetFullName());
        }
        if (dump) all.push_back(dump);
        // Every name of the set's own that the new one has not: the commit refuses what is no
        // regular file there.
        std::vector<wxString> retire;
        if (!retireDump.empty() &&
            wxFileName::Exists(retireDump, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
            retire.push_back(retireDump);
        const wxFileName base(waveBase);
        const wxString folder = base.GetPath().empty() ? wxString(".") : base.GetPath();
        if (DIR* d = opendir(folder.fn_str())) {
            while (const dirent* e = readdir(d)) {
                const wxString name(e->d_name, *wxConvFileName);
                if (WaveFileIndex(base.GetFullName(), name) >= 0 && !names.count(name))
                    retire.push_back(wxFileName(base.GetPath(), name).GetFullPath());
            }
            closedir(d);
        }
        m_committed = CommitReadoutSet(*m_name, all, retire, reason, left);
        return m_committed;
    }

  private:
    const NameLock* m_name;
    WholeFileWriter m_db;
    std::vector<std::unique_ptr<WholeFileWriter>> m_waves;
    bool m_committed = false;
};

}  // namespace

int ReadoutJob::OpenEarlierDatabase(const wxString& dbPath, EarlierDatabase* hold) {
    // SQLite would open these itself, and wait for ever on a FIFO.
    const wxString odd = NotRegularDatabaseFile(dbPath, false);
    if (!odd.empty()) {
        Fail(kReadoutDatabaseFailed, wxString::Format(kNotRegularText, odd));
        return 1;
    }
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
    db.m_probe = OpenRegularFileForReading(dbPath, nullptr, false);
    if (db.m_probe < 0) {
        // EINVAL: no regular file came to the name after the look above; else the system's.
        const int err = errno;
        Fail(kReadoutDatabaseFailed, err == EINVAL ? wxString::Format(kNotRegularText, dbPath)
                                                   : DatabaseFailureText(dbPath, 0, err, ""));
        return 1;
    }
    db.m_walBefore = wxFileName::Exists(dbPath + "-wal", wxFILE_EXISTS_ANY);
    try {
        // Nothing is written into the file here: taking the lock, SQLite plays a hot journal
        // back or waits for its writer, and passes over a cold one, as for any reader.
        OpenDefensive(db, dbPath, WXSQLITE_OPEN_READWRITE);
        db.SetBusyTimeout(static_cast<int>(m_lockWaitMs));
        // Held from here to the commit: in exclusive locking mode the lock a transaction takes
        // stays after it, so another program's open finds the file locked and makes no journal
        // beside it (a WAL opened so keeps its index in this process's memory). A read-only
        // file keeps its readers' lock: writers wait, and their journal is looked for at the
        // commit. The header is read, the schema is not.
        db.ExecuteUpdate("PRAGMA locking_mode = EXCLUSIVE;");
        db.ExecuteUpdate(db.IsReadOnly() ? "BEGIN;" : "BEGIN EXCLUSIVE;");
        db.ExecuteScalar("PRAGMA schema_version;");
        db.ExecuteUpdate("COMMIT;");
        // In WAL mode the read has opened the WAL; a rollback journal opens with a write alone.
        // (PRAGMA journal_mode would parse the whole schema, which the copy parses anyway.)
        sqlite3_file* journal = nullptr;
        db.m_wal = sqlite3_file_control(db.Handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER,
                                        &journal) == SQLITE_OK &&
                   journal && journal->pMethods;
    } catch (const wxSQLite3Exception& e) {
        const int sysErr = LastSystemError(db);
        try {
            if (db.IsOpen()) db.Close();
        } catch (const wxSQLite3Exception&) {
        }
        Fail(kReadoutDatabaseFailed, DatabaseFailureText(dbPath, e, sysErr));
        return 1;
    }
    return 0;
}

int ReadoutJob::SettleEarlierDatabase(const wxString& dbPath, EarlierDatabase& hold) {
    if (hold.IsReadOnly() && WriterElsewhere(hold.Handle())) {
        Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, wxS("запись другой программы")));
        return 1;
    }
    const wxString odd = NotRegularDatabaseFile(dbPath, false);
    if (!odd.empty()) {
        Fail(kReadoutDatabaseFailed, wxString::Format(kNotRegularText, odd));
        return 1;
    }
    try {
        if (hold.m_wal) {
            // Every frame into the file: the WAL left is empty and goes with its index.
            wxSQLite3ResultSet rs = hold.ExecuteQuery("PRAGMA wal_checkpoint(TRUNCATE);");
            const bool whole = rs.NextRow() && rs.GetInt(0) == 0;
            rs.Finalize();
            if (!whole) {
                Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, dbPath + "-wal"));
                return 1;
            }
        }
    } catch (const wxSQLite3Exception& e) {
        Fail(kReadoutDatabaseFailed, DatabaseFailureText(dbPath, e, LastSystemError(hold)));
        return 1;
    }
    hold.m_settled = true;
    // Under the hold nobody else has these open; a rollback journal here is a cold one, which
    // SQLite passed over.
    for (const char* suffix : kCompanions) {
        const wxString path = dbPath + suffix;
        if (!wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) continue;
        if (wxString(suffix) == "-journal" && !JournalIsCold(path)) {
            Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, path));
            return 1;
        }
        errno = 0;
        if (unlink(path.fn_str()) != 0) {
            Fail(kReadoutDatabaseFailed, wxS("Ошибка записи файла базы данных: ") + dbPath + " (" +
                                             path + ": " + wxSysErrorMsgStr(errno) + ")");
            return 1;
        }
    }
    return 0;
}

int ReadoutJob::CopyEarlierDatabase(BuildDatabase& db, EarlierDatabase& earlier) {
    Report(kProgressText1, wxS("Перенос таблиц из прежней базы данных..."));
    // From the hold itself: no other connection can read the file under its lock.
    sqlite3* src = earlier.Handle();
    // Read through a mapping rather than a read call per page (where the library maps files).
    sqlite3_exec(src, "PRAGMA mmap_size = 1073741824;", nullptr, nullptr, nullptr);
    sqlite3_backup* copy = sqlite3_backup_init(db.Handle(), "main", src, "main");
    bool aborted = false;
    int rc = copy ? SQLITE_OK : sqlite3_errcode(db.Handle());
    while (rc == SQLITE_OK) {
        if (AbortRequested()) {
            aborted = true;
            break;
        }
        rc = sqlite3_backup_step(copy, kCopyPagesPerStep);
        const int total = sqlite3_backup_pagecount(copy);
        if (total > 0)
            Report(static_cast<int>(int64_t{total - sqlite3_backup_remaining(copy)} * 100 / total));
    }
    if (copy) {
        const int finished = sqlite3_backup_finish(copy);
        if (rc == SQLITE_DONE || rc == SQLITE_OK) rc = finished;
    }
    const wxString why =
        wxString::FromUTF8(sqlite3_errcode(db.Handle()) != SQLITE_OK ? sqlite3_errmsg(db.Handle())
                                                                     : sqlite3_errstr(rc));
    if (aborted) return 3;
    if (rc != SQLITE_OK) throw wxSQLite3Exception(rc, why);
    // The copy takes a rollback journal mode whatever the earlier file's: the change is made in
    // the copy alone. Its journal stays in memory: a copy that fails is discarded whole.
    wxSQLite3ResultSet mode = db.ExecuteQuery("PRAGMA journal_mode = MEMORY;");
    const bool rollback = mode.NextRow() && mode.GetString(0).IsSameAs("memory", false);
    mode.Finalize();
    if (!rollback) throw wxSQLite3Exception(SQLITE_ERROR, wxS("journal_mode of the copy"));
    return 0;
}

void ReadoutJob::DropOwnObjects(BuildDatabase& db) {
    // What has a name of the build's own objects, or hangs on one of its tables: the build's
    // earlier tables and date indexes go silently, anything else of that name (a view QelLog5,
    // an index of another table named QelDateIndex2, a trigger on a log table) is named in the
    // result. Nothing else of the copy is touched.
    struct Entry {
        wxString type, name, table, sql;
    };
    std::vector<Entry> clashes;
    {
        // Only those rows come out of SQLite: a schema may hold thousands of others.
        wxString own;
        for (int n = 0; n < kLogBuildLogs; ++n)
            own += wxString::Format("'qellog%d','qeldateindex%d',", n, n);
        const wxString in = "IN (" + own + "'qelparams')";
        wxSQLite3ResultSet rs = db.ExecuteQuery(
            "SELECT type, name, tbl_name, coalesce(sql, '') FROM main.sqlite_schema WHERE "
            "(lower(name) " +
            in + " OR lower(tbl_name) " + in +
            ") AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid;");
        while (rs.NextRow()) {
            const Entry e{rs.GetString(0), rs.GetString(1), rs.GetString(2), rs.GetString(3)};
            const bool named = e.type != "trigger" && (IsOwnTable(e.name) || IsOwnIndex(e.name));
            if (!named && !IsOwnTable(e.table)) continue;
            const bool ownTable = e.type == "table" && IsOwnTable(e.name) &&
                                  !e.sql.Strip(wxString::leading).Upper().StartsWith("CREATE V");
            const bool ownIndex = e.type == "index" && IsOwnIndex(e.name) &&
                                  e.name.Mid(12) == e.table.Mid(6) && IsOwnTable(e.table) &&
                                  !e.table.IsSameAs("QelParams", false);
            if (ownTable || ownIndex) continue;
            m_notCarried.push_back(e.type + " " + e.name);
            if (named) clashes.push_back(e);
        }
    }
    // A table, view or index of another program named like one of the build's goes before the
    // build's own statements make theirs; what hangs on the build's tables goes with them.
    for (const Entry& e : clashes)
        db.ExecuteUpdate("DROP " + e.type.Upper() + " IF EXISTS main." + QuoteSqlName(e.name) +
                         ";");
}

int ReadoutJob::CreateLogTables(const wxString& dbPath, EarlierDatabase* earlier) {
    const bool carry = earlier != nullptr;
    BuildDatabase db;
    try {
        OpenDefensive(db, dbPath, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        // The earlier database comes over as its pages, whatever its schema: nothing of it is
        // run. Its tables of others (the report's) stay; the log tables are made anew.
        if (carry) {
            // The copy reaches the disk with the commit below, in one sync.
            db.ExecuteUpdate("PRAGMA synchronous = OFF;");
            if (CopyEarlierDatabase(db, *earlier) == 3) return 3;
            db.ExecuteUpdate("PRAGMA synchronous = FULL;");
        }
        db.OnProgress([this] { return AbortRequested(); });
        db.ExecuteUpdate("BEGIN;");
        if (carry) DropOwnObjects(db);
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
        db.OnProgress(nullptr);
        wxSQLite3Statement st =
            db.PrepareStatement("INSERT INTO QelParams (Name,Serial,Udin) VALUES (?,?,?);");
        st.Bind(1, IdentText(m_profile.info.data + kDevNameWord, 16));
        st.Bind(2, IdentText(m_profile.info.data + kSerialWord, 16));
        st.Bind(3, wxLongLong(static_cast<wxLongLong_t>(m_profile.settings.udin)));
        st.ExecuteUpdate();
        st.Finalize();
        db.ExecuteUpdate("COMMIT;");
        db.Close();
    } catch (const wxSQLite3Exception& e) {
        if (db.Interrupted() || AbortRequested()) return 3;
        // The earlier file is the one read (damaged, locked) or the new one written (disk
        // full): the user knows both by the final name.
        Fail(kReadoutDatabaseFailed,
             DatabaseFailureText(m_dbPath, e, LastSystemError(db)));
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

int ReadoutJob::WriteWaveFiles(wxFile& bin, const wxString& base, const NameLock* owner,
                               std::vector<std::unique_ptr<WholeFileWriter>>* files,
                               wxString* waveFailure) {
    Report(kProgressText1, wxS("Идет обработка Журнала Волна"));
    const LogSetup& wave = m_profile.logs[kWaveLog];
    if (uint64_t{wave.rec_n} * wave.rec_s == 0) return 0;
    std::vector<uint8_t> record(size_t{wave.rec_s} * 2);
    const int rc = ForEachRecord(bin, wave.rec_n, record, [&](uint32_t i) {
        if (wave.rec_s != kWaveRecordRegs) return true;
        // A folder or a FIFO of that name stays where it is, and the set is not built.
        const wxString name = base + wxString::Format("_wave_%u.csv", i);
        if (NotRegular(name)) {
            Fail(kReadoutDatabaseFailed, wxString::Format(kNotRegularText, name));
            return false;
        }
        std::unique_ptr<WholeFileWriter> file;
        const int written = StageWaveCsv(base, i, record.data(), &file, waveFailure, owner);
        if (written == kWaveNotWritten) return false;  // the set would not be whole
        if (file) files->push_back(std::move(file));
        return true;
    });
    Report(kProgressStageEnd);
    return rc;
}

int ReadoutJob::BuildLogFiles(wxFile& bin, const wxString& dbPath, WholeFileWriter* dump,
                              const wxString& retireDump) {
    const wxFileName fn(m_fileName);
    m_dbPath = dbPath;
    m_notCarried.clear();
    EarlierDatabase earlier;  // let go after the commit, with the set in place
    if (OpenEarlierDatabase(dbPath, &earlier) != 0) return 1;
    BuildFiles files(dbPath, m_name.get());
    WholeFileWriter& db = files.Database();
    // SQLite writes the file itself; the writer keeps its name until the commit, and a
    // descriptor of it through which the commit reads it under the hold's locks.
    db.KeepOpen();
    if (!db.IsOk() || !db.Close()) {
        Fail(kReadoutDatabaseFailed,
             wxS("Ошибка создания файла базы данных: ") + dbPath + " (" + db.Error() + ")");
        return 1;
    }
    const int created = CreateLogTables(db.TempPath(), earlier.IsOpen() ? &earlier : nullptr);
    if (created == 3) {
        Fail(kReadoutAborted, wxS("Построение базы данных прервано пользователем!"));
        return 3;
    }
    if (created != 0) return 1;

    wxString waveFailure;
    int rc = StoreLogs(bin, db.TempPath());
    if (rc == 0)
        rc = WriteWaveFiles(bin, fn.GetPathWithSep() + fn.GetName(), files.Name(), &files.Waves(),
                            &waveFailure);
    bin.Close();
    if (rc == 3) {
        Fail(kReadoutAborted, wxS("Построение базы данных прервано пользователем!"));
        return 3;
    }
    if (rc == 1 && !waveFailure.empty()) Fail(kReadoutFileFailed, waveFailure);
    if (rc == 1) return 1;
    // The set does not take the names when the file built from is no longer the one at the
    // name, or a database came where there was none.
    const bool replaced = earlier.IsOpen() ? !SameFileAt(earlier.m_probe, dbPath)
                                           : wxFileName::Exists(dbPath, wxFILE_EXISTS_ANY);
    if (replaced) {
        Fail(kReadoutDatabaseFailed, wxString::Format(kReplacedText, dbPath));
        return 1;
    }
    const wxString journal = earlier.IsOpen() ? wxString() : CompanionOf(dbPath);
    if (!journal.empty()) {
        Fail(kReadoutDatabaseFailed, HeldByAnotherText(dbPath, journal));
        return 1;
    }
    if (earlier.IsOpen() && SettleEarlierDatabase(dbPath, earlier) != 0) return 1;
    NewDatabaseHold hold;  // let go last, after the earlier database's
    try {
        OpenDefensive(hold, db.TempPath(), WXSQLITE_OPEN_READWRITE);
        hold.ExecuteUpdate("PRAGMA locking_mode = EXCLUSIVE;");
        hold.ExecuteQuery("PRAGMA journal_mode = MEMORY;").Finalize();
        hold.ExecuteUpdate("BEGIN EXCLUSIVE;");
        hold.ExecuteUpdate("COMMIT;");
    } catch (const wxSQLite3Exception& e) {
        Fail(kReadoutDatabaseFailed, DatabaseFailureText(m_dbPath, e, LastSystemError(hold)));
        return 1;
    }
    // The earlier database is the file held and carried, whatever stands at the name by now.
    db.Replaces(earlier.IsOpen() ? earlier.m_probe : -1);
    wxString reason, left;
    const bool committed =
        files.Commit(fn.GetPathWithSep() + fn.GetName(), dump, retireDump, &reason, &left);
    earlier.LetGo();
    hold.LetGo();
    if (!committed) {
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
    if (!left.empty()) m_resultText += "\n" + left;
    if (!m_cleanNotes.empty()) m_resultText += "\n" + m_cleanNotes;
    return 0;
}
