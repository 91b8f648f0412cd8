// Profile registers as a staging area, the 2/7 command with its checks, and the formatting
// machine (busy flag, progress, error) of the simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"

using simtest::Client;

namespace {

// One log's entry in the staged profile: recN is the number of records and recS the data words in
// each.
struct Log {
    int n;
    uint32_t recN;
    uint16_t recS;
};

// Staged values are read over Modbus with c.get, and the profile in force with Active, straight
// from the device. Comparing the two shows whether a command took effect, was refused or was
// rolled back.
class SimProfile : public SimFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.timeScale = 1e-6;  // formatting moves only with advance()
        // Matches the default digits {0, 0, 0, 7} of Command.
        o.password = 7;
        o.profile = "empty";  // the profile in force starts empty
    }
    // The order matters: args are parsed over the fixture's settings and can override them, and
    // the fault list is set last. Clients have to be created after this call, because it replaces
    // the simulator.
    void Start(const std::vector<std::string>& faults, const std::vector<std::string>& args = {}) {
        qelsim::Options o = qeltest::TestSimOptions();
        ConfigureSim(o);
        std::string err;
        ASSERT_TRUE(qelsim::ParseOptions(args, &o, &err)) << err;
        o.faults = faults;
        RestartSim(o);
    }
    static void WriteLogs(Client& c, const std::vector<Log>& logs) {
        for (const Log& l : logs) {
            // Logs are 50 registers apart, so log 3 starts at 22150. recN goes high word first:
            // 8388608 is written as 128, 0.
            int h = 22000 + 50 * l.n;
            ASSERT_EQ(c.write(h, {uint16_t(l.recN >> 16), uint16_t(l.recN & 0xFFFF), l.recS}), 0);
        }
    }
    // Command with password digits; the write's result.
    static int Command(Client& c, uint16_t cmd, std::vector<uint16_t> digits = {0, 0, 0, 7}) {
        // The digits have to be written before the command that uses them. This write is refused
        // while the device formats, so tests of the busy state write the registers directly.
        EXPECT_EQ(c.write(24990, digits), 0);
        return c.write(23205, {cmd});
    }
    uint16_t Active(int n) {
        std::lock_guard<std::mutex> lock(sim().GetDevice().Mutex());
        return sim().GetDevice().ActiveProfile(n);
    }
    // 23205, 23206, 23208 as GetFormatStatus reads them.
    static std::vector<int> Status(Client& c) {
        std::vector<uint16_t> a, b;
        // Two reads are needed because a range that includes 23207 is refused. A failed read gives
        // an empty vector, so callers check the size or compare the whole.
        if (c.read(23205, 2, &a) != 0 || c.read(23208, 1, &b) != 0) return {};
        return {a[0], a[1], b[0]};
    }
};

TEST_F(SimProfile, StagedProfileBecomesActiveAfterFormatting) {
    Client c(sim().TcpPort());
    WriteLogs(c, {{0, 296, 246}, {3, 17408, 6}});
    ASSERT_EQ(c.write(22400, {1000, 1001, 1002, 1003}), 0);
    ASSERT_EQ(c.write(20000, {0, 5, 16124, 0, 1}), 0);  // detector 0, on condition 0
    // Without a command the registers stay as written and nothing is in force.
    EXPECT_EQ(c.get(22002), 246);
    EXPECT_EQ(Active(22002), 0);
    ASSERT_EQ(Command(c, 2), 0);
    std::vector<int> st = Status(c);
    EXPECT_EQ(st, (std::vector<int>{2, 0, 0}));
    int last = 0, polls = 0;
    // At most 20 polls of 500 ms simulated time, so a format that never ends fails the checks
    // below instead of hanging. `last` keeps the progress of the final busy poll.
    while (st.size() == 3 && st[0] != 0 && polls++ < 20) {
        EXPECT_EQ(st[0], 2);
        EXPECT_GE(st[2], last);
        last = st[2];
        sim().Advance(std::chrono::milliseconds(500));
        st = Status(c);
    }
    ASSERT_EQ(st.size(), 3u);
    EXPECT_EQ(st[0], 0);
    EXPECT_EQ(st[1], 0);
    EXPECT_GT(last, 30000);
    EXPECT_LT(last, 65535);
    EXPECT_EQ(Active(22002), 246);
    EXPECT_EQ(Active(22400), 1000);
    EXPECT_EQ(Active(20002), 16124);
    EXPECT_EQ(c.get(22002), 246);
}

TEST_F(SimProfile, FailureCodesRevertTheStagingArea) {
    // A 246-word record takes 512 bytes and a 6-word one 32. Three small records make 96 bytes,
    // which is not whole pages; 4096 large ones make 2 MiB, too much for internal memory. 8388608
    // large ones make exactly 2^32 bytes, which would wrap to 0 in 32 bits. Two logs with 512-byte
    // buffers need 1024 bytes of RAM.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<Log> logs;
        uint16_t cmd;
        std::vector<uint16_t> digits;
        int code;  // 0 = accepted
    } cases[] = {
        {"wrong password", {}, {{0, 8, 246}}, 2, {0, 0, 0, 8}, 1},
        {"digit above 9", {}, {{0, 8, 246}}, 2, {0, 0, 0, 17}, 1},
        {"card command without a card", {"--sd", "none"}, {{0, 8, 246}}, 7, {0, 0, 0, 7}, 2},
        {"record size not offered", {}, {{0, 8, 100}}, 2, {0, 0, 0, 7}, 3},
        {"log not whole pages", {}, {{0, 3, 6}}, 2, {0, 0, 0, 7}, 4},
        {"larger than the internal memory", {}, {{0, 4096, 246}}, 2, {0, 0, 0, 7}, 5},
        {"fits the card", {}, {{0, 4096, 246}}, 7, {0, 0, 0, 7}, 0},
        {"4 GiB card taken in 64 bits",
         {"--sd", "8388608"},
         {{0, 8388608, 246}},
         7,
         {0, 0, 0, 7},
         0},
        {"just over the card", {"--sd", "8388607"}, {{0, 8388608, 246}}, 7, {0, 0, 0, 7}, 5},
        {"record buffers above the RAM",
         {"--ram-limit", "1000"},
         {{0, 8, 246}, {1, 8, 246}},
         2,
         {0, 0, 0, 7},
         6},
        {"RAM just enough",
         {"--ram-limit", "1024"},
         {{0, 8, 246}, {1, 8, 246}},
         2,
         {0, 0, 0, 7},
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Start({}, k.args);
        Client c(sim().TcpPort());
        WriteLogs(c, k.logs);
        // The command write itself succeeds even for a bad profile or password; the reason appears
        // only in the status registers.
        ASSERT_EQ(Command(c, k.cmd, k.digits), 0);
        std::vector<int> st = Status(c);
        ASSERT_EQ(st.size(), 3u);
        if (k.code) {
            EXPECT_EQ(st[0], 0);
            EXPECT_EQ(st[1], k.code);
            EXPECT_EQ(c.get(22002), 0);  // the active (empty) profile is back
        } else {
            EXPECT_EQ(st[0], k.cmd);
            EXPECT_EQ(st[1], 0);
            EXPECT_EQ(c.get(22002), k.logs[0].recS);
        }
    }
}

TEST_F(SimProfile, RefusedCommandsAndBusyDevice) {
    Client c(sim().TcpPort());
    // The numbers compared here are Modbus exception codes: 2 illegal address, 3 illegal value, 6
    // device busy.
    EXPECT_EQ(Command(c, 3), 3);        // not a command
    EXPECT_EQ(c.write(20199, {1}), 2);  // detector state is read-only
    WriteLogs(c, {{0, 8, 246}});
    ASSERT_EQ(Command(c, 2), 0);
    // While formatting: profile and settings writes are refused, identification and clock
    // still answer.
    EXPECT_EQ(c.write(22000, {0, 16, 246}), 6);
    EXPECT_EQ(c.write(24200, {1}), 6);
    EXPECT_EQ(c.write(30005, {0}), 6);
    EXPECT_EQ(c.write(24990, {0, 0, 0, 7}), 6);
    EXPECT_EQ(c.write(23205, {2}), 6);
    EXPECT_EQ(c.read(1, 97), 0);
    EXPECT_EQ(c.read(19000, 6), 0);
    // Three simulated seconds outlast the format, after which the staging area takes writes again.
    sim().Advance(std::chrono::seconds(3));
    EXPECT_EQ(Status(c)[0], 0);
    EXPECT_EQ(c.write(22000, {0, 16, 246}), 0);
}

TEST_F(SimProfile, FormatAndPasswordFaults) {
    {
        Start({"password:profile=reject"});
        Client c(sim().TcpPort());
        WriteLogs(c, {{0, 8, 246}});
        // With this fault a wrong password is refused by the write itself, with exception 3, and
        // the status stays clear instead of showing code 1. The staged log is dropped as well, so
        // it is written again below.
        EXPECT_EQ(Command(c, 2, {0, 0, 0, 1}), 3);
        EXPECT_EQ(c.get(22002), 0);
        EXPECT_EQ(Status(c), (std::vector<int>{0, 0, 0}));
        WriteLogs(c, {{0, 8, 246}});
        EXPECT_EQ(Command(c, 2), 0);  // the right one still works
    }
    {
        Start({"format:error=5,ms=100"});
        Client c(sim().TcpPort());
        WriteLogs(c, {{0, 8, 246}});
        ASSERT_EQ(Command(c, 2), 0);
        sim().Advance(std::chrono::milliseconds(100));
        // The error arrives after the full 100 ms with progress at 65534, so high progress does
        // not mean success. Neither the staged nor the active profile keeps the new log.
        EXPECT_EQ(Status(c), (std::vector<int>{0, 5, 65534}));
        EXPECT_EQ(c.get(22002), 0);
        EXPECT_EQ(Active(22002), 0);
    }
    {
        Start({"format:never"});
        Client c(sim().TcpPort());
        ASSERT_EQ(Command(c, 2), 0);
        sim().Advance(std::chrono::hours(1));
        std::vector<int> st = Status(c);
        EXPECT_EQ(st[0], 2);
        // Progress stops one short of 65535 however long the format lasts.
        EXPECT_EQ(st[2], 65534);
    }
    {
        Start({"format:progress=65535"});
        Client c(sim().TcpPort());
        ASSERT_EQ(Command(c, 2), 0);
        sim().Advance(std::chrono::milliseconds(1800));
        // Progress is already at its maximum while the command register still reads 2, so the end
        // has to be taken from 23205 and not from the progress.
        EXPECT_EQ(Status(c), (std::vector<int>{2, 0, 65535}));
        sim().Advance(std::chrono::milliseconds(200));
        EXPECT_EQ(Status(c)[0], 0);
    }
}

TEST_F(SimProfile, EightDetectorsBelowVersion314) {
    Start({}, {"--ident", "fw=3.1.3"});
    Client c(sim().TcpPort());
    // Detectors 0 to 7 are 200 registers apart from 20000, which puts detector 7 at 21400. The
    // higher ones start at 36000 and are absent with this firmware.
    EXPECT_EQ(c.read(21400, 5), 0);  // detector 7
    EXPECT_EQ(c.read(36000, 5), 2);
    EXPECT_EQ(c.write(36000, {0}), 2);
}

}  // namespace
