// Test access to the device simulator: SimFixture runs it in-process on free loopback ports,
// ExternalSim runs the built qel-sim program, FreeUdpPort finds a free UDP port.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "support/test_support.h"

namespace qeltest {

// Options for a test simulator: 127.0.0.1, free TCP and UDP ports, live values frozen
// (--live static) so that expected values are exact.
qelsim::Options TestSimOptions();

// A GoogleTest fixture with a running simulator. Override ConfigureSim to change the options
// before it starts; RestartSim starts a fresh one.
class SimFixture : public ::testing::Test {
  protected:
    virtual void ConfigureSim(qelsim::Options& opts) { (void)opts; }
    void SetUp() override;
    void TearDown() override { m_sim.reset(); }
    void RestartSim(const qelsim::Options& opts);
    // Waits until the simulator has done what the case before set going in the background (a
    // fault change or a read-out has it encode its log memory afresh, and every answer waits
    // for that meanwhile), so that a case starts from a device that answers at once.
    ::testing::AssertionResult SimSettled();

    qelsim::Simulator& sim() { return *m_sim; }
    const qelsim::Options& simOptions() const { return m_opts; }

    std::unique_ptr<qelsim::Simulator> m_sim;
    qelsim::Options m_opts;
};

// A UDP port that was free a moment ago (bind port 0, read it, close).
uint16_t FreeUdpPort();

// Runs build/bin/qel-sim with --port 0 --udp-port 0 --ready-file F and the extra arguments,
// waits up to 5 s for F, and stops the process by its pid with SIGTERM when destroyed.
class ExternalSim {
  public:
    explicit ExternalSim(const std::vector<std::string>& extraArgs = {});
    ~ExternalSim();
    ExternalSim(const ExternalSim&) = delete;
    ExternalSim& operator=(const ExternalSim&) = delete;

    bool ready() const { return m_tcpPort != 0; }
    uint16_t tcpPort() const { return m_tcpPort; }
    uint16_t udpPort() const { return m_udpPort; }
    const std::string& ptyName() const { return m_pty; }
    const std::string& readyLine() const { return m_line; }
    pid_t pid() const { return m_pid; }
    // Sends SIGTERM and waits (up to 5 s, then SIGKILL); the exit status as the shell shows
    // it (128 + signal when killed), or -1 when there is no process.
    int stop();

  private:
    TempDir m_dir;
    pid_t m_pid = -1;
    uint16_t m_tcpPort = 0, m_udpPort = 0;
    std::string m_pty, m_line;
};

// Starts a program without waiting for it: stdout and stderr go to outFd (stdout to /dev/null
// when it is -1); inChild, when given, runs in the child just before the program (a limit, a
// signal disposition). The pid, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, int outFd = -1,
                   const std::function<void()>& inChild = {});
// Waits for a started program (bounded by timeoutMs, then SIGKILL): its exit status as the
// shell shows it (128 + signal when killed), or -1.
int WaitProgram(pid_t pid, int timeoutMs);

// Runs a program to the end (bounded by timeoutMs, then SIGKILL) and gives its exit status
// and, when out is given, what it printed on stdout and stderr.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               int timeoutMs = 20000, const std::function<void()>& inChild = {});

}  // namespace qeltest

using qeltest::ExternalSim;
using qeltest::FreeUdpPort;
using qeltest::SimFixture;
