// How a read-out ends against the simulator: an address no device can have, a device gone for
// good, a moment of a prohibit or blackhole route, a dump named like a database, and the
// leftovers of killed read-outs in the folder.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/filename.h>

#include "device/device_link.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "device/udp_transfer.h"
#include "support/held_temp.h"
#include "support/private_network.h"
#include "support/readout_fixtures.h"
#include "support/sim_record.h"

namespace {

// Runs act once the status text counts `after` received blocks; keeps the first status lines.
class ReceivedSink : public ReadoutSink {
  public:
    ReceivedSink(unsigned long after, std::function<void()> act)
        : m_after(after), m_act(std::move(act)) {}
    void Report(int code, const wxString& text) override {
        if (code == kProgressText1) texts1.push_back(text);
        if (code != kProgressText2 || !m_act) return;
        const wxString received = wxS("Принято: ");
        const int at = text.Find(received);
        unsigned long good = 0;
        if (at != wxNOT_FOUND && text.Mid(at + received.length()).BeforeFirst(' ').ToULong(&good) &&
            good >= m_after) {
            m_act();
            m_act = nullptr;
        }
    }
    bool StopRequested() override { return false; }
    std::vector<wxString> texts1;

  private:
    unsigned long m_after;
    std::function<void()> m_act;
};

class ReadoutEndsTest : public SimRecordFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override { o.timeScale = 0.0; }
    std::unique_ptr<ReadoutJob> Job(const std::string& name, ReadoutSink* sink) {
        auto job =
            std::make_unique<ReadoutJob>(&m_link, wxString::FromUTF8(m_dir.file(name)), sink);
        job->m_blockTimeoutMs = 100;
        return job;
    }
    qeltest::TempDir m_dir;
    DeviceLink m_link;
};

}  // namespace

TEST(UnusableDeviceAddress, OnlyAnAddressADeviceCanHavePasses) {
    const struct Case {
        const char* ip;
        uint16_t port;
        const char* why;  // "" for a usable address
    } cases[] = {
        {"127.0.0.1", 4000, ""},
        {"192.168.0.5", 4000, ""},
        {"10.255.255.254", 1, ""},
        {"0.0.0.0", 4000, "адрес 0.0.0.0 не указывает на прибор"},
        {"255.255.255.255", 4000, "это широковещательный адрес"},
        {"224.0.0.1", 4000, "это групповой адрес"},
        {"239.255.255.250", 4000, "это групповой адрес"},
        {"127.0.0.1", 0, "порт 0 не указывает на прибор"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + ":" + std::to_string(c.port));
        wxIPV4address a;
        ASSERT_TRUE(a.Hostname(wxString::FromUTF8(c.ip)));
        a.Service(c.port);
        EXPECT_EQ(wxString::FromUTF8(c.why), UnusableDeviceAddress(a));
    }
    // An address never set (a name that did not resolve) is none.
    EXPECT_FALSE(UnusableDeviceAddress(wxIPV4address()).empty());
}

// An address no device can have ends the read-out at once, before any request, with the link
// code and the address named; no file is made.
TEST_F(ReadoutEndsTest, AnAddressNoDeviceCanHaveEndsAtOnce) {
    const struct Case {
        const char* ip;
        uint16_t port;
        const char* why;
    } cases[] = {
        {"0.0.0.0", 4000, "адрес 0.0.0.0 не указывает на прибор"},
        {"255.255.255.255", 4000, "это широковещательный адрес"},
        {"224.0.0.1", 4000, "это групповой адрес"},
        {"127.0.0.1", 0, "порт 0 не указывает на прибор"},
    };
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + ":" + std::to_string(c.port));
        m_link.m_udpDevice.Hostname(wxString::FromUTF8(c.ip));
        m_link.m_udpDevice.Service(c.port);
        // Bounds the run should the passes start after all.
        ReceivedSink sink(0, nullptr);
        auto job = Job("dump.bin", &sink);
        job->m_noAnswerSeconds = 5;
        EXPECT_EQ(1, job->ReadDeviceData());
        EXPECT_EQ(kReadoutLinkCannotCarry, job->m_resultCode);
        EXPECT_EQ(wxString::Format(wxS("Ошибка связи с прибором. Запрос на адрес %s:%u не "
                                       "отправлен (%s)"),
                                   c.ip, static_cast<unsigned>(c.port), wxString::FromUTF8(c.why)),
                  job->m_resultText);
        EXPECT_EQ(0u, job->m_totalCount);
        EXPECT_TRUE(qeltest::FileNames(m_dir.path()).empty());
    }
}

// A log setup the device refuses ends the read-out before the dump is made, saying which log
// and which file.
TEST_F(ReadoutEndsTest, AProfileThatDoesNotReadNamesTheLogAndTheFile) {
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    std::string error;
    ASSERT_TRUE(sim().AddFault("mb-exc:reg=22100,code=2", &error)) << error;  // log 2's header
    auto job = Job("dump.bin", nullptr);
    EXPECT_EQ(1, job->ReadDeviceData());
    EXPECT_EQ(kReadoutProfileFailed, job->m_resultCode);
    EXPECT_EQ(wxS("Ошибка чтения настроек прибора: настройки журнала 2 не прочитаны (прибор не "
                  "ответил или ответил ошибкой), файл ") +
                  wxString::FromUTF8(m_dir.file("dump.bin")) + wxS(" не создан"),
              job->m_resultText);
    EXPECT_TRUE(qeltest::FileNames(m_dir.path()).empty());
}

// A device gone for good (its UDP closed in the middle of the transfer, a port nobody answers
// at, or a device that only repeats blocks it sent) ends the read-out with the link code once
// no new block has come for the no-answer time; the partial dump goes, the earlier files
// stay. A silence shorter than that is ridden out.
TEST_F(ReadoutEndsTest, ADeviceGoneForGoodEndsTheReadOut) {
    const std::string earlierBin = "an earlier complete dump";
    const std::string earlierDb = "an earlier database";
    const struct Case {
        const char* name;
        bool wrongPort;
        const char* fault;                              // simulator fault from the start, or null
        std::function<void(qelsim::Simulator&)> at100;  // done once 100 blocks are in
        uint32_t noAnswerSeconds;
        int rc;
    } cases[] = {
        {"UDP closed", false, nullptr, [](qelsim::Simulator& s) { s.Udp().Stop(); }, 3, 1},
        {"wrong UDP port", true, nullptr, nullptr, 3, 1},
        {"only blocks already sent", false, nullptr,
         [](qelsim::Simulator& s) { ASSERT_TRUE(s.AddFault("udp-other-block")); }, 3, 1},
        {"a silence shorter than the no-answer time", false, "udp-stop:after=100,for-ms=1500",
         nullptr, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartSim(simOptions());
        qeltest::WriteFile(m_dir.file("dump.bin"), earlierBin);
        qeltest::WriteFile(m_dir.file("dump.db"), earlierDb);
        DeviceRecord r = MakeRecord();
        if (c.wrongPort) r.udp = qeltest::FreeUdpPort();
        m_link.Disconnect();
        ASSERT_EQ(0, m_link.Connect(r));
        if (c.fault) {
            std::string error;
            ASSERT_TRUE(sim().AddFault(c.fault, &error)) << error;
        }
        ReceivedSink sink(100, c.at100 ? std::function<void()>([&] { c.at100(sim()); })
                                       : std::function<void()>());
        auto job = Job("dump.bin", &sink);
        job->m_noAnswerSeconds = c.noAnswerSeconds;
        EXPECT_EQ(c.rc, job->ReadDeviceData()) << job->m_resultText;
        EXPECT_EQ(qeltest::ReadFile(m_dir.file("dump.db")), earlierDb);
        EXPECT_EQ((std::vector<std::string>{"dump.bin", "dump.db"}),
                  qeltest::FileNames(m_dir.path()));
        if (c.rc == 0) {
            EXPECT_EQ(sim().Memory(1060 * 1024), qeltest::ReadBytes(m_dir.file("dump.bin")));
            continue;
        }
        EXPECT_EQ(kReadoutLinkCannotCarry, job->m_resultCode);
        EXPECT_EQ(wxString::Format(wxS("Прибор не отвечает: по адресу 127.0.0.1:%u за 3 с не "
                                       "получено ни одного блока"),
                                   static_cast<unsigned>(r.udp)),
                  job->m_resultText);
        EXPECT_EQ(qeltest::ReadFile(m_dir.file("dump.bin")), earlierBin);
        if (c.wrongPort) {
            // Nobody answers at that port: every request went unanswered, none brought a block.
            EXPECT_EQ(0u, job->m_goodCount);
            EXPECT_GE(job->m_badCount, 1u);
            EXPECT_EQ(job->m_totalCount, job->m_badCount);
        } else {
            // Answers to the requests before the change may have been on their way.
            EXPECT_GE(job->m_goodCount, 100u);
            EXPECT_LT(job->m_goodCount, 1060u);
        }
        EXPECT_EQ(nullptr, m_link.m_udpSocket);
    }
}

namespace {

// Gives UDP to the device's port the route action (prohibit: EACCES, blackhole: EINVAL on the
// send) once 100 blocks are in, and takes it away once it has lasted 3 s and the first status
// line has named it. Runs on the read-out's thread, in its network namespace.
class RouteActionSink : public ReadoutSink {
  public:
    RouteActionSink(const char* action, uint16_t port)
        : m_action(action), m_port(port), m_cutter(100, [this] {
              m_cut = qeltest::Ip(Rule("add"));
              m_cutAt = std::chrono::steady_clock::now();
          }) {}
    ~RouteActionSink() override {
        if (m_cut && !back) qeltest::Ip(Rule("del"));
    }
    void Report(int code, const wxString& text) override {
        m_cutter.Report(code, text);
        if (code == kProgressText1 && text.StartsWith(wxS("Маршрут к прибору закрыт: "))) ++told;
        if (m_cut && !back && told > 0 &&
            std::chrono::steady_clock::now() - m_cutAt >= std::chrono::seconds(3))
            back = qeltest::Ip(Rule("del"));
    }
    bool StopRequested() override { return false; }
    const std::vector<wxString>& texts1() const { return m_cutter.texts1; }
    bool cut() const { return m_cut; }
    bool back = false;
    int told = 0;

  private:
    std::vector<std::string> Rule(const char* verb) const {
        return {"rule",  verb, "pref", "10", "ipproto", "udp", "dport", std::to_string(m_port),
                m_action};
    }
    const char* m_action;
    uint16_t m_port;
    ReceivedSink m_cutter;
    bool m_cut = false;
    std::chrono::steady_clock::time_point m_cutAt;
};

}  // namespace

// A prohibit or blackhole route for 3 s in the middle of the transfer (a VPN or firewall
// reload) costs lost requests and nothing else: the status line names it, the read-out ends 0
// with the simulator's memory. In a private network namespace of the test's thread.
TEST_F(ReadoutEndsTest, AMomentOfProhibitOrBlackholeRoutingIsRiddenOut) {
    const std::string why = qeltest::PrivateNetworkUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    for (const char* action : {"prohibit", "blackhole"}) {
        SCOPED_TRACE(action);
        std::thread inPrivateNetwork([&] {
            ASSERT_EQ(0, unshare(CLONE_NEWNET)) << std::strerror(errno);
            ASSERT_TRUE(qeltest::LoopbackBehindRules());
            RestartSim(simOptions());  // its sockets and threads in this namespace
            ASSERT_EQ(0, m_link.Connect(MakeRecord()));
            {
                RouteActionSink sink(action, sim().UdpPort());
                auto job = Job("dump.bin", &sink);
                const int rc = job->ReadDeviceData();
                EXPECT_EQ(0, rc) << job->m_resultText;
                EXPECT_TRUE(sink.cut() && sink.back);
                EXPECT_GT(sink.told, 0);
                if (rc == 0) {
                    EXPECT_EQ(sim().Memory(1060 * 1024),
                              qeltest::ReadBytes(m_dir.file("dump.bin")));
                }
                // The usual line once requests go out again.
                ASSERT_FALSE(sink.texts1().empty());
                EXPECT_EQ(kReadingDataText, sink.texts1().back());
            }
            m_link.Disconnect();
            m_sim.reset();  // its threads end in this namespace
        });
        inPrivateNetwork.join();
        wxRemoveFile(wxString::FromUTF8(m_dir.file("dump.bin")));
    }
}

// A dump named like its own database, or like the registration database, is refused before
// the transfer: the database stays byte for byte.
TEST_F(ReadoutEndsTest, ADumpNamedLikeADatabaseIsRefused) {
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    m_link.m_dbFileName = wxS("qel0123.db");
    const std::string reg = m_recordDir.file("qel0123.db");
    qeltest::SqlExec(reg, "CREATE TABLE Qel (x INTEGER); INSERT INTO Qel VALUES (1);");
    const std::string report = m_dir.file("report.db");
    qeltest::SqlExec(report, "CREATE TABLE Report (x INTEGER); INSERT INTO Report VALUES (7);");
    const std::string reportBefore = qeltest::ReadFile(report), regBefore = qeltest::ReadFile(reg);
    const struct Case {
        const char* name;
        std::string bin;
    } cases[] = {
        {"its own database", report},
        {"its own database through another spelling", m_dir.path() + "/./report.db"},
        {"the registration database", reg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceivedSink sink(0, nullptr);
        ReadoutJob job(&m_link, wxString::FromUTF8(c.bin), &sink);
        EXPECT_EQ(1, job.ReadDeviceData());
        EXPECT_EQ(kReadoutFileFailed, job.m_resultCode);
        EXPECT_TRUE(job.m_resultText.Contains(wxString::FromUTF8(c.bin))) << job.m_resultText;
        EXPECT_EQ(0u, job.m_totalCount);
        EXPECT_TRUE(reportBefore == qeltest::ReadFile(report));
        EXPECT_TRUE(regBefore == qeltest::ReadFile(reg));
        EXPECT_EQ((std::vector<std::string>{"report.db"}), qeltest::FileNames(m_dir.path()));
    }
    // The same folder with a dump of its own name reads out.
    ReceivedSink sink(0, nullptr);
    auto job = Job("report.bin", &sink);
    EXPECT_EQ(0, job->ReadDeviceData()) << job->m_resultText;
}

// At its start a read-out removes what killed read-outs left in the program's folder under any
// name: other dumps, time-stamped ones, databases with their journals, waveform files, a record
// half written, an earlier file set aside. What another running read-out holds the name of
// stays, and every file of the work folder is the user's, whatever it is named.
TEST_F(ReadoutEndsTest, AReadOutRemovesTheLeftoversOfKilledOnesWhateverTheirName) {
    qeltest::HeldTempChild running(m_dir.file("running.db"), {"-journal"});
    qeltest::HeldTempChild elsewhere(m_dir.file("elsewhere.bin"));
    ASSERT_FALSE(running.path().empty());
    ASSERT_FALSE(elsewhere.path().empty());
    const std::string own = m_dir.file(kReadoutFolderName);
    const std::vector<std::string> leftovers = {
        "other.db.dump.new",
        "out_0123_16122026T101010.db.dump.new",
        "out_0123_16122026T101010.db.db.new",
        "out_0123_16122026T101010.db.db.new-journal",
        "other.db.db.new-wal",
        "other.db.db.new-shm",
        "other.db.wave_1.new",
        "other.db.set.new",
        "earlier.db.db.old",
    };
    const std::vector<std::string> kept = {
        "first.db.1234",     "mydata.db.tmp",   "notes.~12.tmp",     "x.~abc.1.tmp",
        "y.~12.3.tmp.old",   "x.~lock",         "report.docx.~lock", "dump.db.~lock",
        "earlier.db.~old",   "other.bin.~new",  "other.db.~new-wal", "other_wave_1.csv.~new",
        "other.db.~set-new", "other.db.db.new", "running.db.db.new",
    };
    for (const std::string& f : leftovers) qeltest::WriteFile(own + "/" + f, "left");
    for (const std::string& f : kept) qeltest::WriteFile(m_dir.file(f), "kept");
    ASSERT_EQ(0, mkdir(m_dir.file("folder.db.~new").c_str(), 0755));
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    ReceivedSink sink(0, nullptr);
    auto job = Job("dump.bin", &sink);
    ASSERT_EQ(0, job->ReadDeviceData()) << job->m_resultText;
    for (const std::string& f : kept) EXPECT_EQ("kept", qeltest::ReadFile(m_dir.file(f))) << f;
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(m_dir.file("folder.db.~new"))));
    // the kept ones, the folder, the dump
    EXPECT_EQ(kept.size() + 2, qeltest::FileNames(m_dir.path()).size());
    auto name = [](const std::string& path) {
        return wxFileName(wxString::FromUTF8(path)).GetFullName().ToStdString();
    };
    std::vector<std::string> held = {kReadoutLockName, name(running.path()),
                                     name(running.path()) + "-journal", name(elsewhere.path())};
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, qeltest::FileNames(own));

    // Once their processes are gone, what they held goes too.
    running.Kill();
    elsewhere.Kill();
    auto next = Job("dump.bin", &sink);
    ASSERT_EQ(0, next->ReadDeviceData()) << next->m_resultText;
    EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, qeltest::FileNames(own));
    for (const std::string& f : kept) EXPECT_EQ("kept", qeltest::ReadFile(m_dir.file(f))) << f;
}

namespace {

// Every text a read-out reports.
class TextSink : public ReadoutSink {
  public:
    void Report(int, const wxString& text) override { texts.push_back(text); }
    bool StopRequested() override { return false; }
    std::vector<wxString> texts;
};

}  // namespace

// The user's files beside read-outs of a new name and over their own set, named like every
// temporary, earlier file set aside and record a read-out ever kept (of that name, of another,
// of none) and like waveform files no read-out writes: each read-out ends 0, every such file and
// folder stays byte for byte, and no text of the read-out names one. A waveform file of the
// set's own goes with the set that has it not.
TEST_F(ReadoutEndsTest, TheUsersFilesBesideReadOutsStayWhateverTheirName) {
    const std::vector<std::string> users = {
        // of the read-out's name
        "dump.db.~new", "dump.db.~new-journal", "dump.bin.~new", "dump.bin.~old",
        "dump_wave_1.csv.~old", "dump_wave_1.csv.~new", "dump.db.~set", "dump.db.~set-new",
        "dump.db.db.new", "dump.db.db.new-wal", "dump.db.dump.old", "dump.db.wave_1.new",
        "dump.db.set", "dump.db.set.new",
        // of another name
        "other.bin.~new", "x.db.~set", "other.db.db.new", "other.db.set", "other_wave_1.csv.~new",
        // of none
        "x.~new", "report.txt.~new", "photo.jpg.~new-journal", "letter.odt.~new-wal",
        "notes.~set-new", "plan.~set", "Отчёт за май.docx.~new", ".qel-names.lock", "x.~lock",
        "notes.~12.tmp", "lock",
        // waveform files of no set's
        "dump_wave_65535.csv", "dump_wave_70000.csv", "dump_wave_01.csv", "dump_wave_00.csv",
        "dump_wave_x.csv", "dump_wave_.csv", "dump_wave_-1.csv", "dump_wave_+1.csv",
        "dump_wave_ 1.csv", "dump_wave_1.CSV", "dump_wave_1.csv.bak", "dump_wave_1.csv~",
        "dump_wave_4294967297.csv"};
    const std::vector<std::string> folders = {"folder.db.~new", "dump.db.wave_0.old",
                                              "dump.bin.~new.d"};
    for (const std::string& f : users) qeltest::WriteFile(m_dir.file(f), "the user's " + f);
    for (const std::string& d : folders) {
        ASSERT_EQ(0, mkdir(m_dir.file(d).c_str(), 0755)) << d;
        qeltest::WriteFile(m_dir.file(d) + "/inside.txt", "inside");
    }
    const std::string member = m_dir.file("dump_wave_65534.csv");
    qeltest::WriteFile(member, "a waveform file of the set");
    ASSERT_EQ(0, m_link.Connect(MakeRecord()));
    const struct Run {
        const char* name;
        bool keepDump;
    } runs[] = {{"a new name", true},
                {"over its own set", true},
                {"over its own set, the dump not kept", false}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        TextSink sink;
        auto job = Job("dump.bin", &sink);
        ASSERT_EQ(0, job->ReadOut(r.keepDump)) << job->m_resultText;
        sink.texts.push_back(job->m_resultText);
        for (const std::string& f : users)
            EXPECT_EQ("the user's " + f, qeltest::ReadFile(m_dir.file(f))) << f;
        for (const std::string& d : folders)
            EXPECT_EQ("inside", qeltest::ReadFile(m_dir.file(d) + "/inside.txt")) << d;
        for (const wxString& text : sink.texts) {
            for (const std::string& f : users)
                EXPECT_FALSE(text.Contains(wxString::FromUTF8(m_dir.file(f)))) << text;
            for (const std::string& d : folders)
                EXPECT_FALSE(text.Contains(wxString::FromUTF8(m_dir.file(d)))) << text;
        }
        EXPECT_FALSE(qeltest::FileExists(member));
        EXPECT_EQ(std::vector<std::string>{"ok"},
                  qeltest::SqlRows(m_dir.file("dump.db"), "PRAGMA integrity_check"));
        EXPECT_EQ(users.size() + folders.size() + (r.keepDump ? 2 : 1),
                  qeltest::FileNames(m_dir.path()).size());
        EXPECT_EQ(r.keepDump, qeltest::FileExists(m_dir.file("dump.bin")));
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName},
                  qeltest::FileNames(m_dir.file(kReadoutFolderName)));
    }
}
