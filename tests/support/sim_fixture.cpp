// Simulator fixture, external simulator process and free ports for tests.
#include "support/sim_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/test_support.h"

namespace qeltest {

// Starts simulators and child programs for tests and ends them again. SetUp takes these options,
// lets ConfigureSim change them and keeps the running in-process simulator in m_sim. Child
// programs go through StartProgram, which forks and executes, and WaitProgram, which collects the
// exit status within a time limit; RunProgram and ExternalSim are both built on that pair. Port 0
// leaves the choice of a port to the system, so the real number has to be asked for after the
// start.
qelsim::Options TestSimOptions() {
    qelsim::Options o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.udpPort = 0;
    o.liveDrift = false;
    return o;
}

void SimFixture::SetUp() {
    m_opts = TestSimOptions();
    ConfigureSim(m_opts);
    std::string error;
    m_sim = qelsim::Simulator::Start(m_opts, &error);
    ASSERT_TRUE(m_sim) << "simulator did not start: " << error;
}

void SimFixture::RestartSim(const qelsim::Options& opts) {
    // The old simulator goes first, so that its ports are released before the new one binds and
    // the two never run side by side.
    m_sim.reset();
    m_opts = opts;
    std::string error;
    m_sim = qelsim::Simulator::Start(m_opts, &error);
    ASSERT_TRUE(m_sim) << "simulator did not start: " << error;
}

::testing::AssertionResult SimFixture::SimSettled() {
    // A bound for a simulator that never settles, far beyond the longest encoding.
    if (m_sim->WaitUntilSettled(std::chrono::seconds(60))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the simulator is still busy after 60 s";
}

uint16_t FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint16_t port = 0;
    socklen_t len = sizeof a;
    // Binding to port 0 makes the kernel pick one and getsockname reads it back; if either call
    // fails, port stays 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

pid_t StartProgram(const std::vector<std::string>& argv, int outFd,
                   const std::function<void()>& inChild) {
    // The pointers lead into the strings of argv and are gathered before the fork, so the child
    // has nothing to allocate for them. execv needs the null pointer at the end.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (outFd >= 0) {
            dup2(outFd, 1);
            dup2(outFd, 2);
        } else {
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 1);
        }
        // The child must not inherit blocked signals from a test's threads.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (inChild) inChild();
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process; 127 is the shell's code for a command not found.
        _exit(127);
    }
    return pid;
}

int WaitProgram(pid_t pid, int timeoutMs) {
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        // Checked after waitpid, so even a time-out of 0 looks at the child once. A child killed
        // here normally yields 128 + 9 = 137.
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int RunProgram(const std::vector<std::string>& argv, std::string* out, int timeoutMs,
               const std::function<void()>& inChild) {
    // Output goes to a file, not a pipe, so a talkative child cannot block on a full pipe while
    // WaitProgram only polls. The folder vanishes on return, hence ReadFile before that.
    TempDir dir;
    std::string path = dir.file("out.txt");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = StartProgram(argv, fd, inChild);
    if (fd >= 0) close(fd);
    if (pid < 0) return -1;
    int rc = WaitProgram(pid, timeoutMs);
    if (out) *out = ReadFile(path);
    return rc;
}

ExternalSim::ExternalSim(const std::vector<std::string>& extraArgs) {
    std::string ready = m_dir.file("ready");
    std::vector<std::string> argv = {BinPath("qel-sim"), "--host", "127.0.0.1",    "--port", "0",
                                     "--udp-port",       "0",      "--ready-file", ready};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    m_pid = StartProgram(argv, -1);
    if (m_pid < 0) return;
    WaitUntil([&] { return FileExists(ready) || waitpid(m_pid, nullptr, WNOHANG) != 0; },
              std::chrono::seconds(5));
    m_line = ReadFile(ready);
    while (!m_line.empty() && (m_line.back() == '\n' || m_line.back() == '\r')) m_line.pop_back();
    unsigned tcp = 0, udp = 0;
    // Both numbers must parse, otherwise the ports stay 0 and ready() is false.
    if (std::sscanf(m_line.c_str(), "READY tcp=%u udp=%u", &tcp, &udp) == 2) {
        m_tcpPort = static_cast<uint16_t>(tcp);
        m_udpPort = static_cast<uint16_t>(udp);
    }
    // The name is the rest of the line after the five characters of " pty=": "READY tcp=5020
    // udp=5021 pty=/dev/pts/3" gives "/dev/pts/3".
    size_t p = m_line.find(" pty=");
    if (p != std::string::npos) m_pty = m_line.substr(p + 5);
}

int ExternalSim::stop() {
    // kill with 0 or -1 would signal a whole process group or every process it may reach, so such
    // a pid must not get past here.
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    int rc = WaitProgram(m_pid, 5000);
    // Makes a second call, such as the destructor's after an explicit stop, do nothing.
    m_pid = -1;
    return rc;
}

// The body runs before m_dir is destroyed, so the process is stopped before its folder is removed.
ExternalSim::~ExternalSim() { stop(); }

}  // namespace qeltest
