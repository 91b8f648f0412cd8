// The three programs started where a desktop shows them: a window manager on screens of
// 1366 x 768 and 1024 x 768, in the run's locale. The toolkit says nothing about itself while
// a program starts and while it closes, nor during qelcenter's command-line read-out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/desktop_display.h"
#include "support/sim_dev_list.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

const char* const kScreens[] = {"1366x768x24", "1024x768x24"};

// A start under the desktop at a deadline far beyond what a start takes: a program that never
// shows its window fails the test rather than hang it.
constexpr int kDeadlineMs = 60000;

class DesktopStart : public testing::Test {
  protected:
    // Starts program with args on the desktop, its home a folder of the test's, everything
    // it prints into one file.
    pid_t Start(const qeltest::DesktopDisplay& desk, const std::string& program,
                std::vector<std::string> args) {
        args.insert(args.begin(), qeltest::BinPath(program));
        const int out = open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string display = desk.name(), home = m_home.path();
        const pid_t pid = qeltest::StartProgram(args, out, [display, home] {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            if (chdir(home.c_str()) != 0) _exit(126);
        });
        if (out >= 0) close(out);
        return pid;
    }
    std::string Output() const { return qeltest::ReadFile(m_output); }

    // The program shows its window titled title, and closes it at its close box; closing
    // asks a question (titled question) or ends the program.
    void StartAndClose(const std::string& program, const std::string& title,
                       const std::string& question = std::string()) {
        for (const char* screen : kScreens) {
            SCOPED_TRACE(screen);
            qeltest::DesktopDisplay desk(screen);
            ASSERT_TRUE(desk.ready());
            const pid_t pid = Start(desk, program, {});
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(desk.WaitForWindow(title, kDeadlineMs));
            EXPECT_TRUE(desk.CloseWindow(title));
            if (question.empty()) {
                // Ended by itself, not killed at the deadline.
                EXPECT_NE(qeltest::WaitProgram(pid, kDeadlineMs), 128 + SIGKILL);
            } else {
                // The question shown: the program has handled all that came before it.
                EXPECT_TRUE(desk.WaitForWindow(question, kDeadlineMs));
                kill(pid, SIGTERM);
                qeltest::WaitProgram(pid, kDeadlineMs);
            }
            EXPECT_EQ(qeltest::ToolkitComplaints(Output()), "") << Output();
        }
    }

    qeltest::TempDir m_home, m_files;
    std::string m_output = m_files.file("output.txt");
};

}  // namespace

TEST_F(DesktopStart, QelcenterStartsAndClosesWithoutAWordOfTheToolkit) {
    StartAndClose("qelcenter", "QEL-Center II", "Подтверждение");
}

TEST_F(DesktopStart, ViewerStartsAndClosesWithoutAWordOfTheToolkit) {
    StartAndClose("qel_viewer", "QEL-500: просмотр журналов");
}

TEST_F(DesktopStart, UpdaterStartsAndClosesWithoutAWordOfTheToolkit) {
    StartAndClose("qelupdate", "Обновление прошивки");
}

// The read-out from the command line opens the main window for its run and closes it at the
// end: the same start, and a whole read-out, under the desktop.
TEST_F(DesktopStart, CommandLineReadOutRunsWithoutAWordOfTheToolkit) {
    for (const char* screen : kScreens) {
        SCOPED_TRACE(screen);
        qeltest::DesktopDisplay desk(screen);
        ASSERT_TRUE(desk.ready());
        ExternalSim sim;
        ASSERT_TRUE(sim.ready()) << sim.readyLine();
        qeltest::TempDir dev;
        const std::string list = m_home.file("devlist.xml");
        ASSERT_TRUE(qeltest::WriteSimDevList(list, sim.tcpPort(), sim.udpPort(), dev.path()));
        const pid_t pid =
            Start(desk, "qelcenter", {"-l", list, "-c", "0", "-d", dev.file("cmd"), "-q"});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(qeltest::WaitProgram(pid, 120000), 0) << Output();
        EXPECT_TRUE(qeltest::FileExists(dev.file("cmd.db")));
        EXPECT_EQ(qeltest::ToolkitComplaints(Output()), "") << Output();
    }
}
