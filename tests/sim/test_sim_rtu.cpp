// Modbus/RTU over the simulator's pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"

using simtest::Client;

namespace {

// Runs Modbus clients against a simulator that serves a pseudo-terminal instead of a network port.
// The fixture asks for the terminal and for a link to it inside its own temporary folder, and the
// tests open that link. They tell three results apart: 0 for success, a positive exception code,
// and -1 when no answer comes.
class SimRtu : public SimFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.pty = true;
        m_link = m_dir.file("com1");
        o.ptyLink = m_link;
    }
    qeltest::TempDir m_dir;
    std::string m_link;
};

TEST_F(SimRtu, ReadsAndWritesOverThePseudoTerminal) {
    // The last client below opens the terminal by this name, the earlier ones through the link, so
    // both ways in are covered.
    ASSERT_FALSE(sim().PtyName().empty());
    EXPECT_NE(sim().ReadyLine().find(" pty=" + sim().PtyName()), std::string::npos);
    for (int round = 0; round < 2; ++round) {  // a second client on the same terminal
        Client c(m_link, 10, 1000);
        ASSERT_TRUE(c.connected());
        std::vector<uint16_t> w;
        ASSERT_EQ(c.read(1, 97, &w), 0);
        EXPECT_EQ(simtest::Text(w, 0, 16), "QEL-500");
        EXPECT_EQ(c.read(1031, 31), 2);  // exceptions travel on RTU as well
        EXPECT_EQ(c.write(24200, {3}), 0);
        EXPECT_EQ(c.get(24200), 3);
    }
    // Another address gets no answer.
    Client other(sim().PtyName(), 11, 300);
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(other.read(1, 97), -1);
    auto j = sim().Journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.front().via, "rtu");
}

TEST_F(SimRtu, CloseFaultIsSilenceOnRtu) {
    ASSERT_TRUE(sim().AddFault("mb-close:reg=1"));
    Client c(m_link, 10, 1000);
    // The fault names register 1 only: the read there goes unanswered, and the same client then
    // succeeds at 19000, so the server is still serving.
    EXPECT_EQ(c.read(1, 97), -1);
    EXPECT_EQ(c.read(19000, 6), 0);
}

}  // namespace

namespace {

TEST_F(SimRtu, CommittedAddressMovesTheRtuServer) {
    {
        // The scope ends this client before others open the same link. After the third write
        // address 12 answers and 10 is silent.
        Client c(m_link, 10, 1000);
        ASSERT_TRUE(c.connected());
        ASSERT_EQ(c.write(24050, {12}), 0);
        ASSERT_EQ(c.write(24990, {0, 0, 0, 0}), 0);
        ASSERT_EQ(c.write(25000, {170}), 0);
    }
    Client at12(m_link, 12, 1000);
    EXPECT_EQ(at12.read(1, 97), 0);
    Client at10(m_link, 10, 300);
    EXPECT_EQ(at10.read(1, 97), -1);
}

}  // namespace
