// The quiet command-line read-out of the qelcenter program: it ends by itself with its exit code
// whatever the registration database or the device list is, and says why on standard error,
// in Russian, naming the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "support/other_program.h"
#include "support/readout_fixtures.h"
#include "support/sim_dev_list.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

// A read-out of the simulator takes a few seconds; a program that waits for a click never ends
// and is killed at this deadline, which fails the test with 137.
constexpr int kDeadlineMs = 120000;

// Standard output goes nowhere: what the test reads is standard error alone.
void OnlyStderr() {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
}

class CmdlineQuietTest : public testing::Test {
  protected:
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(m_home.file("qelcenter2/QelData")), 0777,
                                      wxPATH_MKDIR_FULL));
    }
    void TearDown() override {
        chmod(m_dev.path().c_str(), 0755);
        m_homeEnv.reset();
    }

    std::string ListPath() { return m_home.file("qelcenter2/devlist.xml"); }
    std::string RegistrationDb() { return m_dev.file("qel0123.db"); }

    // qelcenter -c index -d out -q [-r]; its exit code, standard error in m_stderr.
    int Run(const std::string& out, bool remove, const std::string& index = "0") {
        std::vector<std::string> argv = {m_program, "-c", index, "-d", out, "-q"};
        if (remove) argv.push_back("-r");
        return qeltest::RunProgram(argv, &m_stderr, kDeadlineMs, OnlyStderr);
    }

    // The number of the first line of m_stderr that holds every one of the parts; -1 if none.
    int LineOf(const std::vector<wxString>& parts) const {
        const wxArrayString lines = wxSplit(wxString::FromUTF8(m_stderr), '\n', '\0');
        for (size_t i = 0; i < lines.size(); ++i) {
            bool every = true;
            for (const wxString& p : parts) every = every && lines[i].Find(p) != wxNOT_FOUND;
            if (every) return static_cast<int>(i);
        }
        return -1;
    }
    bool HasLine(const std::vector<wxString>& parts) const { return LineOf(parts) >= 0; }

    qeltest::TempDir m_home, m_dev, m_out;
    std::string m_program = qeltest::BinPath("qelcenter");
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    std::string m_stderr;
};

const wxString kRegFailure = wxS("Не удалось открыть базу данных регистрации ");

}  // namespace

// A registration database that is not a database, or that another program holds locked: the
// read-out runs to its end, the code is the read-out's, the reason is told at the connect,
// before the read-out's result, and the file is left as it was. With -r the dump stays
// whenever the code is not 0.
TEST_F(CmdlineQuietTest, AnUnusableRegistrationDatabaseNeverStopsTheReadOut) {
    const std::string junk(4096, 'j');
    const struct Case {
        const char* name;
        bool locked;            // else not a database
        bool damagedEarlierDb;  // the read-out's own database cannot be built: code 19
        int code;
        const wchar_t* cause;
        const wchar_t* result;  // the read-out's last word
    } cases[] = {
        {"not a database", false, false, 0, L"файл не является базой данных",
         L"Построение базы данных успешно завершено!"},
        {"not a database, the build refused", false, true, 19, L"файл не является базой данных",
         L"новая база данных не построена"},
        {"locked by another program", true, false, 0, L"база данных открыта другой программой",
         L"Построение базы данных успешно завершено!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : qeltest::FileNames(m_out.path()))
            wxRemoveFile(wxString::FromUTF8(m_out.file(f)));
        for (const std::string& f : qeltest::FileNames(m_dev.path()))
            wxRemoveFile(wxString::FromUTF8(m_dev.file(f)));
        ExternalSim sim;
        ASSERT_TRUE(sim.ready()) << sim.readyLine();
        ASSERT_TRUE(
            qeltest::WriteSimDevList(ListPath(), sim.tcpPort(), sim.udpPort(), m_dev.path()));
        std::optional<qeltest::OtherProgram> holder;
        if (c.locked) {
            qeltest::SqlExec(RegistrationDb(),
                             "CREATE TABLE Other (x); INSERT INTO Other VALUES (1);");
            holder.emplace(RegistrationDb(), "BEGIN EXCLUSIVE; INSERT INTO Other VALUES (2);",
                           false);
        } else {
            qeltest::WriteFile(RegistrationDb(), junk);
        }
        if (c.damagedEarlierDb) qeltest::WriteFile(m_out.file("out.db"), junk);
        const std::string before = qeltest::ReadFile(RegistrationDb());

        EXPECT_EQ(c.code, Run(m_out.file("out"), true)) << m_stderr;
        const int failure = LineOf({kRegFailure + wxString::FromUTF8(RegistrationDb()), c.cause});
        EXPECT_GE(failure, 0) << m_stderr;
        // The thread gives up on a lock within its record period: the connect has its answer,
        // and the failure is told before the read-out runs.
        EXPECT_LT(failure, LineOf({c.result})) << m_stderr;
        EXPECT_TRUE(before == qeltest::ReadFile(RegistrationDb()))
            << "the registration file changed";
        if (c.code == 0) {
            EXPECT_EQ((std::vector<std::string>{"out.db"}), qeltest::FileNames(m_out.path()));
            EXPECT_TRUE(HasLine({wxS("Построение базы данных успешно завершено!")})) << m_stderr;
        } else {
            EXPECT_FALSE(qeltest::FileExists(m_out.file("out.bin")))
                << "the new dump went with its failed build";
            EXPECT_EQ(junk, qeltest::ReadFile(m_out.file("out.db")));
        }
        holder.reset();
        if (c.locked) {
            // The other program's transaction was never committed: its own row only.
            EXPECT_EQ(std::vector<std::string>{"1"},
                      qeltest::SqlRows(RegistrationDb(), "SELECT x FROM Other"));
        }
    }
}

// Run by a user who cannot write the folder: the registration database cannot be made there,
// nor the dump; the program says both and ends with the folder's code.
TEST_F(CmdlineQuietTest, AFolderTheUserCannotWriteEndsWithItsCode) {
    // Run from a copy that user reaches wherever the checkout lies.
    const qeltest::ReachableProgram program(qeltest::BinPath("qelcenter"));
    if (program.path().empty())
        GTEST_SKIP() << "qelcenter cannot be put where uid " << qeltest::kUnprivilegedId
                     << " reaches it: " << program.why();
    m_program = program.path();
    ExternalSim sim;
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    ASSERT_TRUE(qeltest::WriteSimDevList(ListPath(), sim.tcpPort(), sim.udpPort(), m_dev.path()));
    // The display's key, where that user can read it.
    const char* xauth = std::getenv("XAUTHORITY");
    const std::string auth = m_home.file("xauth");
    if (xauth) qeltest::WriteFile(auth, qeltest::ReadFile(xauth));
    const std::string runtime = m_home.file("run");
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(runtime), 0700));
    qeltest::RunUnprivileged(
        [&] {
            ASSERT_EQ(0, chmod(m_dev.path().c_str(), 0555));
            qeltest::ScopedEnv a("XAUTHORITY", auth.c_str()), r("XDG_RUNTIME_DIR", runtime.c_str()),
                c("XDG_CACHE_HOME", m_home.file(".cache").c_str()),
                g("XDG_CONFIG_HOME", m_home.file(".config").c_str()),
                d("XDG_DATA_HOME", m_home.file(".local/share").c_str()),
                s("XDG_STATE_HOME", m_home.file(".local/state").c_str()),
                l("LOCPATH", program.locPath());
            EXPECT_EQ(13, Run(m_dev.file("out"), true)) << m_stderr;
            EXPECT_TRUE(
                HasLine({kRegFailure + wxString::FromUTF8(RegistrationDb()),
                         wxS("нет прав на запись в папку ") + wxString::FromUTF8(m_dev.path())}))
                << m_stderr;
            EXPECT_TRUE(
                HasLine({wxS("Невозможно создать файл по указанному пути! Нет прав "
                             "доступа (R/W).")}))
                << m_stderr;
        },
        {m_home.path(), m_dev.path(), m_out.path()});
    EXPECT_TRUE(qeltest::FileNames(m_dev.path()).empty());
}

namespace {

// A list of one device whose attribute `name` holds `value`.
std::string OneDeviceList(const std::string& path, const std::string& name,
                          const std::string& value) {
    const std::pair<std::string, std::string> attrs[] = {
        {"comment", "d"}, {"path", path},    {"ctyp", "1"},   {"ip", "127.0.0.1"},
        {"service", "1"}, {"udp", "4000"},   {"to", "300"},   {"ser", "COM1"},
        {"seradr", "10"}, {"baud", "19200"}, {"parity", "69"}};
    std::string e = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceList>\n  <Device";
    for (const auto& a : attrs)
        e += " " + a.first + "=\"" + (a.first == name ? value : a.second) + "\"";
    return e + "/>\n</DeviceList>\n";
}

}  // namespace

// Every refusal of the command-line connect is a line on standard error: the list file that is
// not there or does not read, told apart from an index outside the list, and a list entry
// whose attribute does not read.
TEST_F(CmdlineQuietTest, EachConnectRefusalSaysWhy) {
    const wxString list = wxString::FromUTF8(ListPath());
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* index;
        int code;
        std::vector<wxString> line;
    } cases[] = {
        {"no list file", [] {}, "0", 11, {wxS("Файл списка приборов ") + list + wxS(" не найден")}},
        {"a folder in the list's place",
         [&] { ASSERT_TRUE(wxFileName::Mkdir(list, 0777)); },
         "0",
         11,
         {wxS("Файл списка приборов ") + list + wxS(" не читается (")}},
        {"not a device list",
         [&] { qeltest::WriteFile(ListPath(), "<?xml version=\"1.0\"?>\n<Other/>\n"); },
         "0",
         11,
         {wxS("Файл списка приборов ") + list + wxS(" не читается (")}},
        {"an index outside the list",
         [&] { qeltest::WriteFile(ListPath(), OneDeviceList(m_dev.path(), "", "")); },
         "99",
         11,
         {wxS("Ошибка: Неверный индекс в списке приборов!")}},
        {"an empty service",
         [&] { qeltest::WriteFile(ListPath(), OneDeviceList(m_dev.path(), "service", "")); },
         "0",
         9,
         {wxS("Ошибка подключения"), list, wxS("service «»")}},
        {"an empty udp",
         [&] { qeltest::WriteFile(ListPath(), OneDeviceList(m_dev.path(), "udp", "")); },
         "0",
         9,
         {wxS("Ошибка подключения"), list, wxS("udp «»")}},
        {"nobody at the port",
         [&] { qeltest::WriteFile(ListPath(), OneDeviceList(m_dev.path(), "", "")); },
         "0",
         9,
         {wxS("Ошибка: Ошибка подключения")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmdir(ListPath().c_str());
        std::remove(ListPath().c_str());
        c.prepare();
        EXPECT_EQ(c.code, Run(m_out.file("out"), false, c.index)) << m_stderr;
        EXPECT_TRUE(HasLine(c.line)) << m_stderr;
        // Once, and nothing of the other refusals.
        EXPECT_EQ(c.line[0] == wxS("Ошибка: Неверный индекс в списке приборов!"),
                  HasLine({wxS("Неверный индекс")}))
            << m_stderr;
        EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
    }
}
