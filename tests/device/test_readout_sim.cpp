// The read-out against the simulator: profile over Modbus, memory over UDP, the database
// against the simulator's own records, with the transfer and record faults.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include <wx/dir.h>
#include <wx/log.h>

#include <wx/filename.h>

#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "device/register_table.h"
#include "device/registration_db.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/held_temp.h"
#include "support/private_network.h"
#include "support/readout_fixtures.h"
#include "support/sim_record.h"

namespace {

class CountingSink : public ReadoutSink {
  public:
    void Report(int code, const wxString& text) override {
        if (code == kProgressText2) last2 = text;
        if (code == kProgressStageEnd) ++stages;
    }
    bool StopRequested() override { return false; }
    wxString last2;
    int stages = 0;
};

class ReadoutSimTest : public qeltest::SimRecordFixture {
  protected:
    // No Modbus request of these tests is meant to go unanswered.
    ReadoutSimTest() { m_linkTimeoutMs = qeltest::kPatientTimeoutMs; }
    void ConfigureSim(qelsim::Options& o) override {
        if (!m_profile.empty()) o.profile = m_profile;
        o.timeScale = 0.0;  // the clock stands still: no record is added during a read-out
    }
    // Connects, reads out into dump.bin and builds the database.
    void ReadOut(uint32_t timeoutMs = 1000, bool build = true) {
        ASSERT_TRUE(SimSettled());
        ASSERT_EQ(0, m_link.Connect(MakeRecord()));
        m_bin = m_dir.file("dump.bin");
        m_job = std::make_unique<ReadoutJob>(&m_link, wxString::FromUTF8(m_bin), &m_sink);
        m_job->m_blockTimeoutMs = timeoutMs;
        ASSERT_EQ(0, m_job->ReadDeviceData()) << m_job->m_resultText;
        if (build) {
            ASSERT_EQ(0, m_job->BuildLogDatabase()) << m_job->m_resultText;
        }
    }
    uint32_t Kb() const { return static_cast<uint32_t>(qeltest::ReadBytes(m_bin).size() / 1024); }
    // Every table holds the simulator's records (up to the first run of 16 empty ones),
    // one row per family of the log, with the record's date.
    void CheckTables() {
        const std::string db = m_dir.file("dump.db");
        for (int n = 0; n < 8; ++n) {
            SCOPED_TRACE("log " + std::to_string(n));
            std::set<uint32_t> want;
            std::string firstDate;
            int emptyRun = 0;
            for (const qelsim::SimRecord& r : sim().Records(n)) {
                if (emptyRun == 16) break;
                if (r.empty) {
                    ++emptyRun;
                    continue;
                }
                emptyRun = 0;
                if (!r.crcOk) continue;
                want.insert(static_cast<uint32_t>(r.seq));
                if (firstDate.empty()) {
                    char b[32];
                    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month,
                                  r.day, r.hour, r.minute, r.second);
                    firstDate = b;
                }
            }
            std::set<uint32_t> got;
            const std::string t = "QelLog" + std::to_string(n);
            for (const std::string& s : qeltest::SqlRows(db, "SELECT DISTINCT Rec_id FROM " + t))
                got.insert(static_cast<uint32_t>(std::stoll(s)));
            EXPECT_EQ(want, got);
            if (want.empty()) continue;
            const auto tags = qeltest::SqlRows(db, "SELECT count(DISTINCT Tag) FROM " + t);
            const auto rows = qeltest::SqlRows(db, "SELECT count(*) FROM " + t);
            ASSERT_EQ(1u, tags.size());
            EXPECT_EQ(std::to_string(std::stoll(tags[0]) * static_cast<long long>(want.size())),
                      rows[0]);
            EXPECT_EQ(
                std::vector<std::string>{firstDate},
                qeltest::SqlRows(db, "SELECT Date_QEL FROM " + t + " ORDER BY Base_id LIMIT 1"));
        }
    }

    std::string m_profile;
    qeltest::TempDir m_dir;
    DeviceLink m_link;
    CountingSink m_sink;
    std::unique_ptr<ReadoutJob> m_job;
    std::string m_bin;
};

TEST_F(ReadoutSimTest, ReportProfileCleanRun) {
    ReadOut();
    EXPECT_EQ(1060u, Kb());
    EXPECT_EQ(sim().Memory(1060 * 1024), qeltest::ReadBytes(m_bin));
    // Every block taken once; the first call has nothing to collect and the last block is asked
    // for again in the second pass. A late answer on a loaded machine may cost a few calls more,
    // never one per block.
    EXPECT_EQ(1060u, m_job->m_goodCount);
    EXPECT_GE(m_job->m_badCount, 1u);
    EXPECT_GE(m_job->m_totalCount, 1061u);
    EXPECT_LT(m_job->m_totalCount, 1061u + 1060u / 10);
    CheckTables();
    // Values of a 32-bit voltage family, scaled by the catalogue's voltage divisor.
    const auto recs = sim().Records(0);
    ASSERT_FALSE(recs.empty());
    const std::string db = m_dir.file("dump.db");
    const auto first = qeltest::SqlRows(db, "SELECT Rec_id FROM QelLog0 ORDER BY Base_id LIMIT 1");
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(std::to_string(static_cast<uint32_t>(recs[0].seq)), first[0]);
    EXPECT_EQ((std::vector<std::string>{"1"}),
              qeltest::SqlRows(db, "SELECT count(*) FROM QelParams"));
}

TEST_F(ReadoutSimTest, TransferFaultsLoseNothing) {
    struct Case {
        const char* fault;
        bool costs;  // every hit costs a time-out
    } cases[] = {{"udp-drop:every=97", true},
                 {"udp-dup:every=89", false},
                 {"udp-crc:every=83", true},
                 {"udp-type:every=79", true},
                 {"udp-truncate:every=73,len=1030", true},
                 {"udp-other-port", false},
                 {"udp-other-block:every=71", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string error;
        ASSERT_TRUE(sim().AddFault(c.fault, &error)) << error;
        m_link.Disconnect();
        ReadOut(200, false);
        EXPECT_EQ(sim().Memory(1060 * 1024), qeltest::ReadBytes(m_bin));
        EXPECT_EQ(1060u, m_job->m_goodCount);
        if (c.costs) {
            EXPECT_GT(m_job->m_badCount, 1u);
        } else if (std::string(c.fault) == "udp-other-port") {
            // Every answer comes from another port and is taken: a time-out only where an
            // answer was late, far fewer than one per block.
            EXPECT_GE(m_job->m_badCount, 1u);
            EXPECT_LT(m_job->m_badCount, 1060u / 10);
        }
        // The status text carries the counters of the last block index, in Russian words.
        EXPECT_TRUE(m_sink.last2.StartsWith(wxS("Размер: 1060 Кбайт Запросов: "))) << m_sink.last2;
        EXPECT_TRUE(m_sink.last2.Contains(wxS(" Принято: "))) << m_sink.last2;
        EXPECT_TRUE(m_sink.last2.Contains(wxS(" Без ответа: "))) << m_sink.last2;
        sim().ClearFaults();
    }
}

// A read-out killed during its transfer leaves the dump under its temporary name in the
// program's folder: the next read-out of that name removes it; another read-out that runs
// keeps its own.
TEST_F(ReadoutSimTest, TheNextReadOutRemovesTheDumpOfAKilledOne) {
    const std::string own = m_dir.file(kReadoutFolderName);
    ASSERT_EQ(0, mkdir(own.c_str(), 0700));
    const std::string killed = own + "/dump.db.dump.new";
    qeltest::WriteFile(killed, std::string(64 * 1024, '\x11'));
    // The transfer of another running read-out, which holds the lock of its name.
    qeltest::HeldTempChild running(m_dir.file("other.bin"));
    ASSERT_FALSE(running.path().empty());
    ReadOut(1000, false);
    EXPECT_FALSE(qeltest::FileExists(killed));
    EXPECT_TRUE(qeltest::FileExists(running.path()));
}

// Asks the worker to stop once the status text counts `bad` lost answers.
class StopAfterBadSink : public ReadoutSink {
  public:
    explicit StopAfterBadSink(unsigned bad) : m_bad(bad) {}
    void Report(int code, const wxString& text) override {
        unsigned long n = 0;
        const wxString unanswered = wxS("Без ответа: ");
        const int at = text.Find(unanswered);
        if (code == kProgressText2 && at != wxNOT_FOUND &&
            text.Mid(at + unanswered.length()).ToULong(&n) && n >= m_bad)
            m_stop = true;
    }
    bool StopRequested() override { return m_stop; }

  private:
    unsigned m_bad;
    bool m_stop = false;
};

TEST_F(ReadoutSimTest, AFailedOrAbortedReadOutKeepsTheOlderDump) {
    const std::string old = "an earlier complete dump";
    const std::string bin = m_dir.file("dump.bin");
    struct Case {
        const char* name;
        const char* fault;  // simulator fault, or null
        FileOp op;
        int n;  // the n-th file operation of that kind fails; 0 none
        int code;
        const char* text;  // start of the result text
    } cases[] = {
        {"answers stop, user aborts", "udp-stop:after=200,for-ms=2000", FileOp::Write, 0,
         kReadoutAborted, "Чтение данных прервано пользователем!"},
        {"create fails", nullptr, FileOp::Open, 1, kReadoutFileFailed,
         "Ошибка создания файла с данными: "},
        {"write fails midway", nullptr, FileOp::Write, 40, kReadoutFileFailed,
         "Ошибка записи файла с данными: "},
        {"rename fails", nullptr, FileOp::Rename, 1, kReadoutFileFailed,
         "Ошибка записи файла с данными: "},
    };
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SimSettled());
        qeltest::WriteFile(bin, old);
        if (c.fault) {
            std::string error;
            ASSERT_TRUE(sim().AddFault(c.fault, &error)) << error;
        }
        ClearFileFaults();
        if (c.n) FailFileOp(c.op, c.n);
        StopAfterBadSink sink(3);
        ReadoutJob job(&m_link, wxString::FromUTF8(bin), &sink);
        job.m_blockTimeoutMs = 200;
        EXPECT_NE(0, job.ReadDeviceData());
        ClearFileFaults();
        sim().ClearFaults();
        EXPECT_EQ(c.code, job.m_resultCode);
        EXPECT_TRUE(job.m_resultText.StartsWith(wxString::FromUTF8(c.text))) << job.m_resultText;
        if (c.code == kReadoutFileFailed) {
            EXPECT_TRUE(job.m_resultText.Contains(wxString::FromUTF8(bin))) << job.m_resultText;
            EXPECT_TRUE(job.m_resultText.EndsWith(")")) << job.m_resultText;
        }
        EXPECT_EQ(old, qeltest::ReadFile(bin));
        EXPECT_EQ((std::vector<std::string>{"dump.bin"}), qeltest::FileNames(m_dir.path()));
    }

    // A transfer that succeeds replaces it.
    m_link.Disconnect();
    ReadOut(1000, false);
    EXPECT_EQ(sim().Memory(1060 * 1024), qeltest::ReadBytes(bin));
}

// A read-out that cannot reach the log memory ends by itself with the link code and leaves no
// file; one whose device is silent for a while goes on until it is aborted (above).
TEST_F(ReadoutSimTest, ALinkThatCannotCarryTheTransferEndsTheReadOut) {
    const struct Case {
        const char* name;
        bool serial;
        const char* text;  // start of the result text
    } cases[] = {
        {"serial line", true, "Журналы прибора читаются только по Ethernet"},
        // The system refuses a request to port 0 (EINVAL) on every pass.
        {"request refused by the system", false,
         "Ошибка связи с прибором. Запрос на адрес "
         "127.0.0.1:0 не отправлен ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qelsim::Options o = simOptions();
        o.pty = c.serial;
        RestartSim(o);
        DeviceRecord r = MakeRecord();
        std::optional<qeltest::ScopedEnv> com6;
        if (c.serial) {
            ASSERT_FALSE(sim().PtyName().empty());
            com6.emplace("QEL_SERIAL_COM6", sim().PtyName().c_str());
            r.ctyp = 0;
            r.ser = wxS("COM6");
        } else {
            r.udp = 0;
        }
        // After an Ethernet connection the serial one keeps no UDP address of it.
        m_link.Disconnect();
        ASSERT_EQ(0, m_link.Connect(MakeRecord()));
        m_link.Disconnect();
        ASSERT_EQ(0, m_link.Connect(r));
        com6.reset();
        if (c.serial) {
            EXPECT_FALSE(m_link.HasUdpDevice());
            EXPECT_EQ(0, m_link.m_udpDevice.Service());
        }
        const std::string bin = m_dir.file("dump.bin");
        // Bounds the run should the passes go on (every request going nowhere).
        StopAfterBadSink sink(5);
        ReadoutJob job(&m_link, wxString::FromUTF8(bin), &sink);
        job.m_blockTimeoutMs = 50;
        EXPECT_EQ(1, job.ReadDeviceData());
        EXPECT_EQ(kReadoutLinkCannotCarry, job.m_resultCode);
        EXPECT_TRUE(job.m_resultText.StartsWith(wxString::FromUTF8(c.text))) << job.m_resultText;
        if (c.serial) {
            EXPECT_EQ(kNoUdpOverSerialText, job.m_resultText);
        }
        EXPECT_EQ(nullptr, m_link.m_udpSocket);
        EXPECT_TRUE(qeltest::FileNames(m_dir.path()).empty());
    }
}

// Cuts the route of the requests (UDP to the device's port gets ENETUNREACH) once `after`
// blocks are in, and gives it back once the cut has lasted `span` and the first status line
// has said so. Runs on the read-out's thread, in its network namespace.
class RouteCutSink : public ReadoutSink {
  public:
    RouteCutSink(uint16_t udpPort, uint32_t after, std::chrono::milliseconds span)
        : m_port(udpPort), m_after(after), m_span(span) {}
    void Report(int code, const wxString& text) override {
        if (code == kProgressText1) {
            if (text.StartsWith(wxS("Сеть недоступна: "))) ++told;
            if (told > 0 && text == kReadingDataText) ++restored;
        }
        if (code != kProgressText2) return;
        unsigned long good = 0;
        const wxString received = wxS("Принято: ");
        const int at = text.Find(received);
        if (at == wxNOT_FOUND || !text.Mid(at + received.length()).BeforeFirst(' ').ToULong(&good))
            return;
        if (!m_cut && !m_back && good >= m_after) {
            m_cut = qeltest::Ip(Rule("add"));
            m_cutAt = std::chrono::steady_clock::now();
            goodAtCut = good;
        } else if (m_cut && told > 0 && std::chrono::steady_clock::now() - m_cutAt >= m_span) {
            qeltest::Ip(Rule("del"));
            m_cut = false;
            m_back = true;
        }
    }
    bool StopRequested() override { return false; }
    // Should the read-out end with the rule still there.
    void Restore() {
        if (m_cut) qeltest::Ip(Rule("del"));
        m_cut = false;
    }
    bool cutAndBack() const { return m_back; }
    int told = 0;      // network-state texts shown
    int restored = 0;  // the usual text shown again after them
    unsigned long goodAtCut = 0;

  private:
    std::vector<std::string> Rule(const char* verb) const {
        return qeltest::UdpUnreachableRule(verb, m_port);
    }
    uint16_t m_port;
    uint32_t m_after;
    std::chrono::milliseconds m_span;
    bool m_cut = false, m_back = false;
    std::chrono::steady_clock::time_point m_cutAt;
};

// A route that goes away for a moment in the middle of the transfer costs lost answers and
// nothing else: the read-out ends 0 with the simulator's memory and records, after telling
// the network's state meanwhile. An address the system refuses still ends it with code 9.
// In a private network namespace of the test's thread (loopback only).
TEST_F(ReadoutSimTest, ALostRouteIsRiddenOutARefusedAddressIsNot) {
    const std::string why = qeltest::PrivateNetworkUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::thread inPrivateNetwork([&] {
        ASSERT_EQ(0, unshare(CLONE_NEWNET)) << std::strerror(errno);
        ASSERT_TRUE(qeltest::LoopbackBehindRules());
        RestartSim(simOptions());  // its sockets and threads in this namespace
        ASSERT_EQ(0, m_link.Connect(MakeRecord()));

        m_bin = m_dir.file("dump.bin");
        RouteCutSink sink(sim().UdpPort(), 100, std::chrono::seconds(3));
        m_job = std::make_unique<ReadoutJob>(&m_link, wxString::FromUTF8(m_bin), &sink);
        m_job->m_blockTimeoutMs = 100;
        const int rc = m_job->ReadDeviceData();
        sink.Restore();
        EXPECT_EQ(0, rc) << m_job->m_resultText;
        EXPECT_EQ(kReadoutOk, m_job->m_resultCode) << m_job->m_resultText;
        EXPECT_TRUE(sink.cutAndBack());
        EXPECT_GT(sink.told, 0);
        EXPECT_GT(sink.restored, 0);
        EXPECT_GE(sink.goodAtCut, 100u);
        EXPECT_LT(sink.goodAtCut, 1060u) << "the cut fell inside the transfer";
        if (rc != 0) return;
        EXPECT_EQ(sim().Memory(1060 * 1024), qeltest::ReadBytes(m_bin));
        EXPECT_EQ(1060u, m_job->m_goodCount);
        ASSERT_EQ(0, m_job->BuildLogDatabase()) << m_job->m_resultText;
        CheckTables();

        // Port 0: refused by the system on the first request.
        m_link.Disconnect();
        DeviceRecord r = MakeRecord();
        r.udp = 0;
        ASSERT_EQ(0, m_link.Connect(r));
        StopAfterBadSink bounded(5);
        ReadoutJob refused(&m_link, wxString::FromUTF8(m_dir.file("refused.bin")), &bounded);
        refused.m_blockTimeoutMs = 50;
        EXPECT_EQ(1, refused.ReadDeviceData());
        EXPECT_EQ(kReadoutLinkCannotCarry, refused.m_resultCode) << refused.m_resultText;
        m_link.Disconnect();
        m_sim.reset();  // its threads end in this namespace
    });
    inPrivateNetwork.join();
}

// A dump named like the registration database that the registration thread writes: refused
// before the transfer, with the reason; every record registered before, during and after it
// is in that database.
TEST_F(ReadoutSimTest, ADumpNamedLikeTheRegistrationDatabaseIsRefused) {
    RegisterTable::Build();
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    const wxString regName = MakeRegistrationDbName(wxString::FromUTF8(sim().Text(17, 16)));
    ASSERT_TRUE(regName.StartsWith("qel")) << regName;
    m_link.m_dbFileName = regName;
    std::vector<int32_t> regParams = {1};  // the URMS family
    DBThread* thread = new DBThread(&m_link, &regParams);
    ASSERT_EQ(wxTHREAD_NO_ERROR, thread->Run());
    ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdTakeList, kDbReplyListTaken));
    int written = 0;
    // One timer tick after a fresh poll cycle: one record; the reply to the list command comes
    // once the write before it is done.
    auto tick = [&] {
        {
            wxCriticalSectionLocker lock(m_link.m_snapshotLock);
            ++m_link.m_publishCount;
        }
        m_link.m_dbCommands.Post(kDbCmdWrite);
        ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdTakeList, kDbReplyListTaken));
        ++written;
    };
    tick();
    tick();

    const wxString regPath = wxFileName(m_link.m_device.path, regName).GetFullPath();
    const struct Case {
        const char* name;
        wxString bin;
    } cases[] = {
        {"the same name", wxFileName(m_link.m_device.path, regName).GetPathWithSep() +
                              regName.BeforeLast('.') + ".bin"},
        {"through another spelling of the folder",
         m_link.m_device.path + "/./" + regName.BeforeLast('.') + ".bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records go on being registered while the read-out runs.
        CountingSink sink;
        ReadoutJob job(&m_link, c.bin, &sink);
        EXPECT_EQ(1, job.ReadDeviceData());
        tick();
        EXPECT_EQ(kReadoutFileFailed, job.m_resultCode);
        EXPECT_TRUE(job.m_resultText.Contains(regName)) << job.m_resultText;
        EXPECT_TRUE(job.m_resultText.Contains(wxS("база регистрации"))) << job.m_resultText;
        EXPECT_FALSE(wxFileExists(c.bin));
        // Nor does a build alone take the name.
        qeltest::WriteFile(std::string(c.bin.utf8_str()), std::string(1024, '\xff'));
        EXPECT_EQ(1, job.BuildLogDatabase());
        EXPECT_TRUE(job.m_resultText.Contains(wxS("база регистрации"))) << job.m_resultText;
        wxRemoveFile(c.bin);
        tick();
    }
    m_link.m_dbCommands.Post(kDbCmdStop);
    thread->Wait();
    delete thread;
    const std::string reg(regPath.utf8_str());
    EXPECT_EQ(std::vector<std::string>{std::to_string(written)},
              qeltest::SqlRows(reg, "SELECT count(DISTINCT Rec_id) FROM Qel"));

    // Another name in the same folder reads out as usual.
    ReadOut(1000, false);
}

// A datagram socket that cannot be made (its local address belongs to no interface here): the
// read-out says so and leaves the older dump as it was.
TEST_F(ReadoutSimTest, NoDatagramSocketIsToldAndKeepsTheOlderDump) {
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    const std::string old = "an earlier complete dump";
    const std::string bin = m_dir.file("dump.bin");
    qeltest::WriteFile(bin, old);
    m_link.m_udpLocal.Hostname("192.0.2.1");  // a documentation address, on no interface
    ReadoutJob job(&m_link, wxString::FromUTF8(bin), &m_sink);
    EXPECT_EQ(1, job.ReadDeviceData());
    EXPECT_EQ(kReadoutLinkCannotCarry, job.m_resultCode);
    EXPECT_EQ(wxS("Ошибка связи с прибором."), job.m_resultText);
    EXPECT_EQ(old, qeltest::ReadFile(bin));
    EXPECT_EQ((std::vector<std::string>{"dump.bin"}), qeltest::FileNames(m_dir.path()));
}

// A memory card of 2 MiB: the report profile fits, a million records do not.
class ReadoutSmallCardTest : public ReadoutSimTest {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        ReadoutSimTest::ConfigureSim(o);
        o.sdPages = 4096;
    }
};

// A layout the device's memory cannot hold: beyond the card, or a log that does not end on
// a page boundary (the device lays every log out on whole 512-byte pages of the card).
TEST_F(ReadoutSmallCardTest, ALayoutBeyondTheMemoryOrOffWholePagesMakesNoFile) {
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    const struct Case {
        const char* name;
        int header;                       // record-count register of the log
        uint32_t (*recN)(uint32_t fits);  // records as the device gives them
    } cases[] = {
        {"1048576 records of 512 bytes", 22000, [](uint32_t) { return 1048576u; }},
        {"log 3 one 32-byte record short of whole pages", 22150,
         [](uint32_t fits) { return fits - 1; }},
        {"log 3 one record more", 22150, [](uint32_t fits) { return fits + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t old = sim().U32(c.header);
        const uint32_t recN = c.recN(old);
        sim().SetReg(c.header, static_cast<uint16_t>(recN >> 16));
        sim().SetReg(c.header + 1, static_cast<uint16_t>(recN & 0xFFFF));
        ASSERT_EQ(recN, sim().U32(c.header));
        const std::string bin = m_dir.file("big.bin");
        ReadoutJob job(&m_link, wxString::FromUTF8(bin), &m_sink);
        EXPECT_EQ(1, job.ReadDeviceData());
        EXPECT_EQ(kReadoutSizeFailed, job.m_resultCode);
        EXPECT_EQ(wxS("Ошибка вычисления размера файла."), job.m_resultText);
        wxArrayString left;
        wxDir::GetAllFiles(wxString::FromUTF8(m_dir.path()), &left);
        EXPECT_TRUE(left.empty()) << left[0];
        sim().SetReg(c.header, static_cast<uint16_t>(old >> 16));
        sim().SetReg(c.header + 1, static_cast<uint16_t>(old & 0xFFFF));
    }
}

TEST_F(ReadoutSimTest, RecordFaults) {
    std::string error;
    ASSERT_TRUE(sim().AddFault("rec-crc:log=3,rec=2", &error)) << error;
    ASSERT_TRUE(sim().AddFault("rec-gap:log=3,from=10,count=15", &error)) << error;
    ASSERT_TRUE(sim().AddFault("map-unknown:log=0,pos=3,reg=65000", &error)) << error;
    ReadOut();
    CheckTables();
}

class ReadoutDemoTest : public ReadoutSimTest {
  protected:
    void SetUp() override {
        m_profile = "demo";
        ReadoutSimTest::SetUp();
    }
};

TEST_F(ReadoutDemoTest, DemoProfile) {
    ReadOut();
    EXPECT_EQ(sim().Memory(Kb() * 1024), qeltest::ReadBytes(m_bin));
    CheckTables();
    const std::string db = m_dir.file("dump.db");
    // A 3-member family mapped by its first member only: the others are NULL.
    std::string nulls;
    for (int n = 0; n < 8; ++n) {
        const auto r =
            qeltest::SqlRows(db, "SELECT count(*) FROM QelLog" + std::to_string(n) +
                                     " WHERE Len=3 AND Val0 IS NOT NULL AND Val1 IS NULL");
        nulls += r.empty() ? "x" : r[0];
    }
    EXPECT_NE(std::string(8, '0'), nulls);
    // Both waveform records became CSV files (the tail of the memory was read).
    EXPECT_TRUE(qeltest::FileExists(m_dir.file("dump_wave_0.csv")));
    EXPECT_TRUE(qeltest::FileExists(m_dir.file("dump_wave_1.csv")));
}

TEST_F(ReadoutDemoTest, AWaveformFileThatCannotBeWrittenIsReported) {
    ReadOut(1000, false);
    const struct Case {
        FileOp op;
        int n;
        const char* text;
        int lost;  // the record whose file is missing
    } cases[] = {{FileOp::Open, 2, "Ошибка создания", 0}, {FileOp::Write, 2, "Ошибка записи", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (int k = 0; k < 2; ++k)
            wxRemoveFile(m_dir.file("dump_wave_" + std::to_string(k) + ".csv"));
        ClearFileFaults();
        FailFileOp(c.op, c.n, ENOSPC);
        EXPECT_EQ(1, m_job->BuildLogDatabase());
        ClearFileFaults();
        const wxString lost =
            wxString::FromUTF8(m_dir.file("dump_wave_" + std::to_string(c.lost) + ".csv"));
        EXPECT_EQ(kReadoutFileFailed, m_job->m_resultCode);
        EXPECT_EQ(wxString::FromUTF8(c.text) + wxS(" файла с данными: ") + lost + " (" +
                      wxSysErrorMsgStr(ENOSPC) + ")",
                  m_job->m_resultText);
        // The files of the read-out go together: none of them takes its name (the first
        // open is that of the database).
        EXPECT_FALSE(wxFileExists(lost));
        EXPECT_EQ((std::vector<std::string>{"dump.bin"}), qeltest::FileNames(m_dir.path()));
    }
}

// A waveform file's temporary removed once the waveform log is written, before the commit:
// the build fails with 19 naming it, the earlier database and waveform files stay whole, and
// the dump stays.
class RemoveWaveTempSink : public ReadoutSink {
  public:
    explicit RemoveWaveTempSink(const std::string& dir) : m_dir(dir) {}
    void Report(int code, const wxString& text) override {
        if (code == kProgressText1) m_waves = text == wxS("Идет обработка Журнала Волна");
        if (!m_waves || code != kProgressStageEnd) return;
        removed = wxString::FromUTF8(m_dir + "/" + kReadoutFolderName + "/dump.db.wave_1.new");
        if (!wxRemoveFile(removed)) removed.clear();
    }
    bool StopRequested() override { return false; }
    wxString removed;

  private:
    std::string m_dir;
    bool m_waves = false;
};

TEST_F(ReadoutDemoTest, AWaveformTemporaryGoneAtTheCommitFailsTheBuild) {
    ReadOut(1000, false);
    const std::string db = m_dir.file("dump.db");
    qeltest::SqlExec(db, "CREATE TABLE Other (note TEXT); INSERT INTO Other VALUES ('earlier');");
    const std::string earlierDb = qeltest::ReadFile(db);
    for (int k = 0; k < 2; ++k)
        qeltest::WriteFile(m_dir.file("dump_wave_" + std::to_string(k) + ".csv"), "earlier");
    const std::string dump = qeltest::ReadFile(m_bin);
    RemoveWaveTempSink sink(m_dir.path());
    ReadoutJob job(&m_link, wxString::FromUTF8(m_bin), &sink);
    job.m_profile = m_job->m_profile;
    EXPECT_EQ(1, job.BuildLogDatabase());
    ASSERT_FALSE(sink.removed.empty()) << "the waveform file was never staged";
    EXPECT_EQ(kReadoutDatabaseFailed, job.m_resultCode);
    EXPECT_TRUE(job.m_resultText.Contains(sink.removed)) << job.m_resultText;
    EXPECT_TRUE(earlierDb == qeltest::ReadFile(db)) << "the earlier database changed";
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ("earlier",
                  qeltest::ReadFile(m_dir.file("dump_wave_" + std::to_string(k) + ".csv")));
    EXPECT_TRUE(dump == qeltest::ReadFile(m_bin));
    EXPECT_EQ(
        (std::vector<std::string>{"dump.bin", "dump.db", "dump_wave_0.csv", "dump_wave_1.csv"}),
        qeltest::FileNames(m_dir.path()));
    EXPECT_EQ(std::vector<std::string>{kReadoutLockName},
              qeltest::FileNames(m_dir.file(kReadoutFolderName)));
}

}  // namespace
