// The command-line read-out of the qelcenter program against the simulator program: exit code,
// the database next to where the .bin was, the .bin removed; the exit code without a device,
// over a serial line and under a file-size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include <wx/filename.h>

#include "app/cmdline.h"
#include "device/device_record.h"
#include "support/hostile_xml.h"
#include "support/readout_fixtures.h"
#include "support/sim_dev_list.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "support/time_stamp_pattern.h"

namespace {

class CmdlineReadoutTest : public testing::Test {
  protected:
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(m_home.file("qelcenter2/QelData")), 0777,
                                      wxPATH_MKDIR_FULL));
    }
    void TearDown() override { m_homeEnv.reset(); }

    void WriteList(uint16_t tcpPort, uint16_t udpPort, const std::string& devDir = "") {
        qeltest::WriteSimDevList(m_home.file("qelcenter2/devlist.xml"), tcpPort, udpPort,
                                 devDir.empty() ? m_dev.path() : devDir);
    }
    int Run() {
        return qeltest::RunProgram({qeltest::BinPath("qelcenter"), "-c", "0", "-d",
                                    m_out.file("out"), "-s", "-t", "-q", "-r", "-p"},
                                   &m_output, 120000);
    }

    qeltest::TempDir m_home, m_dev, m_out;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    std::string m_output;
};

}  // namespace

TEST_F(CmdlineReadoutTest, ReadsTheSimulatorOutAndEnds) {
    ExternalSim sim;
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim.tcpPort(), sim.udpPort());
    const wxDateTime started = wxDateTime::Now();
    EXPECT_EQ(0, Run()) << m_output;
    const wxDateTime ended = wxDateTime::Now();
    const std::vector<std::string> files = qeltest::FileNames(m_out.path());
    ASSERT_EQ(1u, files.size()) << m_output;
    EXPECT_EQ(0u, files[0].find("out_0123_")) << files[0];
    EXPECT_EQ(".db", files[0].substr(files[0].size() - 3));
    // The time stamp of the name has the pattern that the help names for -t.
    const wxString stamp = wxString::FromUTF8(files[0].substr(9, files[0].size() - 12));
    const wxString format = qeltest::PatternAsFormat(kTimeStampPattern);
    wxDateTime named;
    wxString::const_iterator end;
    ASSERT_TRUE(named.ParseFormat(stamp, format, &end) && end == stamp.end()) << stamp;
    EXPECT_EQ(stamp.length(), wxString(kTimeStampPattern).length()) << stamp;
    EXPECT_GE(named, started - wxTimeSpan::Seconds(1)) << stamp;
    EXPECT_LE(named, ended) << stamp;
    for (int n : {0, 1, 2, 3, 7}) {
        const auto rows = qeltest::SqlRows(m_out.file(files[0]),
                                           "SELECT count(*) FROM QelLog" + std::to_string(n));
        ASSERT_EQ(1u, rows.size()) << n;
        EXPECT_NE("0", rows[0]) << n;
    }
    // The progress marks of the read-out stand in the device folder.
    bool marks = false;
    for (const std::string& f : qeltest::FileNames(m_dev.path()))
        marks = marks || (f.size() > 4 && f.substr(f.size() - 4) == ".pgs");
    EXPECT_TRUE(marks);
}

// Every table of a database as text, row by row.
std::string DumpTables(const std::string& db) {
    std::string out;
    for (const std::string& t :
         qeltest::SqlRows(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        out += "== " + t + "\n";
        for (const std::string& row : qeltest::SqlRows(db, "SELECT * FROM \"" + t + "\""))
            out += row + "\n";
    }
    return out;
}

TEST_F(CmdlineReadoutTest, ARussianDesktopWritesTheSameDatabase) {
    std::vector<std::string> dumps;
    for (const char* locale : {"C", "ru_RU.UTF-8"}) {
        qeltest::ScopedEnv lang("LANG", locale), all("LC_ALL", locale);
        qeltest::ScopedEnv path("LOCPATH",
                                std::getenv("LOCPATH") ? std::getenv("LOCPATH") : QEL_LOCALE_DIR);
        qeltest::TempDir dev;
        // The same history for both, and a clock that stands still: no record comes between.
        ExternalSim sim({"--clock", "2026-03-10 12:00:00", "--time-scale", "0.000001"});
        ASSERT_TRUE(sim.ready()) << sim.readyLine();
        WriteList(sim.tcpPort(), sim.udpPort(), dev.path());
        ASSERT_EQ(0, Run()) << locale << ": " << m_output;
        const std::vector<std::string> files = qeltest::FileNames(m_out.path());
        ASSERT_EQ(1u, files.size()) << locale;
        dumps.push_back(DumpTables(m_out.file(files[0])));
        ASSERT_EQ(0, std::remove(m_out.file(files[0]).c_str()));
    }
    EXPECT_NE(std::string::npos, dumps[0].find('.')) << "the values hold fractions";
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST_F(CmdlineReadoutTest, WithoutADeviceTheConnectFailureIsTheExitCode) {
    WriteList(1, 1);  // nothing listens on port 1
    EXPECT_EQ(9, Run()) << m_output;
    EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
}

TEST_F(CmdlineReadoutTest, AHostileListIsAnEmptyList) {
    // Such a list (nesting deep enough to overflow a recursive reader's stack) holds no device.
    const std::string list = m_home.file("hostile.xml");
    // The oversize list holds a device nobody answers at (exit 9 were it read).
    WriteList(1, 1);
    const std::string payload = qeltest::ReadFile(m_home.file("qelcenter2/devlist.xml"));
    for (const auto& [name, bytes] : qeltest::HostileXmlFiles("DeviceList", payload)) {
        qeltest::WriteFile(list, bytes);
        EXPECT_EQ(11, qeltest::RunProgram({qeltest::BinPath("qelcenter"), "-l", list, "-c", "0",
                                           "-d", m_out.file("out"), "-q"},
                                          &m_output, 120000))
            << name << ": " << m_output;
        EXPECT_EQ(qeltest::ReadFile(list), bytes) << name;
        EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty()) << name;
    }
}

namespace {

// A list element for a device at 127.0.0.1 (or `ip`) with its folder; `extra` replaces one
// attribute by its text, broken on purpose.
std::string ListElement(const std::string& ip, uint16_t tcp, uint16_t udp, const std::string& path,
                        const std::string& name = "", const std::string& value = "") {
    const std::pair<std::string, std::string> attrs[] = {{"comment", "d"},
                                                         {"path", path},
                                                         {"ctyp", "1"},
                                                         {"ip", ip},
                                                         {"service", std::to_string(tcp)},
                                                         {"udp", std::to_string(udp)},
                                                         {"to", "300"},
                                                         {"ser", "COM1"},
                                                         {"seradr", "10"},
                                                         {"baud", "19200"},
                                                         {"parity", "69"}};
    std::string e = "  <Device";
    for (const auto& a : attrs)
        e += " " + a.first + "=\"" + (a.first == name ? value : a.second) + "\"";
    return e + "/>\n";
}

}  // namespace

TEST_F(CmdlineReadoutTest, ABrokenListEntryNeverReadsAnotherDevice) {
    ExternalSim a;
    ExternalSim b({"--ident=serial=0777"});
    ASSERT_TRUE(a.ready() && b.ready());
    qeltest::TempDir devA, devB;
    const std::string list = m_home.file("qelcenter2/devlist.xml");
    auto run = [&](int index) {
        return qeltest::RunProgram({qeltest::BinPath("qelcenter"), "-c", std::to_string(index),
                                    "-d", m_out.file("out"), "-s", "-q"},
                                   &m_output, 120000);
    };
    auto write = [&](const std::string& first, const std::string& second) {
        qeltest::WriteFile(list, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceList>\n" +
                                     first + second + "</DeviceList>\n");
    };
    const std::string goodA = ListElement("127.0.0.1", a.tcpPort(), a.udpPort(), devA.path());
    const std::string goodB = ListElement("127.0.0.1", b.tcpPort(), b.udpPort(), devB.path());

    // A with a bad baud rate: entry 0 fails, entry 1 is still B.
    write(ListElement("127.0.0.1", a.tcpPort(), a.udpPort(), devA.path(), "baud", "19200x"), goodB);
    EXPECT_EQ(9, run(0)) << m_output;
    EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
    EXPECT_TRUE(qeltest::FileNames(devA.path()).empty());
    EXPECT_TRUE(qeltest::FileNames(devB.path()).empty());
    EXPECT_EQ(0, run(1)) << m_output;
    EXPECT_EQ((std::vector<std::string>{"out_0777.bin", "out_0777.db"}),
              qeltest::FileNames(m_out.path()));
    EXPECT_EQ((std::vector<std::string>{"qel0777.db"}), qeltest::FileNames(devB.path()));
    EXPECT_TRUE(qeltest::FileNames(devA.path()).empty());

    // B with an address that does not resolve keeps no address of A.
    for (const std::string& f : qeltest::FileNames(m_out.path())) wxRemoveFile(m_out.file(f));
    write(goodA, ListElement("127.0.0.300", a.tcpPort(), a.udpPort(), devB.path()));
    EXPECT_EQ(9, run(1)) << m_output;
    EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
    EXPECT_TRUE(qeltest::FileNames(devA.path()).empty());
}

TEST_F(CmdlineReadoutTest, OverASerialLineTheReadOutEndsAtOnceWithTheLinkCode) {
    // The simulator answers Modbus/RTU on its pseudo-terminal; the log memory has no way there.
    ExternalSim sim({"--pty"});
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    ASSERT_FALSE(sim.ptyName().empty()) << sim.readyLine();
    qeltest::ScopedEnv port("QEL_SERIAL_COM5", sim.ptyName().c_str());
    DeviceRecord r = DeviceRecord::NewDevice();
    r.comment = wxS("qel-sim rtu");
    r.ctyp = 0;
    r.ser = wxS("COM5");
    r.path = wxString::FromUTF8(m_dev.path());
    WriteDevList(wxString::FromUTF8(m_home.file("qelcenter2/devlist.xml")), {r});
    // Bounded well below the test's time-out: passes that never end fail the test.
    EXPECT_EQ(9, qeltest::RunProgram(
                     {qeltest::BinPath("qelcenter"), "-c", "0", "-d", m_out.file("out"), "-q"},
                     &m_output, 60000))
        << m_output;
    EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
    // Only the registration database of the connect stands in the device folder.
    EXPECT_EQ((std::vector<std::string>{"qel0123.db"}), qeltest::FileNames(m_dev.path()));
}

namespace {

// The limit a quota or a small file system sets, in the child only; SIGXFSZ as a fresh process
// finds it (a test program that ignores it would hand that on).
std::function<void()> FileSizeLimit(rlim_t bytes) {
    return [bytes] {
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
    };
}

}  // namespace

TEST_F(CmdlineReadoutTest, AFileSizeLimitIsADatabaseErrorAndKeepsTheEarlierDatabase) {
    ExternalSim sim;
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim.tcpPort(), sim.udpPort());
    const std::string db = m_out.file("out.db");
    // The .bin (1060 KiB) fits, the database does not.
    const rlim_t limit = 1500 * 1024;
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier database" : "no earlier database");
        for (const std::string& f : qeltest::FileNames(m_out.path())) wxRemoveFile(m_out.file(f));
        std::string before;
        if (earlier) {
            qeltest::SqlExec(
                db,
                "CREATE TABLE QelParams (Param_id INTEGER PRIMARY KEY, Name CHAR(256));"
                "INSERT INTO QelParams (Name) VALUES ('earlier');"
                "CREATE TABLE Report (x INTEGER); INSERT INTO Report VALUES (7);");
            before = qeltest::ReadFile(db);
            ASSERT_FALSE(before.empty());
            qeltest::WriteFile(m_out.file("out.bin"), "the earlier dump");
        }
        EXPECT_EQ(19, qeltest::RunProgram(
                          {qeltest::BinPath("qelcenter"), "-c", "0", "-d", m_out.file("out"), "-q"},
                          &m_output, 120000, FileSizeLimit(limit)))
            << m_output;
        // The new dump goes with the set that could not be built; the earlier set stays whole.
        if (earlier) {
            EXPECT_EQ("the earlier dump", qeltest::ReadFile(m_out.file("out.bin")));
        }
        if (earlier)
            EXPECT_TRUE(before == qeltest::ReadFile(db)) << "the earlier database changed";
        else
            EXPECT_FALSE(qeltest::FileExists(db));
        // Nothing else: no half database under another name, no journal.
        std::vector<std::string> want;
        if (earlier) want = {"out.bin", "out.db"};
        EXPECT_EQ(want, qeltest::FileNames(m_out.path()));
    }
}
