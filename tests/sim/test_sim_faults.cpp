// Modbus faults of the simulator: each kind as a table, and seeded faults repeating with the
// same seed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"

using simtest::Client;

namespace {

// Runs on the simulator that SimFixture provides; these tests add and clear faults while it runs,
// where Pattern below starts a simulator of its own.
class SimFaults : public SimFixture {};

// Outcomes of n reads of block 5 under the given faults and seed (0 ok, code, -1 silent).
std::vector<int> Pattern(uint64_t seed, const std::vector<std::string>& faults, int n,
                         int timeoutMs = 1000) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.seed = seed;
    o.faults = faults;
    // A new simulator for each call starts the seeded choice from the beginning, so two calls with
    // equal arguments can be compared read by read.
    auto sim = qelsim::Simulator::Start(o);
    std::vector<int> out;
    // A failed start gives an empty vector instead of a test failure.
    if (!sim) return out;
    Client c(sim->TcpPort(), timeoutMs);
    for (int i = 0; i < n; ++i) {
        int rc = c.read(1000, 31);
        out.push_back(rc);
        // Discards bytes already received after a time-out. An answer that arrives later than this
        // can still meet the next request.
        if (rc == -1) modbus_flush(c.ctx());
    }
    return out;
}

TEST(SimFaultSeeds, SameSeedSameHits) {
    // Each read covers 1000-1030, exactly the range of the rule, so p alone decides which reads
    // fail. With p=0.5 about 20 of the 40 should fail; the wide bounds of 6 to 34 only catch a
    // probability that is ignored.
    std::vector<std::string> f = {"mb-exc:reg=1000-1030,code=4,p=0.5"};
    auto a = Pattern(7, f, 40), b = Pattern(7, f, 40), other = Pattern(8, f, 40);
    ASSERT_EQ(a.size(), 40u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    int hits = 0;
    for (int r : a) {
        EXPECT_TRUE(r == 0 || r == 4);
        hits += r == 4;
    }
    EXPECT_GT(hits, 5);
    EXPECT_LT(hits, 35);
}

TEST(SimFaultSeeds, DropsRepeatWithTheSeed) {
    std::vector<std::string> f = {"mb-drop:p=0.3"};
    // A drop shows as a time-out, so the wait must be far longer than any answer takes on a
    // loaded machine: a late answer read as a drop would make the patterns differ.
    auto a = Pattern(3, f, 12, 2000), b = Pattern(3, f, 12, 2000);
    EXPECT_EQ(a, b);
}

TEST(SimFaultSeeds, CountAndEveryTable) {
    // expect lists six reads of 1000-1030 in order. A rule hits when its range overlaps the read:
    // 1030 is the last register read, 1031 is just outside. With every=2,count=2 requests 2 and 4
    // are dropped and 6 passes, because the count is used up.
    struct Case {
        std::string fault;
        std::vector<int> expect;
    } cases[] = {
        {"mb-exc:code=6,count=2", {6, 6, 0, 0, 0, 0}},
        {"mb-exc:code=3,every=3", {0, 0, 3, 0, 0, 3}},
        {"mb-exc:reg=1030,code=2", {2, 2, 2, 2, 2, 2}},
        {"mb-exc:reg=1031-1040,code=2", {0, 0, 0, 0, 0, 0}},
        {"mb-exc:fc=16,code=4", {0, 0, 0, 0, 0, 0}},
        {"mb-drop:every=2,count=2", {0, -1, 0, -1, 0, 0}},
        {"mb-delay:ms=1500,count=1", {-1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        auto got = Pattern(1, {c.fault}, 6, 1000);
        // The 1500 ms delay outlasts the 1000 ms client time-out, so the first read ends as -1.
        if (c.fault.rfind("mb-delay", 0) == 0) {
            // The late answer is stale: the client may take it as the next one's or skip it;
            // what matters is that the first request timed out.
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0], -1);
        } else {
            EXPECT_EQ(got, c.expect);
        }
    }
}

TEST_F(SimFaults, CloseAfterNRequests) {
    // Two requests are answered and the third closes the connection. The journal still records
    // that third request, with its own outcome.
    ASSERT_TRUE(sim().AddFault("mb-close:after=2"));
    Client c(sim().TcpPort(), 1000);
    EXPECT_EQ(c.read(1, 97), 0);
    EXPECT_EQ(c.read(1, 97), 0);
    EXPECT_EQ(c.read(1, 97), -1);
    auto j = sim().Journal();
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[2].outcome, qelsim::kClosed);
    // A write is journalled with its values.
    sim().ClearFaults();
    // Emptied so that the next size check counts the write alone. A new client is needed because
    // the fault closed the first connection.
    sim().ClearJournal();
    Client d(sim().TcpPort(), 1000);
    EXPECT_EQ(d.write(24200, {1, 2}), 0);
    j = sim().Journal();
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].fc, 16);
    EXPECT_EQ(j[0].first, 24200);
    EXPECT_EQ(j[0].values, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(j[0].unit, 255);
}

TEST_F(SimFaults, CloseOnARegister) {
    ASSERT_TRUE(sim().AddFault("mb-close:reg=22000"));
    Client c(sim().TcpPort(), 1000);
    // This read misses register 22000 and must succeed, which ties the close below to the register
    // and not to the connection.
    EXPECT_EQ(c.read(1, 97), 0);
    EXPECT_EQ(c.read(22000, 3), -1);
}

TEST_F(SimFaults, RefuseAndMute) {
    ASSERT_TRUE(sim().AddFault("tcp-refuse"));
    // Polls with a new connection each time, since the listener may take a moment to follow a
    // fault being added or cleared.
    EXPECT_TRUE(qeltest::WaitUntil([&] {
        Client c(sim().TcpPort(), 200);
        return !c.connected();
    }));
    sim().ClearFaults();
    EXPECT_TRUE(qeltest::WaitUntil([&] {
        Client c(sim().TcpPort(), 200);
        return c.connected();
    }));
    // Unlike tcp-refuse, the connection is accepted here, and only the read runs into its
    // time-out.
    ASSERT_TRUE(sim().AddFault("tcp-mute"));
    Client c(sim().TcpPort(), 200);
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(c.read(1, 97), -1);
}

TEST_F(SimFaults, GpsClockAndVersionFaults) {
    Client c(sim().TcpPort(), 1000);
    // Faults add up in this test until ClearFaults. This one makes 19006 answer code 2, while the
    // clock registers 19000-19005 stay readable.
    ASSERT_TRUE(sim().AddFault("no-gps"));
    EXPECT_EQ(c.read(19006, 1), 2);
    EXPECT_EQ(c.read(19000, 6), 0);
    ASSERT_TRUE(sim().AddFault("clock-invalid"));
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(19000, 6, &w), 0);
    EXPECT_EQ(w, std::vector<uint16_t>(6, 0));
    ASSERT_TRUE(sim().AddFault("fw-no-nul"));
    ASSERT_EQ(c.read(33, 16, &w), 0);
    // Both bytes of all 16 words must be non-zero, so the version text has no terminator anywhere
    // in its field.
    for (uint16_t v : w) {
        EXPECT_NE(v & 0xFF, 0);
        EXPECT_NE(v >> 8, 0);
    }
    sim().ClearFaults();
    ASSERT_EQ(c.read(33, 16, &w), 0);
    EXPECT_EQ(simtest::Text(w, 0, 16), "3.1.4");
}

TEST_F(SimFaults, UnitIdFilterDropsOthers) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.unitId = 255;
    RestartSim(o);
    // The client with the other unit id gets silence rather than an exception code, so it is given
    // a shorter time-out.
    Client good(sim().TcpPort(), 1000, 255), bad(sim().TcpPort(), 300, 1);
    EXPECT_EQ(good.read(1, 97), 0);
    EXPECT_EQ(bad.read(1, 97), -1);
}

TEST(SimFaultRules, ParserTable) {
    // Only the parser runs here. Refused are a reversed range, an exception code of 99, a
    // probability above 1, a delay without ms, an unknown name and every=0.
    struct Case {
        const char* rule;
        bool ok;
    } cases[] = {
        {"mb-exc:reg=1000-1030,code=4", true},
        {"mb-exc:reg=5-1", false},
        {"mb-exc:code=99", false},
        {"mb-drop:p=1.5", false},
        {"mb-delay:reg=1", false},
        {"mb-delay:ms=20", true},
        {"mb-close:after=3", true},
        {"tcp-refuse", true},
        {"commit:never", true},
        {"password:settings=stuck", true},
        {"format:error=3", true},
        {"udp-drop:every=2", true},
        {"bogus", false},
        {"mb-exc:every=0", false},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(qelsim::Faults::Validate(c.rule, &err), c.ok) << c.rule << " " << err;
    }
}

}  // namespace
