// The demo script (make demo) ends everything it started, whatever ends it: a kill of the script
// (as make passes its own on), Ctrl+C in its terminal, a hang-up, or qelcenter ending by itself.
// Each run is a build folder of its own whose programs are the build's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

struct Proc {
    pid_t pid = 0, ppid = 0, session = 0;
    char state = '?';
    std::string comm;
};

// The processes of the machine as /proc shows them.
std::vector<Proc> Processes() {
    std::vector<Proc> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream f("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(f, line)) continue;
        // pid (comm) state ppid pgrp session …; comm may hold blanks and parentheses.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        Proc p;
        p.pid = pid;
        p.comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        pid_t pgrp = 0;
        rest >> p.state >> p.ppid >> pgrp >> p.session;
        out.push_back(p);
    }
    closedir(d);
    return out;
}

// The living (not yet dead) processes among the given ones and in their sessions (what they
// started).
std::vector<Proc> LivingOf(const std::set<pid_t>& pids) {
    std::vector<Proc> out;
    for (const Proc& p : Processes()) {
        const bool ours = pids.count(p.pid) || pids.count(p.session);
        if (ours && p.state != 'Z' && p.state != 'X') out.push_back(p);
    }
    return out;
}

// The child of parent with that command name, if any.
pid_t ChildNamed(pid_t parent, const std::string& comm) {
    for (const Proc& p : Processes())
        if (p.ppid == parent && p.comm == comm && p.state != 'Z') return p.pid;
    return 0;
}

std::string EnvironOf(pid_t pid) {
    std::string env = qeltest::ReadFile("/proc/" + std::to_string(pid) + "/environ");
    for (char& c : env)
        if (c == '\0') c = '\n';
    return "\n" + env;
}

// One run of the demo script in a build folder of its own (its bin: the given programs). Started
// as from a terminal: a group of its own that a Ctrl+C reaches, the stop signals at their
// defaults, and nothing of the test runner's settings. Whatever a failed case leaves behind
// does not outlive it.
class DemoRun {
  public:
    ~DemoRun() {
        for (const Proc& p : LivingOf(m_ours)) kill(p.pid, SIGKILL);
        if (m_script > 0 && !m_ended) {
            kill(m_script, SIGKILL);
            qeltest::WaitProgram(m_script, 10000);
        }
    }
    const qeltest::TempDir& build() const { return m_build; }
    std::string log() const { return qeltest::ReadFile(m_build.file("demo.log")); }
    pid_t script() const { return m_script; }

    // Starts the script and waits for its simulator and its qelcenter.
    bool Start(pid_t& sim, pid_t& center) {
        const int out = open(m_build.file("demo.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) return false;
        m_script = qeltest::StartProgram(
            {"/bin/bash", std::string(QEL_SOURCE_DIR) + "/scripts/demo.sh", m_build.path()}, out,
            [] {
                setpgid(0, 0);
                for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
                unsetenv("GSETTINGS_BACKEND");
            });
        close(out);
        if (m_script <= 0) return false;
        sim = center = 0;
        const bool started = qeltest::WaitUntil(
            [&] {
                if (!sim) sim = ChildNamed(m_script, "qel-sim");
                if (!center) center = ChildNamed(m_script, "qelcenter");
                return sim && center;
            },
            std::chrono::seconds(60));
        Own(sim);
        Own(center);
        return started;
    }
    // A process the run started (its session too, when it leads one).
    void Own(pid_t pid) {
        if (pid > 0) m_ours.insert(pid);
    }
    // The script's exit status, after it ends.
    int Wait() {
        m_ended = true;
        return qeltest::WaitProgram(m_script, 60000);
    }
    // Waits until nothing the run started lives; what still does, by name.
    std::string Left() const {
        qeltest::WaitUntil([&] { return LivingOf(m_ours).empty(); }, std::chrono::seconds(20));
        std::string left;
        for (const Proc& p : LivingOf(m_ours)) left += " " + p.comm;
        return left;
    }

  private:
    qeltest::TempDir m_build;
    pid_t m_script = -1;
    bool m_ended = false;
    std::set<pid_t> m_ours;
};

struct Ending {
    const char* what;
    int signal;
    enum Target { kScript, kScriptGroup, kCenter } target;
    int status;  // the script's exit status as a shell shows it
};

const Ending kEndings[] = {
    {"a kill of the script", SIGTERM, Ending::kScript, 128 + SIGTERM},
    {"Ctrl+C in its terminal", SIGINT, Ending::kScriptGroup, 128 + SIGINT},
    {"a hang-up of its terminal", SIGHUP, Ending::kScriptGroup, 128 + SIGHUP},
    {"qelcenter ended (its window closed)", SIGTERM, Ending::kCenter, 0},
};

TEST(DemoScript, EndsEverythingItStartedWhateverEndsIt) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "qelcenter needs a display";
    for (const Ending& end : kEndings) {
        SCOPED_TRACE(end.what);
        DemoRun run;
        ASSERT_EQ(symlink(QEL_BIN_DIR, run.build().file("bin").c_str()), 0);
        pid_t sim = 0, center = 0;
        ASSERT_TRUE(run.Start(sim, center)) << "the demo did not start both programs:\n"
                                            << run.log();
        // Each program leads a session of its own, so one signal reaches all it starts.
        for (const Proc& p : Processes()) {
            if (p.pid == sim || p.pid == center) {
                EXPECT_EQ(p.session, p.pid) << p.comm;
            }
        }
        // qelcenter runs in the demo home with its settings in memory (no dconf warnings).
        const std::string env = EnvironOf(center);
        EXPECT_NE(env.find("\nHOME=" + run.build().path() + "/demo/home\n"), std::string::npos)
            << env;
        EXPECT_NE(env.find("\nGSETTINGS_BACKEND=memory\n"), std::string::npos) << env;

        switch (end.target) {
            case Ending::kScript:
                kill(run.script(), end.signal);
                break;
            case Ending::kScriptGroup:
                kill(-run.script(), end.signal);
                break;
            case Ending::kCenter:
                kill(center, end.signal);
                break;
        }
        EXPECT_EQ(run.Wait(), end.status) << run.log();
        EXPECT_EQ(run.Left(), "") << run.log();
    }
}

// A program qelcenter started from its window (the viewer, xlsjoin) ends with the demo too,
// whether the demo is killed or its qelcenter ends by itself (the window closed). qelcenter is a
// stand-in here that starts such a helper, leaves it in its session as wxExecute does, and waits
// until the test lets it end.
TEST(DemoScript, WhatQelcenterStartedEndsWithTheDemo) {
    for (const bool centerEnds : {false, true}) {
        SCOPED_TRACE(centerEnds ? "qelcenter ended by itself" : "a kill of the script");
        DemoRun run;
        const std::string bin = run.build().file("bin");
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        ASSERT_EQ(symlink(qeltest::BinPath("qel-sim").c_str(), (bin + "/qel-sim").c_str()), 0);
        const std::string helperPid = run.build().file("helper.pid");
        const std::string go = run.build().file("go");
        ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
        qeltest::WriteFile(bin + "/qelcenter", "#!/bin/sh\nsleep 600 &\necho $! > '" + helperPid +
                                                   ".new'\nmv '" + helperPid + ".new' '" +
                                                   helperPid + "'\nread line < '" + go +
                                                   "'\nexit 0\n");
        ASSERT_EQ(chmod((bin + "/qelcenter").c_str(), 0755), 0);
        pid_t sim = 0, center = 0;
        ASSERT_TRUE(run.Start(sim, center)) << run.log();
        ASSERT_TRUE(qeltest::WaitUntil([&] { return qeltest::FileExists(helperPid); },
                                       std::chrono::seconds(30)))
            << run.log();
        const pid_t helper = static_cast<pid_t>(std::atoi(qeltest::ReadFile(helperPid).c_str()));
        ASSERT_GT(helper, 0);
        run.Own(helper);
        if (centerEnds) {
            // Opened once the stand-in reads it; closed at once, which ends its read.
            int fd = -1;
            ASSERT_TRUE(qeltest::WaitUntil(
                [&] { return (fd = open(go.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
                std::chrono::seconds(30)));
            close(fd);
        } else {
            kill(run.script(), SIGTERM);
        }
        EXPECT_EQ(run.Wait(), centerEnds ? 0 : 128 + SIGTERM) << run.log();
        EXPECT_EQ(run.Left(), "") << run.log();
    }
}

}  // namespace
