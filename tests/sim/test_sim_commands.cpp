// The clock-set and settings-commit machines of the simulator: completion after K read-backs
// or never, the password forms, and what committed settings change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"

using simtest::Client;

namespace {

class SimCommands : public SimFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.clock = "2024-05-01 12:00:00";
        o.timeScale = 1e-6;  // the clock stands still unless a test moves it
        o.password = 1234;
    }
    void Start(const std::vector<std::string>& faults) {
        qelsim::Options o = simOptions();
        o.faults = faults;
        RestartSim(o);
    }
    // Reads reg up to max times; the values seen until (and including) the first 0.
    static std::vector<int> ReadBacks(Client& c, int reg, int max) {
        std::vector<int> seen;
        for (int i = 0; i < max; ++i) {
            std::vector<uint16_t> w;
            if (c.read(reg, 1, &w) != 0) {
                seen.push_back(-1);
                break;
            }
            seen.push_back(w[0]);
            if (w[0] == 0) break;
        }
        return seen;
    }
};

TEST_F(SimCommands, ClockSetClearsOnTheThirdReadBack) {
    Client c(sim().TcpPort());
    ASSERT_EQ(c.write(19010, {30, 15, 8, 29, 2, 2028}), 0);
    ASSERT_EQ(c.write(19020, {63}), 0);
    EXPECT_EQ(ReadBacks(c, 19020, 100), (std::vector<int>{63, 63, 0}));
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(19000, 6, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{30, 15, 8, 29, 2, 2028}));
    // NTP_TIME follows the new clock with the applied zone (180 min) and no leap seconds:
    // 2028-02-29 08:15:30 as UTC is 1835424930 s after 1970.
    EXPECT_EQ(sim().U32(19040), uint32_t(1835424930LL - 10800 + 2208988800LL));
    // The zone and leap words are not touched.
    EXPECT_EQ(c.get(19042), 180);
    EXPECT_EQ(c.get(19043), 0);
}

TEST_F(SimCommands, ClockFaultsAndInvalidFields) {
    struct Case {
        std::vector<std::string> faults;
        std::vector<uint16_t> fields;
        uint16_t command;
        int writeResult;
        size_t readBacks;  // 0 = not examined
        bool cleared;
    } cases[] = {
        {{"clock:reads=5"}, {0, 0, 0, 1, 1, 2030}, 63, 0, 5, true},
        {{"clock:reads=1"}, {0, 0, 0, 1, 1, 2030}, 63, 0, 1, true},
        {{"clock:never"}, {0, 0, 0, 1, 1, 2030}, 63, 0, 100, false},
        {{}, {0, 0, 0, 1, 13, 2030}, 63, 3, 0, false},  // month 13
        {{}, {0, 0, 0, 30, 2, 2030}, 63, 3, 0, false},  // 30 February
        {{}, {0, 0, 0, 1, 1, 1999}, 63, 3, 0, false},   // before 2000
        {{}, {60, 0, 0, 1, 1, 2030}, 63, 3, 0, false},  // second 60
        {{}, {0, 0, 0, 1, 1, 2030}, 62, 3, 0, false},   // not the command
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.fields[4]) + "/" + std::to_string(k.command) +
                     (k.faults.empty() ? "" : " " + k.faults[0]));
        Start(k.faults);
        Client c(sim().TcpPort());
        ASSERT_EQ(c.write(19010, k.fields), 0);
        EXPECT_EQ(c.write(19020, {k.command}), k.writeResult);
        if (k.readBacks) {
            auto seen = ReadBacks(c, 19020, 100);
            EXPECT_EQ(seen.size(), k.readBacks);
            EXPECT_EQ(seen.back() == 0, k.cleared);
        }
        if (k.writeResult) {
            EXPECT_EQ(c.get(19005), 2024);  // the clock kept its time
        }
    }
}

TEST_F(SimCommands, CommitWithTheRightPasswordAppliesTheSettings) {
    Client c(sim().TcpPort());
    ASSERT_EQ(c.write(25011, {0, 230}), 0);  // udin 230 V
    // Written but not committed: the measurements still use 220 V.
    EXPECT_EQ(int32_t(sim().U32(1012)), 2273);
    ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
    ASSERT_EQ(c.write(25000, {170}), 0);
    EXPECT_EQ(ReadBacks(c, 25000, 999), (std::vector<int>{170, 170, 0}));
    EXPECT_EQ(sim().U32(25011), 230u);
    EXPECT_EQ(int32_t(sim().U32(1012)), -41304);  // (220.50 - 230) / 230
    // The latch was used up: a second commit without digits is refused.
    EXPECT_EQ(c.write(25000, {170}), 3);
    // Other values are refused.
    ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
    EXPECT_EQ(c.write(25000, {1}), 3);
}

TEST_F(SimCommands, WrongPasswordFormsResetTheRegisters) {
    struct Case {
        std::vector<std::string> faults;
        std::vector<uint16_t> digits;  // empty = none sent
        int writeResult;
        bool stuck;
    } cases[] = {
        {{}, {4, 3, 2, 1}, 3, false},
        {{}, {}, 3, false},
        {{}, {1, 2, 3, 14}, 3, false},  // digit above 9
        {{"password:settings=reject"}, {0, 0, 0, 0}, 3, false},
        {{"password:settings=stuck"}, {9, 9, 9, 9}, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.faults.empty() ? std::string("default") : k.faults[0]);
        Start(k.faults);
        Client c(sim().TcpPort());
        ASSERT_EQ(c.write(25011, {0, 230}), 0);
        ASSERT_EQ(c.write(19042, {0}), 0);
        if (!k.digits.empty()) {
            ASSERT_EQ(c.write(24990, k.digits), 0);
        }
        EXPECT_EQ(c.write(25000, {170}), k.writeResult);
        if (k.stuck) {
            auto seen = ReadBacks(c, 25000, 999);
            EXPECT_EQ(seen.size(), 999u);
            EXPECT_EQ(seen.back(), 170);
        }
        EXPECT_EQ(sim().U32(25011), 220u);  // reset from the applied image
        EXPECT_EQ(c.get(19042), 180);
        EXPECT_EQ(int32_t(sim().U32(1012)), 2273);
    }
}

TEST_F(SimCommands, CommitTimingFaults) {
    {
        Start({"commit:reads=5"});
        Client c(sim().TcpPort());
        ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
        ASSERT_EQ(c.write(25000, {170}), 0);
        EXPECT_EQ(ReadBacks(c, 25000, 999).size(), 5u);
    }
    {
        Start({"commit:never"});
        Client c(sim().TcpPort());
        ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
        ASSERT_EQ(c.write(25000, {170}), 0);
        auto seen = ReadBacks(c, 25000, 999);
        EXPECT_EQ(seen.size(), 999u);
        EXPECT_EQ(seen.back(), 170);
        EXPECT_EQ(sim().U32(25011), 220u);
    }
    {
        // Completion after simulated time: reads alone never finish it.
        Start({"commit:ms=300"});
        Client c(sim().TcpPort());
        ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
        ASSERT_EQ(c.write(25000, {170}), 0);
        EXPECT_EQ(ReadBacks(c, 25000, 20).back(), 170);
        sim().Advance(std::chrono::milliseconds(300));
        EXPECT_EQ(ReadBacks(c, 25000, 2).back(), 0);
    }
}

TEST_F(SimCommands, CommittedSettingsMoveTheDevice) {
    Client c(sim().TcpPort());
    uint32_t ntp = sim().U32(19040);
    // Zone 0, 5 leap seconds, GPS off, 60 Hz nominal, voltage ratio 2.
    ASSERT_EQ(c.write(19042, {0}), 0);
    ASSERT_EQ(c.write(19043, {5}), 0);
    ASSERT_EQ(c.write(30100, {0}), 0);
    ASSERT_EQ(c.write(25007, {91, 36224}), 0);  // 6000000
    ASSERT_EQ(c.write(25009, {20}), 0);
    ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
    ASSERT_EQ(c.write(25000, {170}), 0);
    EXPECT_EQ(ReadBacks(c, 25000, 999).back(), 0);
    EXPECT_EQ(sim().U32(19040), ntp + 10800 - 5);
    EXPECT_EQ(c.get(19006), 0);
    EXPECT_EQ(int32_t(sim().U32(16002)), 5001200 - 6000000);
    EXPECT_EQ(sim().U32(1000), 44100u);
    // A west zone as a signed word: -300 minutes.
    ASSERT_EQ(c.write(19042, {uint16_t(-300)}), 0);
    ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
    ASSERT_EQ(c.write(25000, {170}), 0);
    EXPECT_EQ(ReadBacks(c, 25000, 999).back(), 0);
    EXPECT_EQ(sim().U32(19040), ntp + 10800 + 18000 - 5);
    // Analysis off: measurements read 0, the clock goes on.
    ASSERT_EQ(c.write(31100, {1}), 0);
    ASSERT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
    ASSERT_EQ(c.write(25000, {170}), 0);
    EXPECT_EQ(ReadBacks(c, 25000, 999).back(), 0);
    EXPECT_EQ(sim().U32(1000), 0u);
    EXPECT_EQ(sim().U32(16000), 0u);
    EXPECT_EQ(c.get(19005), 2024);
}

TEST_F(SimCommands, CardModeTakesEffectOnWrite) {
    Client c(sim().TcpPort());
    ASSERT_EQ(c.write(30005, {0}), 0);
    std::lock_guard<std::mutex> lock(sim().GetDevice().Mutex());
    EXPECT_EQ(sim().GetDevice().Applied(30005), 0);
}

TEST_F(SimCommands, GpsWordFollowsTheOption) {
    qelsim::Options o = simOptions();
    o.gps = 0x0003;
    RestartSim(o);
    Client c(sim().TcpPort());
    EXPECT_EQ(c.get(19006), 3);
}

}  // namespace
