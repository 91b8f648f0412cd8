// ModbusClient against the in-process simulator: addressing, retries, 32-bit word order,
// time-outs, function codes and one exchange over the RTU pseudo-terminal; against a scripted
// peer: answers that do not fit their request, and late ones.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <modbus.h>

#include "device/modbus_client.h"
#include "sim/simulator.h"
#include "support/sim_record.h"

namespace {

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
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A Modbus/TCP peer of the test's own on 127.0.0.1: one connection at a time, each request
// answered, in the order they come, with the frame its script makes (after the script's pause).
class ScriptedPeer {
  public:
    struct Request {
        uint16_t tid;
        uint8_t fc;
        uint16_t address, count;
    };
    struct Answer {
        int delayMs;
        std::vector<uint8_t> frame;
    };
    using Script = std::function<Answer(const Request&)>;

    explicit ScriptedPeer(Script script) : m_script(std::move(script)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(m_listen, 1), 0);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        EXPECT_EQ(pipe(m_stop), 0);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedPeer() {
        EXPECT_EQ(write(m_stop[1], "x", 1), 1);
        m_thread.join();
        close(m_listen);
        close(m_stop[0]);
        close(m_stop[1]);
    }
    uint16_t Port() const { return m_port; }
    int Requests() const { return m_requests; }

  private:
    // Waits until fd is readable, or ms pass; false once the peer is told to stop.
    bool Wait(int fd, int ms = -1) {
        pollfd p[2] = {{m_stop[0], POLLIN, 0}, {fd, POLLIN, 0}};
        while (poll(p, fd < 0 ? 1 : 2, ms) < 0) {
            if (errno != EINTR) return false;
        }
        return !p[0].revents;
    }
    bool ReadAll(int fd, uint8_t* to, size_t n) {
        for (ssize_t k = 0; n > 0; to += k, n -= static_cast<size_t>(k)) {
            if (!Wait(fd) || (k = recv(fd, to, n, 0)) <= 0) return false;
        }
        return true;
    }
    void Run() {
        while (Wait(m_listen)) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            uint8_t h[7], pdu[260];
            while (ReadAll(fd, h, 7)) {
                const size_t length = static_cast<size_t>(h[4] << 8 | h[5]);
                if (length < 6 || length > 254 || !ReadAll(fd, pdu, length - 1)) break;
                ++m_requests;
                const Answer a = m_script({static_cast<uint16_t>(h[0] << 8 | h[1]), pdu[0],
                                           static_cast<uint16_t>(pdu[1] << 8 | pdu[2]),
                                           static_cast<uint16_t>(pdu[3] << 8 | pdu[4])});
                if (a.delayMs > 0 && !Wait(-1, a.delayMs)) break;
                send(fd, a.frame.data(), a.frame.size(), MSG_NOSIGNAL);
            }
            close(fd);
        }
    }

    Script m_script;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
using PeerRequest = ScriptedPeer::Request;

// The answer frame to r: its transaction id, protocol 0, the given unit, then the PDU.
std::vector<uint8_t> Frame(const PeerRequest& r, const std::vector<uint8_t>& pdu,
                           uint8_t unit = 255) {
    const size_t n = pdu.size() + 1;
    std::vector<uint8_t> f;
    for (size_t b : {size_t{r.tid} >> 8, size_t{r.tid} & 0xFF, size_t{0}, size_t{0}, n >> 8,
                     n & 0xFF, size_t{unit}})
        f.push_back(static_cast<uint8_t>(b));
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}

// The value at wire address a of the scripted peer.
uint16_t PeerValue(int a) { return static_cast<uint16_t>(0x4000 + a); }

// The answer to a read of r with n registers.
std::vector<uint8_t> Registers(const PeerRequest& r, int n) {
    std::vector<uint8_t> pdu{3, static_cast<uint8_t>(2 * n)};
    for (int k = 0; k < n; ++k) {
        pdu.push_back(static_cast<uint8_t>(PeerValue(r.address + k) >> 8));
        pdu.push_back(static_cast<uint8_t>(PeerValue(r.address + k)));
    }
    return pdu;
}

struct Call {
    int fc, first, count;
    std::vector<uint16_t> values;
};

std::vector<Call> Calls(const qelsim::Simulator& sim) {
    std::vector<Call> out;
    for (const qelsim::Access& a : sim.Journal()) out.push_back({a.fc, a.first, a.count, a.values});
    return out;
}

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
             const uint32_t v = 70000;
             return c.WriteU32(22000, &v);
         },
         2,
         {{16, 22000, 2, {1, 4464}}},
         [](qelsim::Simulator& s) {
             EXPECT_EQ(s.Reg(22000), 1);
             EXPECT_EQ(s.Reg(22001), 4464);
         }},
        {"ReadU32 joins the high word first",
         nullptr,
         -1,
         [](ModbusClient& c) {
             value = 0;
             const uint16_t w[2] = {1, 4464};
             c.WriteRegisters(22000, 2, w);
             int rc = c.ReadU32(22000, &value);
             return value == 70000 ? rc : -100;
         },
         2,
         {{16, 22000, 2, {1, 4464}}, {3, 22000, 2, {}}},
         nullptr},
        {"a failed ReadU32 leaves the value", "mb-exc:reg=22000,code=2", -1,
         [](ModbusClient& c) {
             value = 12345;
             int rc = c.ReadU32(22000, &value);
             return value == 12345 ? rc : -100;
         },
         -1, std::vector<Call>(10, Call{3, 22000, 2, {}}), nullptr},
        {"one register is written with function 16",
         nullptr,
         -1,
         [](ModbusClient& c) {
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
        sim->ClearFaults();
        if (c.fault) {
            ASSERT_TRUE(sim->AddFault(c.fault));
        }
        client.m_retryCount = c.retries < 0 ? 10 : c.retries;
        sim->ClearJournal();
        EXPECT_EQ(c.op(client), c.result);
        const std::vector<Call> got = Calls(*sim);
        ASSERT_EQ(got.size(), c.calls.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].fc, c.calls[i].fc) << i;
            EXPECT_EQ(got[i].first, c.calls[i].first) << i;
            EXPECT_EQ(got[i].count, c.calls[i].count) << i;
            if (got[i].fc == 16) {
                EXPECT_EQ(got[i].values, c.calls[i].values) << i;
            }
        }
        if (c.check) c.check(*sim);
    }
    sim->ClearFaults();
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
    std::vector<uint16_t> ident(97);
    for (int n = 1; n <= 97; ++n) ident[n - 1] = sim->Reg(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim->AddFault("mb-delay:ms=1200,reg=1000-1030,count=1"));
        uint16_t live[31];
        EXPECT_EQ(client.ReadRegisters(1000, 31, live), -1);
        if (c.lateAnswerIn) {
            pollfd p{modbus_get_socket(client.m_context), POLLIN, 0};
            ASSERT_TRUE(
                qeltest::WaitUntil([&] { return poll(&p, 1, 0) == 1; }, std::chrono::seconds(10)));
        }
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
             const unsigned a = r.address + 1u;
             return Frame(r, {16, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a),
                              static_cast<uint8_t>(r.count >> 8), static_cast<uint8_t>(r.count)});
         },
         EMBBADDATA},
        {"an exception keeps its code", 1, false,
         [](const PeerRequest& r) {
             return Frame(r, {0x83, 6});
         },
         EMBXSBUSY},
    };
    const int32_t kLongerThanAnyRunMs = 3600 * 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer([&c](const PeerRequest& r) {
            return ScriptedPeer::Answer{0, c.answer(r)};
        });
        ModbusClient client;
        ASSERT_EQ(client.ConnectTcp(Loopback(peer.Port()), kLongerThanAnyRunMs, c.attempts), 0);
        uint16_t regs[31] = {};
        errno = 0;
        EXPECT_EQ(
            c.write ? client.WriteRegisters(1000, 31, regs) : client.ReadRegisters(1000, 31, regs),
            -1);
        EXPECT_EQ(errno, c.error) << modbus_strerror(errno);
        EXPECT_EQ(peer.Requests(), c.attempts);
        client.Close();
    }
}

// Request 1 answered after its time-out, request 2 in time: request 2 gets its own answer at its
// first attempt, with one attempt (as after a link loss) and with ten. The late answer is read
// while request 2 waits, and dropped by its transaction id.
TEST(ModbusClient, ALateAnswerNeverCostsTheNextRequest) {
    for (int attempts : {1, 10}) {
        SCOPED_TRACE(attempts);
        ScriptedPeer peer([](const PeerRequest& r) {
            return ScriptedPeer::Answer{r.address == 999 ? 600 : 0,
                                        Frame(r, Registers(r, r.count))};
        });
        ModbusClient client;
        ASSERT_EQ(client.ConnectTcp(Loopback(peer.Port()), 400, attempts), 0);
        uint16_t regs[31] = {};
        errno = 0;
        EXPECT_EQ(client.ReadRegisters(1000, 31, regs), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
        EXPECT_EQ(client.ReadRegisters(2000, 31, regs), 31) << modbus_strerror(errno);
        EXPECT_EQ(regs[0], PeerValue(1999));
        EXPECT_EQ(regs[30], PeerValue(2029));
        EXPECT_EQ(peer.Requests(), 2);
        client.Close();
    }
}

TEST(ModbusClient, TimeOutsInSecondsAndMicroseconds) {
    // The record's to, as its 32 bits; around 2^31 and 2^32 microseconds, and the largest.
    struct {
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
        const int32_t ms = static_cast<int32_t>(c.to);  // as the device link passes it
        uint32_t sec = 7, usec = 7;
        ModbusClient::SplitTimeout(ms, &sec, &usec);
        EXPECT_EQ(sec, c.sec);
        EXPECT_EQ(usec, c.usec);
        // Both library time-outs carry the same pair.
        ModbusClient client;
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

TEST(ModbusClient, SerialPortNames) {
    {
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
        const qeltest::ScopedEnv com4("QEL_SERIAL_COM4", sim->PtyName().c_str());
        ASSERT_EQ(client.ConnectRtu("COM4", 19200, 'E', 10), 0);
    }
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
