// The updater's Modbus/TCP client against the simulator: text from registers, the shared
// retry budget, function 16 for every write, a late answer; against the table of scripted peers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/modbus_peers.h"
#include "support/sim_fixture.h"
#include "updater/modbus_tcp_client.h"

namespace {

class UpdaterModbus : public SimFixture {
  protected:
    void Connect() {
        ASSERT_EQ(m_client.Connect("127.0.0.1", sim().TcpPort(), 1000, 3), 0);
        m_sim->ClearJournal();
    }
    ModbusTcpClient m_client;
};

TEST_F(UpdaterModbus, ReadsTheVersionTextLowByteFirst) {
    Connect();
    wxString text;
    EXPECT_EQ(m_client.ReadString(33, 16, text), 16);
    EXPECT_EQ(text, "3.1.4");
    wxString name;
    EXPECT_EQ(m_client.ReadString(1, 16, name), 16);
    EXPECT_EQ(name, "QEL-500");
    EXPECT_EQ(m_client.RetriesLeft(), 3);
}

TEST_F(UpdaterModbus, TextWithoutNulFailsWithTheCharactersAppended) {
    ASSERT_TRUE(m_sim->AddFault("fw-no-nul"));
    m_sim->GetDevice().SetFirmwareVersion("2.3.1");
    Connect();
    wxString text;
    EXPECT_EQ(m_client.ReadString(33, 16, text), -1);
    EXPECT_EQ(text, "2.3.1" + wxString(' ', 27));
    EXPECT_EQ(m_client.RetriesLeft(), 3);  // the read itself worked
}

TEST_F(UpdaterModbus, EmptyTextIsEmpty) {
    m_sim->GetDevice().SetFirmwareVersion("");
    Connect();
    wxString text = "x";
    EXPECT_EQ(m_client.ReadString(33, 16, text), 16);
    EXPECT_EQ(text, "x");
}

TEST_F(UpdaterModbus, RefusedWriteIsRetriedFromTheSharedBudget) {
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=27001,code=3,count=1"));
    Connect();
    const uint16_t zeros[4] = {};
    EXPECT_EQ(m_client.WriteRegisters(27001, 4, zeros), 4);
    EXPECT_EQ(m_client.RetriesLeft(), 2);
    ASSERT_EQ(m_sim->Journal().size(), 2u);
    EXPECT_EQ(m_sim->Journal()[0].outcome, 3);
    EXPECT_EQ(m_sim->Journal()[1].outcome, qelsim::kAnswered);
}

TEST_F(UpdaterModbus, UsedUpBudgetFailsEveryLaterCallAtOnce) {
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=27005,code=3"));
    Connect();
    const uint16_t words[32] = {};
    EXPECT_EQ(m_client.WriteRegisters(27005, 32, words), -1);
    EXPECT_EQ(m_client.RetriesLeft(), 0);
    EXPECT_EQ(m_sim->Journal().size(), 3u);
    wxString text;
    EXPECT_EQ(m_client.ReadString(33, 16, text), -1);
    EXPECT_EQ(m_client.WriteRegister(27000, 1), -1);
    EXPECT_EQ(m_sim->Journal().size(), 3u);  // nothing more went out
}

// The version read answered after its time-out: the retry gets its own answer, not the late
// one, and so does every call after it; only the timed-out attempt is spent.
TEST_F(UpdaterModbus, ALateAnswerIsNotTheNextCallsOne) {
    ASSERT_TRUE(m_sim->AddFault("mb-delay:ms=600,reg=33,count=1"));
    ASSERT_EQ(m_client.Connect("127.0.0.1", sim().TcpPort(), 400, 3), 0);
    wxString text;
    EXPECT_EQ(m_client.ReadString(33, 16, text), 16);
    EXPECT_EQ(text, "3.1.4");
    const uint16_t zeros[4] = {};
    EXPECT_EQ(m_client.WriteRegisters(27001, 4, zeros), 4);
    EXPECT_EQ(m_client.WriteRegister(27004, 7), 1);
    EXPECT_EQ(m_client.RetriesLeft(), 2);
    EXPECT_EQ(sim().Reg(27004), 7);
}

TEST_F(UpdaterModbus, OneRegisterGoesByFunction16) {
    Connect();
    EXPECT_EQ(m_client.WriteRegister(27004, 7), 1);
    ASSERT_EQ(m_sim->Journal().size(), 1u);
    EXPECT_EQ(m_sim->Journal()[0].fc, 16);
    EXPECT_EQ(m_sim->Journal()[0].first, 27004);
    EXPECT_EQ(sim().Reg(27004), 7);
}

TEST_F(UpdaterModbus, ConnectFailsAndCloseTwiceIsHarmless) {
    ModbusTcpClient c;
    EXPECT_EQ(c.Connect("127.0.0.1", FreeUdpPort(), 300, 3), -1);
    c.Close();
    c.Close();
    EXPECT_FALSE(c.IsOpen());
    wxString text;
    EXPECT_EQ(c.ReadString(33, 16, text), -1);
    Connect();
    m_client.Close();
    m_client.Close();
    EXPECT_EQ(m_client.WriteRegister(27004, 1), -1);
}

// The scripted peers every Modbus/TCP client of ours is run against; this one asks again after
// a time-out too.
TEST(UpdaterModbusPeers, ScriptedPeers) {
    class Client : public qeltest::PeerClient {
      public:
        bool Connect(uint16_t port, int32_t timeoutMs, int attempts) override {
            return m_client.Connect("127.0.0.1", port, timeoutMs, attempts) == 0;
        }
        int Read(int first, int count, std::string* text) override {
            wxString got;
            const int rc = m_client.ReadString(first, count, got);
            *text = got.ToStdString();
            return rc;
        }

      private:
        ModbusTcpClient m_client;
    };
    qeltest::RunPeerRows([] { return std::make_unique<Client>(); }, true);
}

}  // namespace
