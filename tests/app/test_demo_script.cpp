// The demo script of `make demo`: it starts the simulator, writes a device list for it and
// tells a newcomer what to press first before qelcenter opens. Run with a stand-in qelcenter
// that only records how it was started, so no display is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

using qeltest::ReadFile;
using qeltest::TempDir;
using qeltest::WriteFile;

// Runs a command and returns what it printed on both streams, and its exit status.
std::string RunCapture(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    status = pclose(pipe);
    return out;
}

TEST(DemoScript, TellsWhatToPressFirstBeforeQelcenterOpens) {
    TempDir build;
    const std::string bin = build.file("bin");
    ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
    ASSERT_EQ(0, symlink(qeltest::BinPath("qel-sim").c_str(), (bin + "/qel-sim").c_str()));
    // The stand-in prints a marker (so the order of lines shows) and keeps its arguments.
    const std::string record = build.file("qelcenter-args");
    WriteFile(bin + "/qelcenter",
              "#!/bin/sh\necho QELCENTER-STARTED\necho \"$* HOME=$HOME\" > '" + record + "'\n");
    ASSERT_EQ(0, chmod((bin + "/qelcenter").c_str(), 0755));

    int status = 0;
    const std::string out =
        RunCapture("bash '" QEL_SOURCE_DIR "/scripts/demo.sh' '" + build.path() + "'", status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(0, WEXITSTATUS(status)) << out;

    const size_t starting = out.find("Starting qelcenter connected to device 0\n");
    const size_t first = out.find(
        "First step: press the wave button \"Старт/Стоп онлайн чтения данных\" on the toolbar "
        "to see live values");
    const size_t started = out.find("QELCENTER-STARTED");
    ASSERT_NE(std::string::npos, starting) << out;
    ASSERT_NE(std::string::npos, first) << out;
    ASSERT_NE(std::string::npos, started) << out;
    EXPECT_LT(starting, first) << out;
    EXPECT_LT(first, started) << out;

    // qelcenter connects to device 0 of the demo's own home, whose list names the simulator.
    EXPECT_EQ("-c 0 HOME=" + build.path() + "/demo/home\n", ReadFile(record));
    const std::string list = ReadFile(build.path() + "/demo/home/Documents/qelcenter2/devlist.xml");
    EXPECT_NE(std::string::npos, list.find("ip=\"127.0.0.1\"")) << list;
    EXPECT_NE(std::string::npos, out.find("Simulator: READY tcp=")) << out;
}

}  // namespace
