// The simulator's side of the firmware fetch, served by the updater's TFTP server: the fetch
// faults, the address registers and the start command's checks.
#include <gtest/gtest.h>

#include <wx/socket.h>

#include <atomic>
#include <thread>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/updater/update_test_support.h"
#include "updater/modbus_tcp_client.h"
#include "updater/tftp_server.h"

namespace {

// Lets the simulator's firmware update fetch a file from a real TFTP server in the same process
// and compares what both sides saw. A test sets faults, has Serve answer requests in a thread,
// triggers the update through the Modbus registers with Start and collects the simulator's log
// with Finished. The server's side gathers in m_served, one entry per handled request; no lock
// guards it, so it is read after Finished has joined the thread.
struct Served {
    std::string name;
    int handleRc = -1;
    std::string text;
};

class SimTftpClient : public SimFixture {
  protected:
    void SetUp() override {
        SimFixture::SetUp();
        wxSocketBase::Initialize();
        m_port = FreeUdpPort();
        sim().SetTftpPort(m_port);
        qeltest::WriteFile(m_dir.file("fw.bin"), m_data);
        ASSERT_EQ(tftp_server_init(&m_server, m_dir.path(), m_port), 0);
        m_server.m_transferTimeout = 2000;
        ASSERT_EQ(m_modbus.Connect("127.0.0.1", sim().TcpPort(), 1000, 3), 0);
    }
    void TearDown() override {
        // The thread works on m_server and m_served, and destroying a joinable std::thread ends
        // the process, so a test that stopped early still gets it joined here.
        if (m_thread.joinable()) m_thread.join();
        m_modbus.Close();
        SimFixture::TearDown();
    }
    // Serves up to n requests in a thread, each waited for up to 3 s.
    void Serve(int n) {
        m_thread = std::thread([this, n] {
            for (int i = 0; i < n; ++i) {
                TftpRequest req;
                // A wait that brings no valid request ends the thread, so m_served can hold fewer
                // than n entries.
                if (tftp_receive_request(&m_server, &req, 3000) != 0) return;
                Served s;
                s.name = req.m_fileName;
                s.handleRc = tftp_handle_request(&req);
                s.text = req.m_errorText.utf8_string();
                m_served.push_back(s);
            }
        });
    }
    void Start(const std::string& name = "fw.bin") {
        std::array<uint16_t, 32> regs = FileNameRegisters(wxString::FromUTF8(name));
        const uint16_t zeros[4] = {};
        // With four zero octets the fetch still reaches the server on this machine. Address and
        // file name go first because writing 1 to 27000 starts the update.
        ASSERT_EQ(m_modbus.WriteRegisters(27001, 4, zeros), 4);
        ASSERT_EQ(m_modbus.WriteRegisters(27005, 32, regs.data()), 32);
        ASSERT_EQ(m_modbus.WriteRegister(27000, 1), 1);
    }
    qelsim::FirmwareLog Finished() {
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning
        // void.
        EXPECT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().running; },
                                       std::chrono::seconds(20)));
        if (m_thread.joinable()) m_thread.join();
        return sim().GetFirmwareLog();
    }

    qeltest::TempDir m_dir;
    std::string m_data = qeltest::FirmwareBytes(1300);
    uint16_t m_port = 0;
    TftpServer m_server;
    ModbusTcpClient m_modbus;
    std::thread m_thread;
    std::vector<Served> m_served;
};

TEST_F(SimTftpClient, FetchFaults) {
    struct Case {
        std::string fault;
        bool ok;
        int handleRc;
        std::string text;
    } cases[] = {
        {"tftp:error-after=2", false, 7, "Received ERROR packet: Fetch aborted"},
        {"tftp:wrq", false, 7, "Write not allowed"},
        {"tftp:mode=mail", false, 7, "Transfer mode not supported"},
        {"tftp:mode=NETASCII", true, 0, ""},
        {"tftp:name=../fw.bin", false, 7, "Illegal file name"},
        {"tftp:name=missing.bin", false, 7, "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        m_served.clear();
        m_sim->ClearFaults();
        ASSERT_TRUE(m_sim->AddFault(c.fault));
        // One fetch per start matches Serve(1); without this fault StartCommandChecks sees two
        // fetches from a single start.
        ASSERT_TRUE(m_sim->AddFault("tftp:fetches=1"));
        Serve(1);
        Start();
        qelsim::FirmwareLog log = Finished();
        ASSERT_FALSE(log.fetches.empty());
        EXPECT_EQ(log.fetches.back().ok, c.ok) << log.fetches.back().error;
        ASSERT_EQ(m_served.size(), 1u);
        EXPECT_EQ(m_served[0].handleRc, c.handleRc);
        EXPECT_EQ(m_served[0].text, c.text);
    }
}

TEST_F(SimTftpClient, NoneFetchesNothingAndTheCommandClears) {
    ASSERT_TRUE(m_sim->AddFault("tftp:none"));
    Start();
    qelsim::FirmwareLog log = Finished();
    EXPECT_EQ(log.starts, 1);
    EXPECT_TRUE(log.fetches.empty());
    EXPECT_EQ(sim().Reg(27000), 0);
}

TEST_F(SimTftpClient, StartCommandChecks) {
    qelsim::Options o = simOptions();
    o.fwStartMs = 1000;
    RestartSim(o);
    sim().SetTftpPort(m_port);
    ASSERT_EQ(m_modbus.Connect("127.0.0.1", sim().TcpPort(), 1000, 10), 0);
    EXPECT_EQ(m_modbus.WriteRegister(27000, 2), -1);  // only 1 starts an update
    // The refused write was retried until the budget was gone, and a used-up budget fails every
    // later call, so a new Connect is needed. One attempt is enough for Start, as accepted writes
    // cost nothing.
    m_modbus.Connect("127.0.0.1", sim().TcpPort(), 1000, 1);
    Serve(2);
    Start();
    EXPECT_EQ(sim().Reg(27000), 1);  // reads 1 while running
    // With one attempt the refused write goes out once and is the journal's last entry.
    m_modbus.Connect("127.0.0.1", sim().TcpPort(), 1000, 1);
    EXPECT_EQ(m_modbus.WriteRegister(27000, 1), -1);  // busy
    ASSERT_FALSE(m_sim->Journal().empty());
    EXPECT_EQ(m_sim->Journal().back().outcome, 6);
    qelsim::FirmwareLog log = Finished();
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.fetches.size(), 2u);
}

TEST_F(SimTftpClient, AddressRegistersNameTheServer) {
    // Octets in the low bytes; 127.0.0.2 has no server, so the fetch times out there.
    const uint16_t addr[4] = {127, 0, 0, 2};
    ASSERT_TRUE(m_sim->AddFault("tftp:fetches=1"));
    std::array<uint16_t, 32> regs = FileNameRegisters("fw.bin");
    ASSERT_EQ(m_modbus.WriteRegisters(27005, 32, regs.data()), 32);
    ASSERT_EQ(m_modbus.WriteRegisters(27001, 4, addr), 4);
    ASSERT_EQ(m_modbus.WriteRegister(27000, 1), 1);
    // Waits just for the address to be logged; the fetch need not end for this check.
    ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().serverIp.empty(); }));
    EXPECT_EQ(sim().GetFirmwareLog().serverIp, "127.0.0.2");
}

}  // namespace
