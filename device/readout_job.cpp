// The read-out worker's two stages: the transfer of the log memory into the .bin file and the
// build of the log database and waveform files from it.
#include "device/readout_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>

#include "device/device_link.h"
#include "device/log_database.h"
#include "device/udp_transfer.h"
#include "device/whole_file.h"

// From SQLite's own interface (its header clashes with the wrapper's names).
extern "C" {
struct sqlite3;
void sqlite3_progress_handler(sqlite3*, int, int (*)(void*), void*);
}

namespace {

const int kLogBuildLogs = 8;

// Bytes of log n in the log memory (0 for a log the profile leaves out).
uint64_t LogBytes(const DeviceProfile& p, int n) {
    const LogSetup& s = p.logs[n];
    if (s.rec_s == 0) return 0;
    const uint64_t rec = n == kWaveLog ? uint64_t{kWaveRecordRegs} * 2
                                       : (uint64_t{s.rec_s} + kRecordHeaderWords) * 2;
    return uint64_t{s.rec_n} * rec;
}

// Bytes of the log memory that the profile's setups describe (logs back to back).
uint64_t LogMemoryBytes(const DeviceProfile& p) {
    uint64_t total = 0;
    for (int n = 0; n < kLogCount; ++n) total += LogBytes(p, n);
    return total;
}

// The logs lie within the device's memory, each a whole number of its pages, and sizeKb
// (the size the device reports) fits too: the device lays every log out on whole pages.
bool LayoutFitsMemory(const DeviceProfile& p, uint32_t sizeKb) {
    const uint64_t capacity = uint64_t{p.pages} * p.pageSize;
    if (p.pageSize == 0 || uint64_t{sizeKb} * 1024 > capacity) return false;
    uint64_t total = 0;
    for (int n = 0; n < kLogCount; ++n) {
        const uint64_t bytes = LogBytes(p, n);
        if (bytes % p.pageSize != 0) return false;
        total += bytes;
    }
    return total <= capacity;
}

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

// The log database of a read-out into binPath: the .bin's name with the extension "db".
wxString LogDatabasePath(const wxString& binPath) {
    wxFileName fn(binPath);
    fn.SetExt("db");
    return fn.GetFullPath();
}

// True when a and b name one file: one absolute path, or, when both exist, one file under
// two names (a link, another spelling of the folder).
bool IsSameFile(const wxString& a, const wxString& b) {
    wxFileName fa(a), fb(b);
    for (wxFileName* f : {&fa, &fb}) f->Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (fa.GetFullPath() == fb.GetFullPath()) return true;
    struct stat sa, sb;
    return stat(fa.GetFullPath().fn_str(), &sa) == 0 && stat(fb.GetFullPath().fn_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when path is the registration database of the link's device, which the registration
// thread holds open while the device is connected: a build renamed over it would take the
// rows registered meanwhile with the file it replaces.
bool IsRegistrationDatabase(DeviceLink* link, const wxString& path) {
    wxString folder, name;
    {
        wxCriticalSectionLocker io(link->m_ioLock);
        folder = link->m_device.path;
        name = link->m_dbFileName;
    }
    if (name.empty()) return false;
    return IsSameFile(wxFileName(folder, name).GetFullPath(), path);
}

wxString RegistrationDatabaseText(const wxString& dbPath) {
    return wxS("Файл базы данных ") + dbPath +
           wxS(" - это база регистрации подключенного прибора, в нее идет запись. Выберите "
               "другое имя файла для чтения журналов.");
}

wxString DumpOverDatabaseText(const wxString& binPath) {
    return wxS("Файл с данными ") + binPath +
           wxS(" - это файл базы данных, двоичные данные из прибора записались бы поверх нее. "
               "Выберите для файла с данными другое имя (с расширением .bin).");
}

// The .bin pre-filled with 0x11 to kb blocks: the blocks arrive in any order.
bool PrefillBin(WholeFileWriter& bin, uint32_t kb) {
    std::vector<uint8_t> fill(64 * kLogBlockBytes, 0x11);
    uint64_t left = uint64_t{kb} * kLogBlockBytes;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, fill.size()));
        if (!bin.Write(fill.data(), n)) return false;
        left -= n;
    }
    return true;
}

}  // namespace

const wxString kReadingDataText = wxS("Идет чтение данных из прибора...");

const wxString kNoUdpOverSerialText =
    wxS("Журналы прибора читаются только по Ethernet: у связи по последовательному порту нет "
        "UDP-адреса прибора.");

wxString ReadoutSideFile(const DeviceRecord& device, const wxString& ext) {
    unsigned long part[4] = {0, 0, 0, 0};
    wxStringTokenizer tok(device.address.IPAddress(), ".");
    for (int i = 0; i < 4 && tok.HasMoreTokens(); ++i) {
        unsigned long v = 0;
        if (tok.GetNextToken().ToULong(&v)) part[i] = v & 0xFF;
    }
    return device.path + "/" +
           wxString::Format("%02lX%02lX%02lX%02lX%04X", part[0], part[1], part[2], part[3],
                            static_cast<unsigned>(device.address.Service() & 0xFFFF)) +
           ext;
}

wxString IdentText(const uint16_t* words, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const char lo = static_cast<char>(words[i] & 0xFF);
        const char hi = static_cast<char>(words[i] >> 8);
        if (!lo) break;
        bytes += lo;
        if (!hi) break;
        bytes += hi;
    }
    wxString text(bytes.c_str(), wxCSConv(wxFONTENCODING_CP1251));
    if (text.empty() && !bytes.empty()) text = wxString(bytes.c_str(), wxConvISO8859_1);
    return text;
}

wxString SafeFileNamePart(const wxString& text) {
    wxString out;
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        const bool bad =
            v < 0x20 || v == 0x7F || wxString(wxS("/\\:*?\"<>|")).Find(c) != wxNOT_FOUND;
        out += bad ? wxUniChar('_') : c;
    }
    if (out == wxS(".") || out == wxS("..")) out = wxString('_', out.length());
    return out;
}

int ReadProfileBlocks(DeviceLink* link, DeviceProfile* profile, ReadoutSink* sink) {
    int rc = 0;
    for (int log = 0; log < kLogCount; ++log) {
        rc = link->ReadLogSetup(static_cast<uint16_t>(log), &profile->logs[log], false);
        if (sink) sink->Report(log * 100 / 9, wxString());
        wxMilliSleep(20);
        if (rc != 0) break;
    }
    if (sink) sink->Report(kProgressStageEnd, wxString());
    return rc;
}

ReadoutJob::ReadoutJob(DeviceLink* link, const wxString& binPath, ReadoutSink* sink)
    : m_link(link), m_sink(sink), m_fileName(binPath) {
    m_deviceFolder = link->m_device.path;
    m_abortFile = ReadoutSideFile(link->m_device, ".abt");
    m_progressFile = ReadoutSideFile(link->m_device, ".pgs");
}

void ReadoutJob::Report(int code, const wxString& text) {
    if (m_sink) m_sink->Report(code, text);
}

void ReadoutJob::Fail(int code, const wxString& text) {
    m_resultCode = code;
    m_resultText = text;
}

bool ReadoutJob::AbortRequested() {
    if (m_sink && m_sink->StopRequested()) return true;
    return wxFileName::Exists(m_abortFile, wxFILE_EXISTS_ANY);
}

int ReadoutJob::ReadLayout(uint32_t* kbOut) {
    bool connected, hasUdp;
    {
        wxCriticalSectionLocker io(m_link->m_ioLock);
        connected = m_link->m_connected;
        hasUdp = m_link->HasUdpDevice();
    }
    if (!connected) {
        Fail(kReadoutNotConnected, wxS("Нет подключения к прибору!"));
        return 1;
    }
    // The log memory comes over UDP only: on a serial line every request would go nowhere
    // and the passes would never end.
    if (!hasUdp) {
        Fail(kReadoutLinkCannotCarry, kNoUdpOverSerialText);
        return 1;
    }
    // Requests to an address no device can have would go nowhere on every pass.
    wxIPV4address udpDevice;
    {
        wxCriticalSectionLocker io(m_link->m_ioLock);
        udpDevice = m_link->m_udpDevice;
    }
    const wxString unusable = UnusableDeviceAddress(udpDevice);
    if (!unusable.empty()) {
        Fail(kReadoutLinkCannotCarry,
             wxString::Format(wxS("Ошибка связи с прибором. Запрос на адрес %s:%u не отправлен "
                                  "(%s)"),
                              udpDevice.IPAddress(), static_cast<unsigned>(udpDevice.Service()),
                              unusable));
        return 1;
    }
    // Refused before anything is read: the registration keeps its file, and a database is
    // never overwritten by the raw dump of its own read-out.
    const wxString dbPath = LogDatabasePath(m_fileName);
    if (IsRegistrationDatabase(m_link, dbPath)) {
        Fail(kReadoutFileFailed, RegistrationDatabaseText(dbPath));
        return 1;
    }
    if (IsSameFile(m_fileName, dbPath) || IsRegistrationDatabase(m_link, m_fileName)) {
        Fail(kReadoutFileFailed, DumpOverDatabaseText(m_fileName));
        return 1;
    }
    m_link->InitProfile(&m_profile);
    Report(kProgressText1, wxS("Идет чтение профиля из прибора..."));
    if (ReadProfileBlocks(m_link, &m_profile, m_sink) != 0) {
        Fail(kReadoutProfileFailed, wxS("Ошибка чтения настроек прибора"));
        return 1;
    }
    uint32_t kb = 0;
    // A layout beyond the device's memory is no layout the device keeps: the file would be
    // pre-filled to whatever size the words claim.
    if (m_link->GetLogsSizeKb(&kb) != 0 || !LayoutFitsMemory(m_profile, kb)) {
        Fail(kReadoutSizeFailed, wxS("Ошибка вычисления размера файла."));
        return 1;
    }
    // Whole KiB rounded up, so that the end of the last log is transferred too.
    const uint64_t bytes = LogMemoryBytes(m_profile);
    kb = std::max<uint64_t>(kb, (bytes + kLogBlockBytes - 1) / kLogBlockBytes);
    if (kb == 0) {
        Fail(kReadoutSizeZero, wxS("Нулевой размера файла."));
        return 1;
    }
    *kbOut = kb;
    return 0;
}

int ReadoutJob::ReceiveBlocks(WholeFileWriter& bin, uint32_t kb, wxString* silence) {
    using Clock = std::chrono::steady_clock;
    uint32_t received = 0;
    std::vector<uint8_t> have(kb, 0);
    uint8_t buffer[kUdpBufferSize];
    int shownError = 0;  // the errno whose text is on the first status line, 0 for none
    // A device that has gone for good (cable, power, a wrong port) must not keep the passes
    // going for ever; a loss shorter than this is ridden out.
    const Clock::duration noAnswer = std::chrono::seconds(m_noAnswerSeconds);
    Clock::time_point lastBlock = Clock::now();
    while (received < kb) {
        for (uint32_t i = 0; i < kb; ++i) {
            Report(static_cast<int>(uint64_t{received} * 100 / kb));
            // Once per block index: built without the general formatter. The size in 1-Kbyte
            // blocks, the requests sent, the blocks received, the requests left unanswered
            // (asked again on the next pass).
            const std::string status = "Размер: " + std::to_string(kb) +
                                       " Кбайт Запросов: " + std::to_string(m_totalCount) +
                                       " Принято: " + std::to_string(m_goodCount) +
                                       " Без ответа: " + std::to_string(m_badCount);
            Report(kProgressText2, wxString::FromUTF8(status.c_str()));
            if (AbortRequested()) return 3;
            if (have[i]) continue;
            ++m_totalCount;
            int32_t b = static_cast<int32_t>(i);
            m_link->ReceiveDataBlock(b, buffer, sizeof buffer, m_blockTimeoutMs);
            // A request that could not be sent is a lost one; the first status line says why,
            // until a request goes out again.
            const int sendError = m_link->m_udpSocket ? m_link->m_udpSocket->SendError() : 0;
            if (sendError != shownError &&
                ClassifySendError(sendError) == SendFailure::NetworkState) {
                shownError = sendError;
                Report(kProgressText1, NetworkStateText(sendError));
            } else if (sendError == 0 && shownError != 0) {
                shownError = 0;
                Report(kProgressText1, kReadingDataText);
            }
            if (b < 0) ++m_badCount;
            if (b >= 0 && static_cast<uint32_t>(b) < kb && !have[b]) {
                const wxFileOffset at = static_cast<wxFileOffset>(b) * kLogBlockBytes;
                if (!bin.WriteAt(at, buffer + kUdpDataOffset, kLogBlockBytes)) return 1;
                have[b] = 1;
                ++received;
                ++m_goodCount;
                lastBlock = Clock::now();
            } else if (Clock::now() - lastBlock >= noAnswer) {
                // Only a block not yet held counts: a device repeating old ones brings nothing.
                const wxIPV4address& to = m_link->m_udpDevice;
                *silence = wxString::Format(
                    wxS("Прибор не отвечает: по адресу %s:%u за %u с не получено ни одного "
                        "блока"),
                    to.IPAddress(), static_cast<unsigned>(to.Service()), m_noAnswerSeconds);
                return 2;
            }
        }
    }
    return 0;
}

int ReadoutJob::ReadDeviceData() {
    wxLogNull quiet;  // failures are reported through the result text
    m_badCount = m_goodCount = m_totalCount = 0;
    uint32_t kb = 0;
    if (ReadLayout(&kb) != 0) return 1;

    // Under a temporary name until the transfer is complete: a failed or aborted read-out
    // leaves an earlier dump of the same name as it was. What killed read-outs left in this
    // folder goes first, whatever name they read into.
    RemoveStaleTempFilesIn(wxFileName(m_fileName).GetPath());
    WholeFileWriter bin(m_fileName);
    auto fileFailed = [&](const wxString& what) {
        Fail(kReadoutFileFailed,
             what + wxS(" файла с данными: ") + m_fileName + " (" + bin.Error() + ")");
        bin.Discard();
        return 1;
    };
    if (!bin.IsOk()) return fileFailed(wxS("Ошибка создания"));
    if (!PrefillBin(bin, kb)) return fileFailed(wxS("Ошибка записи"));
    if (m_link->OpenUdpSocket() != 0) {
        Fail(kReadoutLinkCannotCarry, wxS("Ошибка связи с прибором."));
        bin.Discard();
        return 1;
    }

    Report(kProgressText1, kReadingDataText);
    wxString silence;
    const int rc = ReceiveBlocks(bin, kb, &silence);
    Report(kProgressStageEnd);
    m_link->CloseUdpSocket();
    if (rc == 1) return fileFailed(wxS("Ошибка записи"));
    if (rc == 2) {
        bin.Discard();
        Fail(kReadoutLinkCannotCarry, silence);
        return 1;
    }
    if (rc == 3) {
        bin.Discard();
        Fail(kReadoutAborted, wxS("Чтение данных прервано пользователем!"));
        return 3;
    }
    if (!bin.Commit()) return fileFailed(wxS("Ошибка записи"));
    return 0;
}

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

int ReadoutJob::BuildLogDatabase() {
    wxLogNull quiet;
    wxFile bin;
    if (!wxFileName::FileExists(m_fileName) || !bin.Open(m_fileName, wxFile::read)) {
        Fail(kReadoutFileFailed, wxS("Ошибка открытия файла с данными"));
        return 1;
    }
    wxFileName fn(m_fileName);
    const wxString dbPath = LogDatabasePath(m_fileName);
    if (IsRegistrationDatabase(m_link, dbPath)) {
        Fail(kReadoutFileFailed, RegistrationDatabaseText(dbPath));
        return 1;
    }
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
