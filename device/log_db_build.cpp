// The build of the log database and the waveform files from the .bin, with the carry-over of
// what another program keeps in an earlier database of the same name.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wxsqlite3.h>
// After the wrapper, whose own declarations it would otherwise meet first.
#include <sqlite3.h>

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

  private:
    static int Progress(void* self) {
        BuildDatabase* db = static_cast<BuildDatabase*>(self);
        if (!db->m_stop || !db->m_stop()) return 0;
        db->m_interrupted = true;
        return 1;
    }
    std::function<bool()> m_stop;
    bool m_attached = false;
    bool m_interrupted = false;
};

namespace {

// The log database while it is built: a file beside the final one, removed with its journal
// unless it took the final name, so a failed or aborted build leaves no half database and an
// earlier one of that name as it was.
class DatabaseUnderConstruction {
  public:
    explicit DatabaseUnderConstruction(const wxString& path) : m_path(path) {}
    ~DatabaseUnderConstruction() { Remove(); }
    DatabaseUnderConstruction(const DatabaseUnderConstruction&) = delete;
    DatabaseUnderConstruction& operator=(const DatabaseUnderConstruction&) = delete;

    const wxString& Path() const { return m_path; }
    // Renames it over finalPath (through the file seam); on failure it is removed.
    bool Commit(const wxString& finalPath, wxString* error) {
        const bool ok = CommitTempFile(m_path, finalPath, error);
        if (ok) m_path.clear();  // the journal is gone once every connection has closed
        Remove();
        return ok;
    }

  private:
    void Remove() {
        if (m_path.empty()) return;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            if (wxFileExists(m_path + suffix)) wxRemoveFile(m_path + suffix);
        // What could not be removed (a folder turned read-only) the next build removes.
        ReleaseTempPath(m_path);
        m_path.clear();
    }
    wxString m_path;
};

}  // namespace

int ReadoutJob::CarryOverTables(BuildDatabase& db, const wxString& earlierPath) {
    db.Attach(earlierPath);
    struct Entry {
        wxString type, name, table, sql;
    };
    std::vector<Entry> entries;
    {
        wxSQLite3ResultSet rs = db.ExecuteQuery(
            "SELECT type, name, tbl_name, sql FROM earlier.sqlite_master WHERE sql IS NOT NULL "
            "ORDER BY rowid;");
        while (rs.NextRow())
            entries.push_back({rs.GetString(0), rs.GetString(1), rs.GetString(2), rs.GetString(3)});
    }
    // The tables this build makes anew never come over; nor do SQLite's own, nor virtual
    // tables (their module may be missing here; their data tables come over as tables).
    auto builds = [](const wxString& name) {
        if (name.Lower().StartsWith("sqlite_")) return true;
        if (name.IsSameAs("QelParams", false)) return true;
        for (int n = 0; n < kLogBuildLogs; ++n)
            if (name.IsSameAs(wxString::Format("QelLog%d", n), false)) return true;
        return false;
    };
    auto isCreate = [](const wxString& sql, const char* what) {
        return sql.Strip(wxString::leading).Upper().StartsWith(what);
    };
    std::vector<const Entry*> tables;
    for (const Entry& e : entries)
        if (e.type == "table" && !builds(e.name) && isCreate(e.sql, "CREATE TABLE"))
            tables.push_back(&e);
    std::vector<wxString> views;  // carried, with the triggers on them
    auto kept = [&](const wxString& table) {
        for (const Entry* t : tables)
            if (t->name.IsSameAs(table, false)) return true;
        for (const wxString& v : views)
            if (v.IsSameAs(table, false)) return true;
        return false;
    };
    if (tables.empty()) {
        db.Detach();
        return 0;
    }

    Report(kProgressText1, wxS("Перенос таблиц из прежней базы данных..."));
    // An abort is seen within a long copy too: the statement is interrupted.
    db.OnProgress([this] { return AbortRequested(); });
    db.ExecuteUpdate("BEGIN;");
    // A statement of the file runs alone (a prepared statement takes only the first one), and
    // only one that creates a thing of its entry's kind.
    auto create = [&](const wxString& sql) { db.PrepareStatement(sql).ExecuteUpdate(); };
    for (size_t i = 0; i < tables.size(); ++i) {
        Report(static_cast<int>(i * 100 / tables.size()));
        if (AbortRequested()) return 3;  // closing the database rolls the copy back
        create(tables[i]->sql);
        const wxString q = QuoteSqlName(tables[i]->name);
        db.ExecuteUpdate("INSERT INTO main." + q + " SELECT * FROM earlier." + q + ";");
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
    for (const Entry& e : entries) {
        if (e.type == "index" && kept(e.table) &&
            (isCreate(e.sql, "CREATE INDEX") || isCreate(e.sql, "CREATE UNIQUE INDEX")))
            create(e.sql);
        else if (e.type == "view" && isCreate(e.sql, "CREATE VIEW")) {
            create(e.sql);
            views.push_back(e.name);
        }
    }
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
    for (const Entry& e : entries)
        if (e.type == "trigger" && kept(e.table) && isCreate(e.sql, "CREATE TRIGGER"))
            create(e.sql);
    db.ExecuteUpdate("COMMIT;");
    db.OnProgress(nullptr);
    db.Detach();
    return 0;
}

int ReadoutJob::CreateLogTables(const wxString& dbPath, const wxString& earlierPath) {
    try {
        BuildDatabase db;
        db.Open(dbPath, wxEmptyString,
                WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE | WXSQLITE_OPEN_URI);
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
        Fail(kReadoutDatabaseFailed, SqlError(e));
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
            if (InsertLogRecord(dbPath, n, rows, &insertError) != 0) return false;
            rows.clear();
            return true;
        });
        Report(kProgressStageEnd);
        if (rc == 3) return 3;
        if (rc == 1 || (!rows.empty() && InsertLogRecord(dbPath, n, rows, &insertError) != 0)) {
            Fail(kReadoutDatabaseFailed, insertError);
            return 1;
        }
        rows.clear();
        p += static_cast<wxFileOffset>(setup.rec_n) * static_cast<wxFileOffset>(w) * 2;
        bin.Seek(p);
    }
    return 0;
}

int ReadoutJob::WriteWaveFiles(wxFile& bin, const wxString& base, wxString* waveFailure) {
    Report(kProgressText1, wxS("Идет обработка Журнала Волна"));
    const LogSetup& wave = m_profile.logs[kWaveLog];
    if (uint64_t{wave.rec_n} * wave.rec_s == 0) return 0;
    std::vector<uint8_t> record(size_t{wave.rec_s} * 2);
    const int rc = ForEachRecord(bin, wave.rec_n, record, [&](uint32_t i) {
        wxString failure;
        if (wave.rec_s == kWaveRecordRegs &&
            WriteWaveCsv(base, i, record.data(), &failure) == kWaveNotWritten &&
            waveFailure->empty())
            *waveFailure = failure;  // the build goes on; the first failure is reported
        return true;
    });
    Report(kProgressStageEnd);
    return rc;
}

int ReadoutJob::BuildLogFiles(wxFile& bin, const wxString& dbPath) {
    const wxFileName fn(m_fileName);
    // What a killed or failed build of this name left behind goes first.
    RemoveStaleTempFiles(dbPath);
    wxString reason;
    DatabaseUnderConstruction db(TempPathBeside(dbPath, &reason));
    if (db.Path().empty()) {
        Fail(kReadoutDatabaseFailed,
             wxS("Ошибка создания файла базы данных: ") + dbPath + " (" + reason + ")");
        return 1;
    }
    const int created = CreateLogTables(db.Path(), dbPath);
    if (created == 3) {
        Fail(kReadoutAborted, wxS("Построение базы данных прервано пользователем!"));
        return 3;
    }
    if (created != 0) return 1;

    wxString waveFailure;
    int rc = StoreLogs(bin, db.Path());
    if (rc == 0) rc = WriteWaveFiles(bin, fn.GetPathWithSep() + fn.GetName(), &waveFailure);
    bin.Close();
    if (rc == 1) return 1;
    if (rc == 3) {
        Fail(kReadoutAborted, wxS("Построение базы данных прервано пользователем!"));
        return 3;
    }
    if (!db.Commit(dbPath, &reason)) {
        Fail(kReadoutDatabaseFailed,
             wxS("Ошибка записи файла базы данных: ") + dbPath + " (" + reason + ")");
        return 1;
    }
    if (!waveFailure.empty()) {
        Fail(kReadoutFileFailed, waveFailure);
        return 1;
    }
    m_resultText = wxS("Построение базы данных успешно завершено!");
    return 0;
}
