// ModbusClient against the in-process simulator: addressing, retries, 32-bit word order,
// time-outs, function codes and one exchange over the RTU pseudo-terminal; against scripted
// peers: the table of gateways and devices, and answers that do not fit their request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <modbus.h>

#include "device/modbus_client.h"
#include "sim/simulator.h"
#include "support/modbus_peers.h"
#include "support/sim_record.h"

namespace {

using qeltest::Frame;
using qeltest::PeerRequest;
using qeltest::Registers;
using qeltest::ScriptedPeer;

// A failed start is only recorded here, because EXPECT does not stop the test. The returned
// pointer is then null, so each caller asserts it before using the simulator.
std::unique_ptr<qelsim::Simulator> StartSim(qelsim::Options opts = qeltest::TestSimOptions()) {
    std::string error;
    auto sim = qelsim::Simulator::Start(opts, &error);
    EXPECT_TRUE(sim) << error;
    return sim;
}

wxIPV4address Loopback(uint16_t port) {
    wxIPV4address a;
    a.Hostname("127.0.0.1");
    a.Service(port);
    return a;
}

// A loopback TCP port that nothing listens on (bound once, then released).
uint16_t FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads
    // back which one. The socket is never put into the listening state, so nothing accepts a
    // connect to this port after the close.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The part of a journal entry that the table rows compare. The unit is left out and checked once
// after the loop.
struct Call {
    int fc, first, count;
    std::vector<uint16_t> values;
};

std::vector<Call> Calls(const qelsim::Simulator& sim) {
    std::vector<Call> out;
    for (const qelsim::Access& a : sim.Journal()) out.push_back({a.fc, a.first, a.count, a.values});
    return out;
}

// One row: op runs against a connected client and its return is compared with result. The calls
// are the whole expected journal in order, so an extra retry fails the row as surely as a missing
// one. The check, if given, runs last and looks at the state left in the simulator.
struct ClientCase {
    const char* name;
    const char* fault;  // added before the operation, or null
    int retries;        // -1: as connected (10)
    std::function<int(ModbusClient&)> op;
    int result;
    std::vector<Call> calls;  // values compared for writes only
    std::function<void(qelsim::Simulator&)> check;
};

}  // namespace

TEST(ModbusClient, EdgeCasesOverTcp) {
    // Static so that the lambdas can name them without a capture. They keep their contents from
    // row to row, so a row that tests value sets it first.
    static uint16_t word = 0;
    static uint32_t value = 0;
    static uint16_t six[6];
    const ClientCase cases[] = {
        {"register 1 is address 0",
         nullptr,
         -1,
         [](ModbusClient& c) { return c.ReadRegister(1, &word); },
         1,
         {{3, 1, 1, {}}},
         nullptr},
        {"register 19006 is address 19005",
         nullptr,
         -1,
         [](ModbusClient& c) { return c.ReadRegister(19006, &word); },
         1,
         {{3, 19006, 1, {}}},
         nullptr},
        {"two failures then success: three calls",
         "mb-exc:reg=19000-19005,code=4,count=2",
         -1,
         [](ModbusClient& c) { return c.ReadRegisters(19000, 6, six); },
         6,
         {{3, 19000, 6, {}}, {3, 19000, 6, {}}, {3, 19000, 6, {}}},
         nullptr},
        {"a lasting failure tries ten times", "mb-exc:reg=19000,code=4", -1,
         [](ModbusClient& c) { return c.ReadRegister(19000, &word); }, -1,
         std::vector<Call>(10, Call{3, 19000, 1, {}}), nullptr},
        {"retry count 0: no traffic",
         nullptr,
         0,
         [](ModbusClient& c) {
             // Each of the three calls must return -1, and -3 + 2 gives the expected -1. A read
             // that went through with 1 would make the sum 1, and the empty call list would fail
             // as well.
             return c.ReadRegister(1, &word) + c.WriteRegister(19042, &word) +
                    c.ReadU32(1, &value) + 2;
         },
         -1,
         {},
         nullptr},
        {"WriteU32 sends the high word first",
         nullptr,
         -1,
         [](ModbusClient& c) {
             // 70000 is 1 * 65536 + 4464, so the words on the wire are 1 and then 4464.
             const uint32_t v = 70000;
             return c.WriteU32(22000, &v);
         },
         2,
         {{16, 22000, 2, {1, 4464}}},
         [](qelsim::Simulator& s) {
             // The journal shows what was sent; these show that the high word ended up in the
             // lower register.
             EXPECT_EQ(s.Reg(22000), 1);
             EXPECT_EQ(s.Reg(22001), 4464);
         }},
        {"ReadU32 joins the high word first",
         nullptr,
         -1,
         [](ModbusClient& c) {
             // Cleared so that a 70000 left by an earlier operation cannot pass. A wrong value
             // turns into -100, which no row expects.
             value = 0;
             const uint16_t w[2] = {1, 4464};
             // Written as two plain registers, not with WriteU32: if both directions swapped the
             // words, a round trip would still give 70000.
             c.WriteRegisters(22000, 2, w);
             int rc = c.ReadU32(22000, &value);
             return value == 70000 ? rc : -100;
         },
         2,
         {{16, 22000, 2, {1, 4464}}, {3, 22000, 2, {}}},
         nullptr},
        {"a failed ReadU32 leaves the value", "mb-exc:reg=22000,code=2", -1,
         [](ModbusClient& c) {
             // A marker that must survive all ten failed attempts; a half-joined or zeroed result
             // would give -100.
             value = 12345;
             int rc = c.ReadU32(22000, &value);
             return value == 12345 ? rc : -100;
         },
         -1, std::vector<Call>(10, Call{3, 22000, 2, {}}), nullptr},
        {"one register is written with function 16",
         nullptr,
         -1,
         [](ModbusClient& c) {
             // A single register could also go out with function 6. The expected call pins
             // function 16 with a count of 1.
             const uint16_t tz = 120;
             return c.WriteRegister(19042, &tz);
         },
         1,
         {{16, 19042, 1, {120}}},
         nullptr},
    };

    auto sim = StartSim();
    ASSERT_TRUE(sim);
    ModbusClient client;
    ASSERT_EQ(client.ConnectTcp(Loopback(sim->TcpPort()), 300, 10), 0);
    EXPECT_EQ(client.m_retryCount, 10);
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault without a count lasts until it is cleared, so the one from the ten-attempt row
        // would also hit later reads of register 19000.
        sim->ClearFaults();
        if (c.fault) {
            ASSERT_TRUE(sim->AddFault(c.fault));
        }
        // All rows share one client. Without this, the row with count 0 would silence every row
        // after it.
        client.m_retryCount = c.retries < 0 ? 10 : c.retries;
        // Cleared last in the set-up, so that the journal holds only what op itself sends.
        sim->ClearJournal();
        EXPECT_EQ(c.op(client), c.result);
        const std::vector<Call> got = Calls(*sim);
        // The loop below indexes both lists with the same i, so a difference in length has to end
        // the test here.
        ASSERT_EQ(got.size(), c.calls.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].fc, c.calls[i].fc) << i;
            EXPECT_EQ(got[i].first, c.calls[i].first) << i;
            EXPECT_EQ(got[i].count, c.calls[i].count) << i;
            // Rows leave the values of reads empty, so comparing them would say nothing about the
            // client.
            if (got[i].fc == 16) {
                EXPECT_EQ(got[i].values, c.calls[i].values) << i;
            }
        }
        if (c.check) c.check(*sim);
    }
    sim->ClearFaults();
    // Each row clears the journal, so this sees the traffic of the last row. 255 is the unit
    // libmodbus uses by default over TCP.
    for (const qelsim::Access& a : sim->Journal()) {
        EXPECT_EQ(a.unit, 255);
    }
    client.Close();
    EXPECT_EQ(client.m_context, nullptr);
}

// An answer that comes after its request timed out is the answer to no later request: the
// next read gets its own values, whether the late answer was in before it was sent or comes
// while it waits, and the link stays in step.
TEST(ModbusClient, ALateAnswerIsNotTheNextOnes) {
    const struct Case {
        const char* name;
        bool lateAnswerIn;  // wait until it is in before the next request
    } cases[] = {{"in before the next request", true}, {"comes while the next one waits", false}};
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    ModbusClient client;
    // The late answer comes 200 ms after the time-out, well before the next request times out.
    ASSERT_EQ(client.ConnectTcp(Loopback(sim->TcpPort()), 1000, 10), 0);
    // The expected values come straight from the simulator, not through the client. Register n is
    // kept at index n - 1.
    std::vector<uint16_t> ident(97);
    for (int n = 1; n <= 97; ++n) ident[n - 1] = sim->Reg(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delay hits one request, and only in registers 1000-1030, so the reads of 1-97 below
        // are answered without it.
        ASSERT_TRUE(sim->AddFault("mb-delay:ms=1200,reg=1000-1030,count=1"));
        uint16_t live[31];
        // Ten attempts are allowed and only one answer is delayed, yet -1 is expected: a time-out
        // ends the read instead of starting another attempt.
        EXPECT_EQ(client.ReadRegisters(1000, 31, live), -1);
        if (c.lateAnswerIn) {
            // Polling only looks at the socket and takes nothing from it, so the late answer is
            // still unread when the next request goes out.
            pollfd p{modbus_get_socket(client.m_context), POLLIN, 0};
            ASSERT_TRUE(
                qeltest::WaitUntil([&] { return poll(&p, 1, 0) == 1; }, std::chrono::seconds(10)));
        }
        // The first read has to get past the late answer; the second shows that nothing of it was
        // left behind to shift later answers.
        for (int k = 0; k < 2; ++k) {
            std::vector<uint16_t> got(97, 0);
            EXPECT_EQ(client.ReadRegisters(1, 97, got.data()), 97) << k;
            EXPECT_EQ(got, ident) << k;
        }
        sim->ClearFaults();
    }
}

// An answer that does not fit its request fails its attempt at once, and each attempt is one
// request. The time-out is longer than any test may run: an attempt that waited for anything
// more (a pause, a flush, the rest of a frame) would show as a hung test.
TEST(ModbusClient, AnAnswerThatDoesNotFitFailsItsAttemptAtOnce) {
    using Make = std::vector<uint8_t> (*)(const PeerRequest&);
    const struct Case {
        const char* name;
        int attempts;
        bool write;
        Make answer;
        int error;
    } cases[] = {
        {"a read one register short", 10, false,
         [](const PeerRequest& r) { return Frame(r, Registers(r, r.count - 1)); }, EMBBADDATA},
        {"the same with one attempt", 1, false,
         [](const PeerRequest& r) { return Frame(r, Registers(r, r.count - 1)); }, EMBBADDATA},
        {"a write echoing another address", 10, true,
         [](const PeerRequest& r) {
             // The request is for 1000, so the echo says 1001, sent as the bytes 3 and 233.
             // Function and count are right, which leaves the address as the only thing to refuse.
             const unsigned a = r.address + 1u;
             return Frame(r, {16, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a),
                              static_cast<uint8_t>(r.count >> 8), static_cast<uint8_t>(r.count)});
         },
         EMBBADDATA},
        {"an exception keeps its code", 1, false,
         [](const PeerRequest& r) {
             // 0x83 is function 3 with the exception bit 0x80 set, and 6 is the code for a busy
             // device, which libmodbus reports as EMBXSBUSY.
             return Frame(r, {0x83, 6});
         },
         EMBXSBUSY},
    };
    const int32_t kLongerThanAnyRunMs = 3600 * 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer keeps a reference to c. This holds because c is an element of cases, which
        // outlives the peer made in each pass.
        ScriptedPeer peer([&c](const PeerRequest& r) {
            return ScriptedPeer::Answer{0, c.answer(r)};
        });
        ModbusClient client;
        ASSERT_EQ(client.ConnectTcp(Loopback(peer.Port()), kLongerThanAnyRunMs, c.attempts), 0);
        uint16_t regs[31] = {};
        // Reset so that an error left by the previous row cannot pass for the one this call should
        // set.
        errno = 0;
        EXPECT_EQ(
            c.write ? client.WriteRegisters(1000, 31, regs) : client.ReadRegisters(1000, 31, regs),
            -1);
        EXPECT_EQ(errno, c.error) << modbus_strerror(errno);
        // One request for each attempt: ten in the rows with ten attempts, one in the others.
        EXPECT_EQ(peer.Requests(), c.attempts);
        client.Close();
    }
}

// The scripted peers every Modbus/TCP client of ours is run against.
TEST(ModbusClient, ScriptedPeers) {
    // Fits ModbusClient to the interface the shared peer table drives; the factory below hands out
    // a new, unconnected client each time it is called.
    class Client : public qeltest::PeerClient {
      public:
        bool Connect(uint16_t port, int32_t timeoutMs, int attempts) override {
            return m_client.ConnectTcp(Loopback(port), timeoutMs, attempts) == 0;
        }
        int Read(int first, int count, std::string* text) override {
            std::vector<uint16_t> regs(static_cast<size_t>(count));
            const int rc = m_client.ReadRegisters(first, count, regs.data());
            // Text lies two characters to a register, low byte first, and ends at the first zero
            // byte: 0x4551 gives "QE". After a failed read the registers are not decoded and text
            // stays as it was.
            for (size_t k = 0; rc != -1 && k < 2 * regs.size(); ++k) {
                const char c = static_cast<char>(k % 2 ? regs[k / 2] >> 8 : regs[k / 2] & 0xFF);
                if (c == 0) break;
                *text += c;
            }
            return rc;
        }

      private:
        ModbusClient m_client;
    };
    qeltest::RunPeerRows([] { return std::make_unique<Client>(); }, false);
}

TEST(ModbusClient, TimeOutsInSecondsAndMicroseconds) {
    // The record's to, as its 32 bits; around 2^31 and 2^32 microseconds, and the largest.
    struct {
        // Whole seconds, and the remaining milliseconds times 1000. For 2147484 that is 2147 s and
        // 484000 us, while the full product 2147484000 no longer fits a signed 32-bit number.
        uint32_t to;
        uint32_t sec, usec;
    } const cases[] = {{999, 0, 999000},
                       {1000, 1, 0},
                       {2500, 2, 500000},
                       {300, 0, 300000},
                       {2147483, 2147, 483000},
                       {2147484, 2147, 484000},
                       {4294967, 4294, 967000},
                       {4294968, 4294, 968000},
                       {2147483647u, 2147483, 647000},
                       {2147483648u, 2147483, 648000},
                       {4294967295u, 4294967, 295000}};
    auto sim = StartSim();
    ASSERT_TRUE(sim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Records from 2147483648 up become negative here, 4294967295 becoming -1. SplitTimeout
        // must read the bits as unsigned again to reach 4294967 s and 295000 us.
        const int32_t ms = static_cast<int32_t>(c.to);  // as the device link passes it
        // No row expects 7, so an output that was never written shows up.
        uint32_t sec = 7, usec = 7;
        ModbusClient::SplitTimeout(ms, &sec, &usec);
        EXPECT_EQ(sec, c.sec);
        EXPECT_EQ(usec, c.usec);
        // Both library time-outs carry the same pair.
        ModbusClient client;
        // The time-outs are read back from the library context, so a real connection to the
        // simulator is needed.
        ASSERT_EQ(client.ConnectTcp(Loopback(sim->TcpPort()), ms, 3), 0);
        uint32_t rs = 0, ru = 0, bs = 0, bu = 0;
        modbus_get_response_timeout(client.m_context, &rs, &ru);
        modbus_get_byte_timeout(client.m_context, &bs, &bu);
        EXPECT_EQ(rs, c.sec);
        EXPECT_EQ(ru, c.usec);
        EXPECT_EQ(bs, c.sec);
        EXPECT_EQ(bu, c.usec);
    }
}

TEST(ModbusClient, ConnectFailureAndCloseWithoutContext) {
    ModbusClient idle;
    idle.Close();  // no context: nothing happens
    EXPECT_EQ(idle.m_context, nullptr);
    uint16_t w = 0;
    EXPECT_EQ(idle.ReadRegister(1, &w), -1);  // retry count 0 before any connect

    ModbusClient client;
    EXPECT_EQ(client.ConnectTcp(Loopback(FreeTcpPort()), 300, 10), -1);
    EXPECT_EQ(client.m_retryCount, 10);  // stored also when the connect fails
    client.Close();
    EXPECT_EQ(client.m_context, nullptr);
}

// COMn becomes /dev/ttyS(n-1) unless the variable QEL_SERIAL_COMn names another device. A name
// that is not COM followed by a number is passed through unchanged.
TEST(ModbusClient, SerialPortNames) {
    {
        // COM3 maps to ttyS2 only while its variable is unset, so a value from the environment of
        // the test run must not reach this block.
        const qeltest::ScopedEnv none("QEL_SERIAL_COM3", nullptr);
        EXPECT_EQ(ModbusClient::MapSerialPort("COM1"), "/dev/ttyS0");
        EXPECT_EQ(ModbusClient::MapSerialPort("COM8"), "/dev/ttyS7");
        EXPECT_EQ(ModbusClient::MapSerialPort("COM3"), "/dev/ttyS2");
    }
    {
        const qeltest::ScopedEnv pts("QEL_SERIAL_COM3", "/dev/pts/42");
        EXPECT_EQ(ModbusClient::MapSerialPort("COM3"), "/dev/pts/42");
    }
    EXPECT_EQ(ModbusClient::MapSerialPort("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(ModbusClient::MapSerialPort("COM"), "COM");
    EXPECT_EQ(ModbusClient::MapSerialPort("COMx"), "COMx");
}

TEST(ModbusClient, RtuOverPseudoTerminal) {
    qelsim::Options opts = qeltest::TestSimOptions();
    opts.pty = true;
    auto sim = StartSim(opts);
    ASSERT_TRUE(sim);
    ASSERT_FALSE(sim->PtyName().empty());
    ModbusClient client;
    {
        // The variable is needed only while ConnectRtu maps the port name; the open connection
        // goes on without it.
        const qeltest::ScopedEnv com4("QEL_SERIAL_COM4", sim->PtyName().c_str());
        ASSERT_EQ(client.ConnectRtu("COM4", 19200, 'E', 10), 0);
    }
    // ConnectRtu stores a count of 1 itself, whereas ConnectTcp takes the count from its caller.
    EXPECT_EQ(client.m_retryCount, 1);
    uint16_t ident[97] = {};
    ASSERT_EQ(client.ReadRegisters(1, 97, ident), 97);
    EXPECT_EQ(ident[0], ('E' << 8) | 'Q');  // "QE": first character in the low byte
    const uint32_t v = 70000;
    EXPECT_EQ(client.WriteU32(22000, &v), 2);
    uint32_t back = 0;
    EXPECT_EQ(client.ReadU32(22000, &back), 2);
    EXPECT_EQ(back, 70000u);

    // On RTU the first failure is final.
    ASSERT_TRUE(sim->AddFault("mb-exc:reg=19000,code=4"));
    sim->ClearJournal();
    uint16_t w = 0;
    EXPECT_EQ(client.ReadRegister(19000, &w), -1);
    const auto journal = sim->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].via, "rtu");
    EXPECT_EQ(journal[0].first, 19000);
    client.Close();
}
