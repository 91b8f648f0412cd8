// Log database build from small synthetic .bin files: tables and their exact texts, rows per
// record and family, empty runs, bad checksums, odd maps, waveform CSV files, rebuilds.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "device/device_link.h"
#include "device/log_database.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "device/register_table.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/readout_fixtures.h"
#include "support/held_temp.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

using When = qeltest::RecTime;

std::vector<uint8_t> LogRecord(uint64_t recNo, When t, const std::vector<uint16_t>& data, int recS,
                               bool badCrc = false) {
    return qeltest::EncodeLogRecord(recNo, t, data, recS, badCrc);
}

// A waveform record with its detector, flags and the frequencies 50.012, 49.998, 50.000 Hz.
std::vector<uint8_t> WaveRecord(uint64_t recNo, uint16_t detN, uint16_t flags, When t,
                                const std::map<int, int16_t>& samples, bool badCrc = false) {
    qeltest::WaveFields f;
    f.detector = detN;
    f.flags = flags;
    f.freq[1] = 49998;
    f.freq[2] = 50000;
    return qeltest::EncodeWaveRecord(recNo, t, samples, f, badCrc);
}

std::vector<uint8_t> Empty(size_t bytes, uint8_t fill = 0xFF) {
    return std::vector<uint8_t>(bytes, fill);
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& b) {
    to.insert(to.end(), b.begin(), b.end());
}

void SetMap(LogSetup& s, uint32_t recN, const std::vector<uint16_t>& regs, int recS) {
    s.rec_n = recN;
    s.rec_s = static_cast<uint16_t>(recS);
    for (size_t k = 0; k < regs.size(); ++k) s.reg[k] = regs[k];
}

// Reports the job makes, for checking the stages.
class RecordingSink : public ReadoutSink {
  public:
    void Report(int code, const wxString& text) override {
        codes.push_back(code);
        if (code == kProgressText1) texts1.push_back(text);
        if (onReport) onReport(code, text);
    }
    bool StopRequested() override { return stop; }
    int Count(int code) const {
        int n = 0;
        for (int c : codes) n += c == code;
        return n;
    }
    std::vector<int> codes;
    std::vector<wxString> texts1;
    bool stop = false;
    std::function<void(int, const wxString&)> onReport;
};

void Exec(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &h));
    char* err = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err)) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

// The database file being built in folder for the final name, in the program's folder there.
std::string DatabaseUnderConstruction(const std::string& folder, const std::string& name) {
    const std::string found = folder + "/" + kReadoutFolderName + "/" + name + ".db.new";
    EXPECT_TRUE(qeltest::FileExists(found)) << found;
    return found;
}

// What the program keeps in its folder inside folder.
std::vector<std::string> OwnFiles(const std::string& folder) {
    return qeltest::FileNames(folder + "/" + kReadoutFolderName);
}

std::string Fixed5(double v) {
    const qeltest::ScopedLocale point(LC_NUMERIC, "C");  // as SQLite prints, whatever the run's
    char b[64];
    std::snprintf(b, sizeof b, "%.5f", v);
    // SQLite gives back what it stored: a whole number as an integer, else the shortest real.
    double back = std::strtod(b, nullptr);
    if (back == std::floor(back) && std::fabs(back) < 1e15) {
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(back));
        return b;
    }
    std::snprintf(b, sizeof b, "%.15g", back);
    return b;
}

const When kT1{2024, 5, 1, 12, 10, 0};
const When kT2{2024, 5, 1, 12, 20, 30};

// Log 0: URMS L1 (32-bit), UKCR L1 (16-bit), a register the catalogue does not know, MARKER_10M,
// NTP_TIME (32-bit), FREQ_10S (32-bit); a 32-bit IRMS L1 at the last position of log 4.
const std::vector<uint16_t> kMap0 = {1000, 1001, 1028, 9999, 16155, 19040, 19041, 16000, 16001};
const int kRecS0 = 22;

class LogDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link.m_device.path = wxString::FromUTF8(dir.path());
        link.m_device.address.Hostname(wxS("192.168.0.5"));
        link.m_device.address.Service(502);
        for (int i = 0; i < kScaleSlots; ++i) link.m_settings.scales.divisor[i] = 1.0;
        link.m_settings.scales.divisor[0] = 100.0;   // voltages
        link.m_settings.scales.divisor[1] = 1000.0;  // currents
        bin = dir.file("dump.bin");
        db = dir.file("dump.db");
    }

    // Profile and memory of the main case.
    void MakeMain(ReadoutJob& job, bool withWave = true) {
        DeviceProfile& p = job.m_profile;
        std::memset(p.info.data, 0, sizeof p.info.data);
        const char name[] = "QEL-500";
        const char serial[] = "O'1234";
        for (size_t i = 0; i < sizeof name - 1; ++i)
            p.info.data[i / 2] |= static_cast<uint16_t>(name[i]) << (8 * (i % 2));
        for (size_t i = 0; i < sizeof serial - 1; ++i)
            p.info.data[16 + i / 2] |= static_cast<uint16_t>(serial[i]) << (8 * (i % 2));
        p.settings.udin = 3000000000u;
        SetMap(p.logs[0], 40, kMap0, kRecS0);
        SetMap(p.logs[1], 0, {1000, 1001}, 6);  // no records: no space, no rows
        SetMap(p.logs[4], 40, {1100, 1101, 1028, 0, 0, 1100}, 6);
        p.logs[8].rec_s = 12288;
        p.logs[8].rec_n = withWave ? 3 : 0;

        std::vector<uint8_t> mem;
        const size_t r0 = (kRecS0 + 10) * 2;
        // Log 0: two records, one with a bad checksum, 15 empty, one more, then 16 empty and
        // one that must not be read.
        const std::vector<uint16_t> d1 = {0x0000, 23012, 150, 0xABCD, 7, 0xE9DC, 0x8310, 0, 50012};
        Append(mem, LogRecord(17, kT1, d1, kRecS0));
        Append(mem, LogRecord(18, kT1, d1, kRecS0, true));
        for (int i = 0; i < 15; ++i) Append(mem, Empty(r0, i % 2 ? 0x00 : 0xFF));
        const std::vector<uint16_t> d2 = {0x0001, 0x0000, 99, 1, 0, 0, 1, 0xFFFF, 0xFFFF};
        Append(mem, LogRecord(0x100000013ull, kT2, d2, kRecS0));
        for (int i = 0; i < 16; ++i) Append(mem, Empty(r0));
        Append(mem, LogRecord(99, kT2, d1, kRecS0));
        mem.resize(40 * r0, 0xFF);
        // Log 4: one record.
        Append(mem, LogRecord(5, kT1, {0x0000, 0x1234, 77, 0, 0, 0xFFFF}, 6));
        mem.resize(40 * r0 + 40 * 32, 0xFF);
        if (withWave) {
            Append(mem, WaveRecord(1, 2, 0x0101, kT1, {{0, 100}, {1, -50}}));
            Append(mem, WaveRecord(2, 2, 0x0000, kT1, {{0, 100}}, true));
            Append(mem, WaveRecord(3, 2, 0x0000, kT2, {{2, -7}}));
        }
        mem.resize((mem.size() + 1023) / 1024 * 1024, 0x11);
        qeltest::WriteFile(bin, std::string(mem.begin(), mem.end()));
    }

    qeltest::TempDir dir;
    DeviceLink link;
    std::string bin, db;
};

}  // namespace

TEST(LogDatabaseText, CreateStatement) {
    const wxString sql = LogTableCreateSql(0);
    EXPECT_TRUE(sql.StartsWith(
        "CREATE TABLE IF NOT EXISTS QelLog0 ( Base_id INTEGER PRIMARY KEY AUTOINCREMENT, Rec_id "
        "INTEGER, Tag CHAR(256), Date_QEL DATETIME, Len INTEGER, Typ INTEGER,Val0 NUMERIC,Val1 "
        "NUMERIC,"))
        << sql;
    EXPECT_TRUE(sql.EndsWith(",Val48 NUMERIC,Val49 NUMERIC);")) << sql;
    EXPECT_TRUE(LogTableCreateSql(7).StartsWith("CREATE TABLE IF NOT EXISTS QelLog7 ("));
}

TEST(LogDatabaseText, NumbersIgnoreLocale) {
    EXPECT_EQ("230.12500", FormatFixed5(230.125));
    EXPECT_EQ("-0.00001", FormatFixed5(-0.00001));
    EXPECT_EQ("3.22143", FormatG(3.2214294433593756));
    EXPECT_EQ("0", FormatG(0.0));
    EXPECT_EQ("1e-05", FormatG(0.00001));
    EXPECT_EQ("50.012", FormatG(50.012));
}

TEST(LogDatabaseText, SideFileNames) {
    DeviceRecord r;
    r.path = wxS("/data/dev");
    r.address.Hostname(wxS("192.168.0.5"));
    r.address.Service(502);
    EXPECT_EQ(wxS("/data/dev/C0A8000501F6.abt"), ReadoutSideFile(r, ".abt"));
    EXPECT_EQ(wxS("/data/dev/C0A8000501F6.pgs"), ReadoutSideFile(r, ".pgs"));
}

TEST(LogDatabaseText, SerialMadeSafeForFileNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"0123", "0123"},
                 {"../../etc", ".._.._etc"},
                 {"a/b\\c", "a_b_c"},
                 {"x:y*z?\"<>|", "x_y_z_____"},
                 {"..", "__"},
                 {".", "_"},
                 {"tab\tend", "tab_end"},
                 {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(wxString(c.out), SafeFileNamePart(c.in)) << c.in;
}

TEST(LogFamilies, UnknownRegistersAndPairs) {
    DeviceProfile p;
    SetMap(p.logs[0], 1, kMap0, kRecS0);
    const std::vector<int> f = CollectLogFamilies(0, p);
    std::vector<wxString> tags;
    for (int h : f) tags.push_back(RegisterTable::m_grouped[RegisterTable::FamilyOfHead(h)].tag);
    EXPECT_EQ((std::vector<wxString>{"URMS", "UKCR", "FREQ_10S", "MARKER_10M", "NTP_TIME"}), tags);
    // A map made only of unknown registers ends (no endless loop) and lists nothing.
    SetMap(p.logs[1], 1, std::vector<uint16_t>(246, 65000), 246);
    EXPECT_TRUE(CollectLogFamilies(1, p).empty());
}

TEST_F(LogDatabaseTest, EveryTableHoldsExactlyTheRecords) {
    ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
    RecordingSink sink;
    job.m_sink = &sink;
    MakeMain(job);
    ASSERT_EQ(0, job.BuildLogDatabase()) << job.m_resultText;
    EXPECT_EQ(0, job.m_resultCode);
    EXPECT_EQ(wxS("Построение базы данных успешно завершено!"), job.m_resultText);

    // The tables as the readers expect them.
    const auto master =
        qeltest::SqlRows(db,
                         "SELECT name FROM sqlite_master WHERE type='table' AND name "
                         "LIKE 'Qel%' ORDER BY name");
    EXPECT_EQ((std::vector<std::string>{"QelLog0", "QelLog1", "QelLog2", "QelLog3", "QelLog4",
                                        "QelLog5", "QelLog6", "QelLog7", "QelParams"}),
              master);
    // SQLite keeps the statement without its "IF NOT EXISTS" and the closing semicolon.
    wxString created = LogTableCreateSql(3).BeforeLast(';');
    created.Replace("IF NOT EXISTS ", "");
    EXPECT_EQ(std::vector<std::string>{created.ToStdString()},
              qeltest::SqlRows(db, "SELECT sql FROM sqlite_master WHERE name='QelLog3'"));
    EXPECT_EQ(std::vector<std::string>{"CREATE INDEX QelDateIndex5 ON QelLog5(Date_QEL)"},
              qeltest::SqlRows(db, "SELECT sql FROM sqlite_master WHERE name='QelDateIndex5'"));
    EXPECT_EQ(std::vector<std::string>{"1|QEL-500|O'1234|3000000000"},
              qeltest::SqlRows(db, "SELECT * FROM QelParams"));

    const ScaleTable& sc = link.m_settings.scales;
    const std::string urms1 = Fixed5(23012 / sc.GetDivisor(1));
    const std::string freq1 = Fixed5(50012 / sc.GetDivisor(4));
    const std::vector<std::string> log0 = qeltest::SqlRows(
        db,
        "SELECT Base_id,Rec_id,Tag,Date_QEL,Len,Typ,Val0,Val1,Val2,Val3 FROM QelLog0 ORDER "
        "BY Base_id");
    const std::vector<std::string> expect0 = {
        "1|17|URMS|2024-05-01 12:10:00|3|1|" + urms1 + "|NULL|NULL|NULL",
        "2|17|UKCR|2024-05-01 12:10:00|3|1|" + Fixed5(150 / sc.GetDivisor(12)) + "|NULL|NULL|NULL",
        "3|17|FREQ_10S|2024-05-01 12:10:00|1|1|" + freq1 + "|NULL|NULL|NULL",
        "4|17|MARKER_10M|2024-05-01 12:10:00|1|0|7|NULL|NULL|NULL",
        "5|17|NTP_TIME|2024-05-01 12:10:00|1|0|3923542800|NULL|NULL|NULL",
        // Record 0x100000013: Rec_id is its low 32 bits; 0xFFFFFFFF as an unsigned number
        // scaled; NTP_TIME 1; URMS 65536.
        "6|19|URMS|2024-05-01 12:20:30|3|1|" + Fixed5(65536 / sc.GetDivisor(1)) + "|NULL|NULL|NULL",
        "7|19|UKCR|2024-05-01 12:20:30|3|1|" + Fixed5(99 / sc.GetDivisor(12)) + "|NULL|NULL|NULL",
        "8|19|FREQ_10S|2024-05-01 12:20:30|1|1|" + Fixed5(4294967295.0 / sc.GetDivisor(4)) +
            "|NULL|NULL|NULL",
        "9|19|MARKER_10M|2024-05-01 12:20:30|1|0|0|NULL|NULL|NULL",
        "10|19|NTP_TIME|2024-05-01 12:20:30|1|0|1|NULL|NULL|NULL",
    };
    EXPECT_EQ(expect0, log0);
    // The 32-bit register at the last map position does not take the checksum word.
    EXPECT_EQ((std::vector<std::string>{
                  "5|UKCR|3|1|" + Fixed5(77 / sc.GetDivisor(12)) + "|NULL|NULL",
                  "5|IRMS|3|1|" + Fixed5(0x1234 / sc.GetDivisor(2)) + "|NULL|NULL"}),
              qeltest::SqlRows(
                  db, "SELECT Rec_id,Tag,Len,Typ,Val0,Val1,Val2 FROM QelLog4 ORDER BY Base_id"));
    for (int n : {1, 2, 3, 5, 6, 7})
        EXPECT_EQ(std::vector<std::string>{"0"},
                  qeltest::SqlRows(db, "SELECT count(*) FROM QelLog" + std::to_string(n)));

    // Stages: one 400 per log with records, one for the waveform log; the texts in order.
    EXPECT_EQ(3, sink.Count(kProgressStageEnd));
    ASSERT_EQ(9u, sink.texts1.size());
    EXPECT_EQ(wxS("Идет обработка Журнала №1"), sink.texts1[0]);
    EXPECT_EQ(wxS("Идет обработка Журнала №8"), sink.texts1[7]);
    EXPECT_EQ(wxS("Идет обработка Журнала Волна"), sink.texts1[8]);

    // Waveform files: records 0 and 2; record 1 has a bad checksum.
    EXPECT_TRUE(qeltest::FileExists(dir.file("dump_wave_0.csv")));
    EXPECT_FALSE(qeltest::FileExists(dir.file("dump_wave_1.csv")));
    EXPECT_TRUE(qeltest::FileExists(dir.file("dump_wave_2.csv")));

    // A second read-out into the same file replaces its tables and leaves others alone.
    Exec(db, "CREATE TABLE Extra (x INTEGER); INSERT INTO Extra VALUES (42);");
    ReadoutJob again(&link, wxString::FromUTF8(bin), nullptr);
    MakeMain(again, false);
    ASSERT_EQ(0, again.BuildLogDatabase()) << again.m_resultText;
    EXPECT_EQ(std::vector<std::string>{"10"}, qeltest::SqlRows(db, "SELECT count(*) FROM QelLog0"));
    EXPECT_EQ(std::vector<std::string>{"1"},
              qeltest::SqlRows(db, "SELECT min(Base_id) FROM QelLog0"));
    EXPECT_EQ(std::vector<std::string>{"1"},
              qeltest::SqlRows(db, "SELECT count(*) FROM QelParams"));
    EXPECT_EQ(std::vector<std::string>{"42"}, qeltest::SqlRows(db, "SELECT x FROM Extra"));
}

TEST(WaveCsv, ByteExact) {
    qeltest::TempDir dir;
    const auto rec = WaveRecord(0x0001000000000002ull, 3, 0x0101, {2023, 12, 25, 14, 30, 5},
                                {{0, 100}, {1, -50}, {12269, 1}});
    const wxString base = wxString::FromUTF8(dir.file("dump"));
    ASSERT_EQ(kWaveWritten, WriteWaveCsv(base, 4, rec.data()));
    std::string expect = "U1;I1;U2;I2;U3;I3;REC_ID;DET_N;FREQ1;FREQ2;FREQ3;DATE;TIME;\r\n";
    expect +=
        "0.80495;-0.0361633;0;0;0;0;281474976710658;3;50.012;49.998;50;2023-12-25;14:30:05;\r\n";
    for (int i = 1; i < 2044; ++i) expect += "0;0;0;0;0;0;\r\n";
    expect += "0;0;0;0;0;0.000723267;\r\n";
    EXPECT_EQ(expect, qeltest::ReadFile(dir.file("dump_wave_4.csv")));

    // Range flags 0: the 400 V and the small current factor.
    const auto low = WaveRecord(1, 0, 0, {2023, 1, 2, 3, 4, 5}, {{0, 100}, {1, -50}});
    const std::string text = WaveCsvText(low.data());
    EXPECT_NE(std::string::npos, text.find("\r\n3.22143;-0.00903625;0;0;0;0;1;0;"))
        << text.substr(0, 200);

    auto bad = rec;
    bad[100] ^= 1;
    EXPECT_EQ(kWaveBadCrc, WriteWaveCsv(wxString::FromUTF8(dir.file("bad")), 0, bad.data()));
    EXPECT_FALSE(qeltest::FileExists(dir.file("bad_wave_0.csv")));
    // A folder that does not exist: nothing written, no partial file.
    EXPECT_EQ(kWaveNotWritten,
              WriteWaveCsv(wxString::FromUTF8(dir.file("none/dump")), 0, rec.data()));
}

TEST(LogInsert, FailedBatchIsRolledBackAndReported) {
    qeltest::TempDir dir;
    const std::string db = dir.file("x.db");
    Exec(db, LogTableCreateSql(0).ToStdString());
    Exec(db,
         "CREATE TRIGGER NoSeven BEFORE INSERT ON QelLog0 WHEN NEW.Rec_id = 7 BEGIN SELECT "
         "RAISE(ABORT, 'seven refused'); END;");
    std::vector<LogRow> rows(2);
    rows[0].recId = 6;
    rows[1].recId = 7;
    for (LogRow& r : rows) {
        r.tag = wxS("URMS");
        r.time = RecordTime::Unpack(2024, 0x142C, 0x0A00);
        r.count = 1;
        r.kind = 0;
        r.values[0].raw = 1;
        r.present[0] = 1;
    }
    wxString error;
    EXPECT_EQ(1, InsertLogRecord(wxString::FromUTF8(db), 0, rows, &error));
    EXPECT_TRUE(error.StartsWith("19:")) << error;
    EXPECT_NE(wxNOT_FOUND, error.Find("seven refused")) << error;
    EXPECT_EQ(std::vector<std::string>{"0"}, qeltest::SqlRows(db, "SELECT count(*) FROM QelLog0"));
    rows.pop_back();
    EXPECT_EQ(0, InsertLogRecord(wxString::FromUTF8(db), 0, rows, &error));
    EXPECT_EQ(std::vector<std::string>{"6|URMS|2024-05-01 12:10:00|1|0|1"},
              qeltest::SqlRows(db, "SELECT Rec_id,Tag,Date_QEL,Len,Typ,Val0 FROM QelLog0"));
}

TEST_F(LogDatabaseTest, FailuresAndAbort) {
    {
        // The folder's lock file cannot be opened (a FIFO put there): the refusal names it, and
        // nothing of the name is touched.
        SCOPED_TRACE("a lock file that cannot be opened");
        ASSERT_EQ(0, mkdir(dir.file(kReadoutFolderName).c_str(), 0700));
        const std::string lock = dir.file(kReadoutFolderName) + "/" + kReadoutLockName;
        ASSERT_EQ(0, mkfifo(lock.c_str(), 0600));
        ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
        MakeMain(job);
        EXPECT_EQ(1, job.BuildLogDatabase());
        EXPECT_EQ(kReadoutDatabaseFailed, job.m_resultCode);
        EXPECT_TRUE(job.m_resultText.StartsWith(wxS("Ошибка создания файла базы данных: ") +
                                                wxString::FromUTF8(db) + " (" +
                                                wxString::FromUTF8(lock) + ": "))
            << job.m_resultText;
        EXPECT_EQ((std::vector<std::string>{"dump.bin"}), qeltest::FileNames(dir.path()));
        ASSERT_EQ(0, unlink(lock.c_str()));
    }
    {
        SCOPED_TRACE("no .bin");
        ReadoutJob job(&link, wxString::FromUTF8(dir.file("missing.bin")), nullptr);
        EXPECT_EQ(1, job.BuildLogDatabase());
        EXPECT_EQ(kReadoutFileFailed, job.m_resultCode);
        EXPECT_EQ(wxS("Ошибка открытия файла с данными: ") +
                      wxString::FromUTF8(dir.file("missing.bin")) + wxS(" (файл не найден)"),
                  job.m_resultText);
        EXPECT_FALSE(qeltest::FileExists(dir.file("missing.db")));
    }
    {
        SCOPED_TRACE("a .bin nobody may read");
        const std::string locked = dir.file("locked.bin");
        qeltest::WriteFile(locked, std::string(1024, '\x11'));
        ASSERT_EQ(0, chmod(locked.c_str(), 0));
        qeltest::RunUnprivileged(
            [&] {
                ReadoutJob job(&link, wxString::FromUTF8(locked), nullptr);
                EXPECT_EQ(1, job.BuildLogDatabase());
                EXPECT_EQ(kReadoutFileFailed, job.m_resultCode);
                EXPECT_TRUE(job.m_resultText.StartsWith(wxS("Ошибка открытия файла с данными: ") +
                                                        wxString::FromUTF8(locked) + " ("))
                    << job.m_resultText;
                EXPECT_TRUE(job.m_resultText.EndsWith(")")) << job.m_resultText;
                EXPECT_FALSE(job.m_resultText.EndsWith(wxS("(файл не найден)")))
                    << job.m_resultText;
            },
            {dir.path()});
        chmod(locked.c_str(), 0644);
        wxRemoveFile(wxString::FromUTF8(locked));
    }
    {
        SCOPED_TRACE("insert refused");
        ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
        MakeMain(job);
        RecordingSink sink;
        sink.onReport = [&](int code, const wxString& text) {
            // Into the database being built, which has its final name only once it is whole.
            if (code == kProgressText1 && text == wxS("Идет обработка Журнала №1"))
                Exec(DatabaseUnderConstruction(dir.path(), "dump.db"),
                     "CREATE TRIGGER Refuse BEFORE INSERT ON QelLog0 BEGIN SELECT "
                     "RAISE(ABORT, 'disk said no'); END;");
        };
        job.m_sink = &sink;
        EXPECT_EQ(1, job.BuildLogDatabase());
        EXPECT_EQ(kReadoutDatabaseFailed, job.m_resultCode);
        EXPECT_NE(wxNOT_FOUND, job.m_resultText.Find("disk said no")) << job.m_resultText;
        EXPECT_EQ((std::vector<std::string>{"dump.bin"}), qeltest::FileNames(dir.path()));
    }
    {
        SCOPED_TRACE("read-only earlier database");
        // The new database replaces it and keeps its mode (also for a user who may not write
        // the earlier file itself).
        const std::string sub = dir.file("ro");
        ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(sub)));
        qeltest::WriteFile(sub + "/dump.bin", qeltest::ReadFile(bin));
        Exec(sub + "/dump.db", "CREATE TABLE t (x);");
        chmod((sub + "/dump.db").c_str(), 0444);
        ReadoutJob job(&link, wxString::FromUTF8(sub + "/dump.bin"), nullptr);
        MakeMain(job);
        qeltest::WriteFile(sub + "/dump.bin", qeltest::ReadFile(bin));
        EXPECT_EQ(0, job.BuildLogDatabase()) << job.m_resultText;
        struct stat st;
        EXPECT_EQ(0, stat((sub + "/dump.db").c_str(), &st));
        EXPECT_EQ(0444u, st.st_mode & 07777);
        chmod((sub + "/dump.db").c_str(), 0644);
    }
    {
        SCOPED_TRACE("abort file");
        ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
        MakeMain(job);
        RecordingSink sink;
        job.m_sink = &sink;
        qeltest::WriteFile(dir.file("C0A8000501F6.abt"), "");
        EXPECT_EQ(3, job.BuildLogDatabase());
        EXPECT_EQ(kReadoutAborted, job.m_resultCode);
        EXPECT_EQ(wxS("Построение базы данных прервано пользователем!"), job.m_resultText);
        EXPECT_EQ(1, sink.Count(kProgressStageEnd));  // the log that was started still ends
        // No half database is left.
        EXPECT_FALSE(qeltest::FileExists(db));
        wxRemoveFile(wxString::FromUTF8(dir.file("C0A8000501F6.abt")));
    }
    {
        SCOPED_TRACE("stop asked");
        ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
        MakeMain(job);
        RecordingSink sink;
        sink.stop = true;
        job.m_sink = &sink;
        EXPECT_EQ(3, job.BuildLogDatabase());
    }
}

namespace {

// Takes away (on = false) or gives back this thread's power to pass over file modes, so that a
// test run as root (as CI runs) meets a read-only folder as a user does. Capabilities belong
// to the thread: the build runs on this one, nothing else is touched.
bool SetModeOverride(bool on) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const uint32_t bit = 1u << (cap % 32);
        __user_cap_data_struct& d = data[cap / 32];
        d.effective = on ? (d.effective | (bit & d.permitted)) : (d.effective & ~bit);
    }
    return syscall(SYS_capset, &head, data) == 0;
}

}  // namespace

// A build that fails or is aborted halfway leaves no database under the final name, an earlier
// one of that name byte for byte, no journal and no temporary file.
TEST_F(LogDatabaseTest, AFailedOrAbortedBuildKeepsTheEarlierDatabase) {
    const struct Case {
        const char* name;
        int code;
        wxString text;  // part of the result text
    } cases[] = {
        {"insert refused", kReadoutDatabaseFailed, "disk said no"},
        // The database is built in the program's folder; its name is refused.
        {"folder read-only during the build", kReadoutDatabaseFailed,
         wxString::FromUTF8(db) + ": " + wxSysErrorMsgStr(EACCES)},
        {"abort during the build", kReadoutAborted,
         wxS("Построение базы данных прервано пользователем!")},
        {"final name refused", kReadoutDatabaseFailed, wxS("Ошибка записи файла базы данных: ")},
    };
    for (const Case& c : cases) {
        for (bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", earlier database" : ""));
            for (const std::string& f : qeltest::FileNames(dir.path()))
                wxRemoveFile(wxString::FromUTF8(dir.file(f)));
            ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
            MakeMain(job);
            std::string before;
            if (earlier) {
                Exec(db, LogTableCreateSql(0).ToStdString() +
                             "; INSERT INTO QelLog0 (Rec_id,Tag) VALUES (1,'EARLIER');"
                             "CREATE TABLE Report (x INTEGER); INSERT INTO Report VALUES (7);");
                before = qeltest::ReadFile(db);
            }
            const std::string name = c.name;
            bool readOnly = false, waves = false;
            RecordingSink sink;
            sink.onReport = [&](int code, const wxString& text) {
                // The waveform files are in: the next rename is that of the database.
                if (name == "final name refused" && waves && code == kProgressStageEnd) {
                    FailFileOp(FileOp::Rename, 1, ENOSPC);
                }
                if (code != kProgressText1) return;
                waves = text == wxS("Идет обработка Журнала Волна");
                // Log 0 holds rows; by the report of log 5 they are in the database.
                if (name == "insert refused" && text == wxS("Идет обработка Журнала №1"))
                    Exec(DatabaseUnderConstruction(dir.path(), "dump.db"),
                         "CREATE TRIGGER Refuse BEFORE INSERT ON QelLog0 BEGIN SELECT "
                         "RAISE(ABORT, 'disk said no'); END;");
                if (name == "folder read-only during the build" &&
                    text == wxS("Идет обработка Журнала №1")) {
                    ASSERT_EQ(0, chmod(dir.path().c_str(), 0555));
                    ASSERT_TRUE(SetModeOverride(false));
                    readOnly = true;
                }
                if (name == "abort during the build" && text == wxS("Идет обработка Журнала №5"))
                    sink.stop = true;
            };
            job.m_sink = &sink;
            ClearFileFaults();
            const int rc = job.BuildLogDatabase();
            ClearFileFaults();
            if (readOnly) {
                EXPECT_TRUE(SetModeOverride(true));
                chmod(dir.path().c_str(), 0755);
            }
            EXPECT_EQ(c.code == kReadoutAborted ? 3 : 1, rc);
            EXPECT_EQ(c.code, job.m_resultCode);
            EXPECT_TRUE(job.m_resultText.Contains(c.text)) << job.m_resultText;
            if (earlier)
                EXPECT_TRUE(before == qeltest::ReadFile(db)) << "the earlier database changed";
            else
                EXPECT_FALSE(qeltest::FileExists(db));
            // The waveform files go with the database: none of the new set takes its name.
            std::vector<std::string> want = {"dump.bin"};
            if (earlier) want.push_back("dump.db");
            std::sort(want.begin(), want.end());
            EXPECT_EQ(want, qeltest::FileNames(dir.path()));
            EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles(dir.path()));
            if (!readOnly) continue;
            // The folder writable again, the next build ends well.
            ReadoutJob next(&link, wxString::FromUTF8(bin), nullptr);
            MakeMain(next);
            ASSERT_EQ(0, next.BuildLogDatabase()) << next.m_resultText;
            EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles(dir.path()));
        }
    }
}

// A read-out killed while it builds its database (SIGKILL: no destructor runs) leaves the
// database under construction with its journal; the next build into the folder removes them
// and ends as usual. A temporary database of a process that still runs is left alone.
TEST_F(LogDatabaseTest, AKilledBuildIsCleanedUpByTheNext) {
    const std::string ready = dir.file("child.ready");
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // In the child: the build stops in a write of its own, as a killed program would be.
        ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
        MakeMain(job);
        RecordingSink sink;
        sink.onReport = [&](int code, const wxString& text) {
            if (code != kProgressText1 || text != wxS("Идет обработка Журнала №1")) return;
            const std::string temp = DatabaseUnderConstruction(dir.path(), "dump.db");
            sqlite3* h = nullptr;
            // The first change of a transaction makes the journal.
            if (sqlite3_open(temp.c_str(), &h) == SQLITE_OK &&
                sqlite3_exec(h, "BEGIN; DELETE FROM QelParams;", nullptr, nullptr, nullptr) ==
                    SQLITE_OK) {
                qeltest::WriteFile(ready + ".part", temp);  // whole when it appears
                std::rename((ready + ".part").c_str(), ready.c_str());
            }
            for (;;) pause();
        };
        job.m_sink = &sink;
        job.BuildLogDatabase();
        _exit(1);
    }
    const bool stopped = qeltest::WaitUntil([&] { return qeltest::FileExists(ready); });
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << "the child never reached its build";
    const std::string temp = qeltest::ReadFile(ready);
    wxRemoveFile(wxString::FromUTF8(ready));
    EXPECT_TRUE(qeltest::FileExists(temp));
    EXPECT_TRUE(qeltest::FileExists(temp + "-journal"));

    // A build under way in another running process, which holds the lock of its name: its
    // files stay. The user's files in the work folder are never looked at, whatever they are
    // named: lock-like ones, ones named like a read-out's own, a folder named like a temporary.
    qeltest::HeldTempChild holder(dir.file("other.db"), {"-wal"});
    const std::string running = holder.path();
    ASSERT_FALSE(running.empty());
    const std::vector<std::string> others = {
        "dump.db.~lock",     "x.~lock",           "dump.db.~x.0.tmp", "dump.db.~1.tmp",
        "dump.dbx.~new.tmp", "report.docx.~lock", "dump.db.~new",     "dump.db.~new-journal",
        "dump.db.~set",      "dump.db.~old",      "dump.db.db.new",   "dump.db.set",
        "other.db.~new-wal", "other.db.db.new"};
    for (const std::string& o : others) qeltest::WriteFile(dir.file(o), "other");
    ASSERT_EQ(0, mkdir(dir.file("third.db.~new").c_str(), 0755));

    ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
    MakeMain(job);
    ASSERT_EQ(0, job.BuildLogDatabase()) << job.m_resultText;
    EXPECT_EQ(std::vector<std::string>{"10"}, qeltest::SqlRows(db, "SELECT count(*) FROM QelLog0"));
    EXPECT_FALSE(qeltest::FileExists(temp));
    EXPECT_FALSE(qeltest::FileExists(temp + "-journal"));
    EXPECT_TRUE(qeltest::FileExists(running));
    EXPECT_TRUE(qeltest::FileExists(running + "-wal"));
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(dir.file("third.db.~new"))));
    for (const std::string& o : others) EXPECT_EQ("other", qeltest::ReadFile(dir.file(o))) << o;
    const std::string held = wxFileName(wxString::FromUTF8(running)).GetFullName().ToStdString();
    std::vector<std::string> own = {held, held + "-wal", kReadoutLockName};
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, OwnFiles(dir.path()));
}

namespace {

// Bytes the databases of the folder take: the final one and any under construction in the
// program's folder, with their journals.
uint64_t DatabaseBytes(const std::string& folder) {
    uint64_t total = 0;
    for (const std::string& in : {folder, folder + "/" + kReadoutFolderName}) {
        for (const std::string& f : qeltest::FileNames(in)) {
            struct stat st;
            if (f.rfind("dump.db", 0) == 0 && stat((in + "/" + f).c_str(), &st) == 0)
                total += static_cast<uint64_t>(st.st_size);
        }
    }
    return total;
}

uint64_t FileBytes(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A table of another program whose name needs quoting, with its counter, index, trigger and
// an audit table the trigger writes; a view over the log; a large log.
const char kEarlierOther[] =
    "CREATE TABLE \"Sheet \"\"1\"\"; DROP TABLE Audit\" (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "note TEXT);"
    "CREATE TABLE Audit (n INTEGER);"
    "CREATE INDEX \"by \"\"note\"\"\" ON \"Sheet \"\"1\"\"; DROP TABLE Audit\"(note);"
    "CREATE TRIGGER Audited AFTER INSERT ON \"Sheet \"\"1\"\"; DROP TABLE Audit\" BEGIN "
    "INSERT INTO Audit VALUES (NEW.id); END;"
    "INSERT INTO \"Sheet \"\"1\"\"; DROP TABLE Audit\" (note) VALUES ('a'), ('b'), ('c');"
    "DELETE FROM \"Sheet \"\"1\"\"; DROP TABLE Audit\" WHERE note = 'c';"
    "CREATE VIEW Rows0 AS SELECT count(*) AS n FROM QelLog0;"
    "PRAGMA user_version = 7; PRAGMA application_id = 1363498322;";

void MakeEarlier(const std::string& db, int logRows, int otherRows = 0) {
    std::string sql;
    // The large table first: the first table the carry-over copies.
    if (otherRows > 0)
        sql +=
            "CREATE TABLE Big (x TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + "
            "1 FROM c WHERE i < " +
            std::to_string(otherRows) + ") INSERT INTO Big SELECT hex(randomblob(100)) FROM c;";
    sql += LogTableCreateSql(0).ToStdString() + kEarlierOther +
           "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
           std::to_string(logRows) +
           ") INSERT INTO QelLog0 (Rec_id, Tag, Val0) SELECT i, hex(randomblob(400)), "
           "i FROM c;";
    Exec(db, "BEGIN;" + sql + "COMMIT;");
}

const char kSheet[] = "\"Sheet \"\"1\"\"; DROP TABLE Audit\"";

}  // namespace

// The build takes over the other tables of an earlier database of its name, not its logs: the
// new database holds the other program's rows, counter, index, trigger and view and none of the
// old log's rows; the folder holds at most the earlier database and its copy.
TEST_F(LogDatabaseTest, TheEarlierDatabaseGivesItsOtherTablesNotItsLogs) {
    MakeEarlier(db, 8000);
    const uint64_t earlier = FileBytes(db);
    ASSERT_GT(earlier, 4u * 1024 * 1024);

    ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
    MakeMain(job, false);
    RecordingSink sink;
    uint64_t peak = 0;
    sink.onReport = [&](int, const wxString&) { peak = std::max(peak, DatabaseBytes(dir.path())); };
    job.m_sink = &sink;
    ASSERT_EQ(0, job.BuildLogDatabase()) << job.m_resultText;
    const uint64_t built = FileBytes(db);

    EXPECT_EQ(std::vector<std::string>{"10"}, qeltest::SqlRows(db, "SELECT count(*) FROM QelLog0"));
    EXPECT_EQ((std::vector<std::string>{"1|a", "2|b"}),
              qeltest::SqlRows(db, std::string("SELECT id, note FROM ") + kSheet + " ORDER BY id"));
    // The trigger came over and did not fire during the copy; the counter came over.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}),
              qeltest::SqlRows(db, "SELECT n FROM Audit ORDER BY n"));
    EXPECT_EQ(std::vector<std::string>{"3"},
              qeltest::SqlRows(db,
                               "SELECT seq FROM sqlite_sequence WHERE name = 'Sheet \"1\"; "
                               "DROP TABLE Audit'"));
    Exec(db, std::string("INSERT INTO ") + kSheet + " (note) VALUES ('d');");
    EXPECT_EQ(
        (std::vector<std::string>{"4|d"}),
        qeltest::SqlRows(db, std::string("SELECT id, note FROM ") + kSheet + " WHERE note = 'd'"));
    EXPECT_EQ(std::vector<std::string>{"4"}, qeltest::SqlRows(db, "SELECT max(n) FROM Audit"));
    EXPECT_EQ(std::vector<std::string>{"by \"note\""},
              qeltest::SqlRows(db,
                               "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                               "name LIKE 'by%'"));
    EXPECT_EQ(std::vector<std::string>{"10"}, qeltest::SqlRows(db, "SELECT n FROM Rows0"));
    EXPECT_EQ(std::vector<std::string>{"7"}, qeltest::SqlRows(db, "PRAGMA user_version"));
    EXPECT_EQ(std::vector<std::string>{"1363498322"},
              qeltest::SqlRows(db, "PRAGMA application_id"));
    // The old log's pages are free pages of the copy, which the new rows take first.
    EXPECT_LE(built, earlier);
    EXPECT_GE(peak, earlier);
    EXPECT_LE(peak, 2 * earlier);
    EXPECT_NE(sink.texts1.end(), std::find(sink.texts1.begin(), sink.texts1.end(),
                                           wxS("Перенос таблиц из прежней базы данных...")));
    EXPECT_EQ((std::vector<std::string>{"dump.bin", "dump.db"}), qeltest::FileNames(dir.path()));
    EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles(dir.path()));
}

namespace {

// Asks to stop from the n-th question on.
class StopFromSink : public ReadoutSink {
  public:
    explicit StopFromSink(int from) : m_from(from) {}
    void Report(int code, const wxString& text) override {
        if (code == kProgressText1) texts1.push_back(text);
    }
    bool StopRequested() override { return ++asked >= m_from && m_from > 0; }
    void StopFrom(int from) { m_from = from; }
    std::vector<wxString> texts1;
    int asked = 0;

  private:
    int m_from;
};

}  // namespace

// An abort while the other tables come over, before a table or inside the copy of a large one:
// the build ends as aborted, the earlier database stays byte for byte, nothing else is left.
TEST_F(LogDatabaseTest, AnAbortDuringTheCarryOverKeepsTheEarlierDatabase) {
    const wxString carry = wxS("Перенос таблиц из прежней базы данных...");
    const struct Case {
        const char* name;
        int otherRows;  // rows of a large table of the other program
        bool inCopy;    // the abort comes from inside a statement
    } cases[] = {{"before the first table", 0, false}, {"inside a large copy", 200000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : qeltest::FileNames(dir.path()))
            wxRemoveFile(wxString::FromUTF8(dir.file(f)));
        MakeEarlier(db, 100, c.otherRows);
        const std::string before = qeltest::ReadFile(db);
        ReadoutJob job(&link, wxString::FromUTF8(bin), nullptr);
        MakeMain(job, false);
        // The first question is the test before the first table; the ones after it come
        // from inside the copy.
        StopFromSink sink(0);
        job.m_sink = &sink;
        struct Arm : ReadoutSink {
            StopFromSink* inner;
            bool inCopy;
            void Report(int code, const wxString& text) override {
                inner->Report(code, text);
                if (code == kProgressText1 &&
                    text == wxS("Перенос таблиц из прежней базы данных..."))
                    inner->StopFrom(inner->asked + (inCopy ? 2 : 1));
            }
            bool StopRequested() override { return inner->StopRequested(); }
        } arm;
        arm.inner = &sink;
        arm.inCopy = c.inCopy;
        job.m_sink = &arm;
        EXPECT_EQ(3, job.BuildLogDatabase());
        EXPECT_EQ(kReadoutAborted, job.m_resultCode);
        EXPECT_EQ(wxS("Построение базы данных прервано пользователем!"), job.m_resultText);
        ASSERT_FALSE(sink.texts1.empty());
        EXPECT_EQ(carry, sink.texts1.back()) << "the abort fell into the carry-over";
        EXPECT_TRUE(before == qeltest::ReadFile(db)) << "the earlier database changed";
        EXPECT_EQ((std::vector<std::string>{"dump.bin", "dump.db"}),
                  qeltest::FileNames(dir.path()));
    }
}
