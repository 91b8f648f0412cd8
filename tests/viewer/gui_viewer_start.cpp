// The viewer's start with a database on its command line: a relative path is taken from the
// folder the user started it in, a name that holds nothing (or none) starts it empty without a
// word, and a path that cannot be opened is told with its reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <wx/evtloop.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

const char kFailed[] = "Загрузка не выполнена из-за ошибки.\n";
const char kLoaded[] = "Загрузка и анализ закончены успешно.\n";

std::string Cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

class ViewerStartArgument : public ::testing::Test {
  protected:
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        m_oldCwd = Cwd();
        // The user's folder, with a registration database, a sub-folder and a blank in a name.
        m_user = tmp.file("папка user");
        ASSERT_EQ(0, mkdir(m_user.c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_user + "/data").c_str(), 0755));
        for (const char* name : {"reg.db", "data/отчёт 2.db", "locked.db"}) {
            TestDb db(m_user + "/" + name);
            db.RegTables();
            for (int i = 0; i < 20; ++i)
                db.RegRow("URMS", "2024-05-01 12:00:" + std::to_string(10 + i), 3, {100, 200, 300});
        }
        ASSERT_EQ(0, chmod((m_user + "/locked.db").c_str(), 0));
        ASSERT_EQ(0, chdir(m_user.c_str()));
    }
    void TearDown() override {
        if (panelHandle > 0) DiscardPanel(panelHandle);
        panelHandle = 0;
        qeltest::PumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(0, chdir(m_oldCwd.c_str()));
        m_activator.reset();
    }
    // Starts the viewer as `qel_viewer ARGS…`, from the user's folder; its status text, and
    // whether it shows a page.
    std::string Start(std::vector<std::string> args, bool* showsPage = nullptr) {
        EXPECT_EQ(0, chdir(m_user.c_str()));
        args.insert(args.begin(), std::string(QEL_BIN_DIR) + "/qel_viewer");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        EXPECT_EQ(0, ViewerStart(static_cast<int>(args.size()), argv.data()));
        const std::string status = qeltest::StatusText();
        if (showsPage) {
            *showsPage = false;
            for (int i = 0; i < TabsN; ++i) *showsPage = *showsPage || TabStr[i].present;
        }
        if (panelHandle > 0) DiscardPanel(panelHandle);
        panelHandle = 0;
        return status;
    }
    std::string Start(const std::string& arg, bool* showsPage = nullptr) {
        return Start(std::vector<std::string>{arg}, showsPage);
    }

    qeltest::TempDir tmp;
    std::string m_user, m_oldCwd;
    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

TEST_F(ViewerStartArgument, RelativePathsOpenFromTheUsersFolder) {
    for (const std::string& arg : {std::string("reg.db"), std::string("data/отчёт 2.db"),
                                   std::string("./data/../reg.db"), m_user + "/reg.db"}) {
        SCOPED_TRACE(arg);
        const std::string status = Start(arg);
        EXPECT_NE(std::string::npos, status.find(kLoaded)) << status;
        EXPECT_EQ(std::string::npos, status.find(kFailed)) << status;
        // The start keeps the user's folder as the current one.
        EXPECT_EQ(Cwd(), m_user);
    }
}

// Started from the user's folder with a relative database path, the viewer exports a page's CSV
// to a bare file name into that folder: it works where the user started it, not in its own.
TEST_F(ViewerStartArgument, ACsvExportToABareNameLandsInTheUsersFolder) {
    qeltest::ScriptedPopups popups;
    std::string program = std::string(QEL_BIN_DIR) + "/qel_viewer";
    std::string arg = "reg.db";
    std::vector<char*> argv = {&program[0], &arg[0], nullptr};
    ASSERT_EQ(0, ViewerStart(2, argv.data()));
    EXPECT_NE(std::string::npos, qeltest::StatusText().find(kLoaded));
    EXPECT_EQ(m_user, Cwd());
    int tab = -1;
    for (int i = 0; i < TabsN && tab < 0; ++i)
        if (TabStr[i].present && TabStr[i].type < 4) tab = i;
    ASSERT_GE(tab, 0);
    popups.fileAnswers = {"urms.csv"};
    ASSERT_EQ(kUiOk, FireCtrlEvent(TabStr[tab].panel, kPageCsv, kEventCommit));
    EXPECT_EQ(std::vector<std::string>{"Info|Файл успешно создан"}, popups.messages);
    ASSERT_TRUE(qeltest::FileExists(m_user + "/urms.csv"));
    const std::string csv = qeltest::ReadFile(m_user + "/urms.csv");
    EXPECT_EQ(20, std::count(csv.begin(), csv.end(), '\n')) << csv;
    // Its own files are still looked for in its program's folder.
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string self(exe, static_cast<size_t>(n));
    EXPECT_EQ(self.substr(0, self.rfind('/') + 1), std::string(LGraphPath));
}

// Without exactly one argument naming a file the viewer starts empty. qelcenter's viewer tool
// passes an empty argument before any read-out.
TEST_F(ViewerStartArgument, NoFileNamedStartsEmptyWithoutAWord) {
    const std::vector<std::vector<std::string>> starts = {
        {}, {""}, {"missing.db"}, {"data/missing/reg.db"}, {"reg.db/x.db"}, {m_user + "/нет.db"},
    };
    for (const std::vector<std::string>& args : starts) {
        SCOPED_TRACE(args.empty() ? std::string("no argument") : "\"" + args[0] + "\"");
        bool showsPage = true;
        EXPECT_EQ("", Start(args, &showsPage));
        EXPECT_FALSE(showsPage);
    }
}

TEST_F(ViewerStartArgument, UnopenablePathsAreToldWithTheirReason) {
    struct Case {
        std::string arg, reason;
    };
    ASSERT_EQ(0, mkfifo((m_user + "/fifo.db").c_str(), 0644));
    std::vector<Case> cases = {
        {"data", "это папка, а не файл"},
        {"./data/", "это папка, а не файл"},
        {"/dev/null", "это не обычный файл"},
        {"fifo.db", "это не обычный файл"},
    };
    // Root reads a file without read permission.
    if (geteuid() != 0) cases.push_back({"locked.db", "нет прав на чтение"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const std::string status = Start(c.arg);
        const std::string shown = c.arg[0] == '/' ? c.arg : m_user + "/" + c.arg;
        EXPECT_EQ("Не удалось открыть " + shown + ": " + c.reason + ".\n" + kFailed, status);
    }
}

// A damaged file is a file: its load is tried and fails with its message.
TEST_F(ViewerStartArgument, ADamagedFileIsRefused) {
    std::ofstream(m_user + "/damaged.db") << "not a database, only some text\n";
    bool showsPage = true;
    const std::string status = Start("damaged.db", &showsPage);
    EXPECT_NE(std::string::npos, status.find(kFailed)) << status;
    EXPECT_FALSE(showsPage);
}

// A log database on the command line: the window is drawn before the first log is read, and
// each log's line is shown and painted before the next log is read.
TEST_F(ViewerStartArgument, TheWindowShowsEachLogsLineAsItIsRead) {
    const std::string path = m_user + "/logs.db";
    const char* const tables[] = {"QelLog0", "QelLog3", "QelLog7"};
    {
        TestDb d(path);
        d.LogParams();
        d.Exec("BEGIN;");
        for (const char* table : tables) {
            d.LogTable(table);
            for (int i = 0; i < 200; ++i) {
                char at[32];
                std::snprintf(at, sizeof at, "2024-01-10 %02d:%02d:00", i / 60, i % 60);
                d.LogRow(table, "URMS", at, 3, 1, {220.0 + i % 9, 221, 222});
            }
        }
        d.Exec("COMMIT;");
    }
    struct Shown {
        std::string text;
        unsigned long paints;  // of the main window when the line was given to the status box
    };
    std::vector<Shown> shown;
    WatchTextBoxes([&](int panel, int control, const wxString& added) {
        if (panel == panelHandle && control == kMainStatus)
            shown.push_back({std::string(added.utf8_str()), PanelPaints(panel)});
    });
    const std::string status = Start(path);
    WatchTextBoxes(nullptr);
    EXPECT_NE(std::string::npos, status.find(kLoaded)) << status;
    std::vector<unsigned long> atLog;  // paints when each log's line came
    std::string lines;
    for (const Shown& s : shown) {
        lines += s.text;
        if (s.text.rfind("Запущена загрузка журнала ", 0) == 0) atLog.push_back(s.paints);
    }
    EXPECT_EQ(status, lines) << "every status line reaches the box as it is written";
    ASSERT_EQ(3u, atLog.size()) << lines;
    EXPECT_GT(atLog[0], 0u) << "the window is drawn before the first log is read";
    for (size_t k = 1; k < atLog.size(); ++k)
        EXPECT_GT(atLog[k], atLog[k - 1]) << "no repaint between logs " << k << " and " << k + 1;
}

}  // namespace
