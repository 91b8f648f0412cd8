// Log-memory transfer over UDP: checksum, request bytes, the depth-one pipeline and the answers
// that must be skipped, against a small responder on the loopback network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/device_link.h"
#include "device/udp_transfer.h"
#include "support/ref_crc.h"
#include "support/test_support.h"

namespace {

using qeltest::RefCrc16;

std::vector<uint8_t> MakeMemory(int kb) {
    std::vector<uint8_t> m(static_cast<size_t>(kb) * 1024);
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>((i * 7 + i / 1024) & 0xFF);
    return m;
}

std::vector<uint8_t> MakeAnswer(const std::vector<uint8_t>& mem, uint32_t sector) {
    std::vector<uint8_t> a(1031, 0xFF);
    a[0] = 0x03;
    for (int i = 0; i < 4; ++i) a[1 + i] = static_cast<uint8_t>(sector >> (8 * i));
    const size_t from = static_cast<size_t>(sector) * 512;
    for (size_t i = 0; i < 1024 && from + i < mem.size(); ++i) a[5 + i] = mem[from + i];
    const uint16_t crc = RefCrc16(a.data(), 1029);
    a[1029] = crc & 0xFF;
    a[1030] = crc >> 8;
    return a;
}

int BoundUdp(const char* ip) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Which socket an answer leaves from.
enum class From { Device, OtherPort, OtherIp };

struct Reply {
    std::vector<uint8_t> bytes;
    From from = From::Device;
};

// Answers every request through a handler (request number from 0, requested block).
class Responder {
  public:
    using Handler = std::function<std::vector<Reply>(int, int32_t)>;

    explicit Responder(Handler h) : m_handler(std::move(h)) {
        m_device = BoundUdp("127.0.0.1");
        m_otherPort = BoundUdp("127.0.0.1");
        m_otherIp = BoundUdp("127.0.0.2");  // the whole 127/8 range is local on Linux
        m_thread = std::thread([this] { Run(); });
    }
    ~Responder() {
        m_stop = true;
        m_thread.join();
        for (int fd : {m_device, m_otherPort, m_otherIp})
            if (fd >= 0) close(fd);
    }
    uint16_t port() const { return PortOf(m_device); }
    bool otherIpAvailable() const { return m_otherIp >= 0; }
    std::vector<std::vector<uint8_t>> requests() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_requests;
    }

  private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_device, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[64];
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const ssize_t n =
                recvfrom(m_device, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
            if (n <= 0) continue;
            int index;
            {
                std::lock_guard<std::mutex> l(m_mutex);
                m_requests.emplace_back(buf, buf + n);
                index = static_cast<int>(m_requests.size()) - 1;
            }
            if (n != 7) continue;
            const uint32_t sector =
                buf[1] | (buf[2] << 8) | (buf[3] << 16) | (static_cast<uint32_t>(buf[4]) << 24);
            for (const Reply& r : m_handler(index, static_cast<int32_t>(sector / 2))) {
                const int fd = r.from == From::Device      ? m_device
                               : r.from == From::OtherPort ? m_otherPort
                                                           : m_otherIp;
                if (fd < 0) continue;
                sendto(fd, r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                       len);
            }
        }
    }

    Handler m_handler;
    int m_device = -1, m_otherPort = -1, m_otherIp = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_requests;
    std::thread m_thread;
};

// A wait that is meant to run out (nothing can arrive), and one for an answer that will come:
// the latter ends as soon as the answer is there, so it can be long enough for a loaded machine.
const uint32_t kTimeoutMs = 150;
const uint32_t kAnswerWaitMs = 2000;

void PointAt(DeviceLink& link, uint16_t port) {
    link.m_udpLocal.AnyAddress();
    link.m_udpLocal.Service(0);
    link.m_udpDevice.Hostname(wxS("127.0.0.1"));
    link.m_udpDevice.Service(port);
}

struct TransferResult {
    std::vector<uint8_t> memory;
    uint32_t total = 0, good = 0, bad = 0;
    bool complete = false;
};

// The read-out's passes over the memory, bounded. Each call waits waitMs for the answer to the
// request before it, except the first, which has none to wait for.
TransferResult Transfer(DeviceLink& link, int kb, uint32_t waitMs, int maxPasses = 30) {
    TransferResult r;
    r.memory.assign(static_cast<size_t>(kb) * 1024, 0x11);
    std::vector<bool> have(kb, false);
    int received = 0;
    uint8_t buf[2048];
    for (int pass = 0; pass < maxPasses && received < kb; ++pass) {
        for (int i = 0; i < kb; ++i) {
            if (have[i]) continue;
            ++r.total;
            int32_t b = i;
            EXPECT_EQ(0, link.ReceiveDataBlock(b, buf, sizeof buf, r.total == 1 ? 0 : waitMs));
            if (b < 0) {
                ++r.bad;
            } else if (b < kb && !have[b]) {
                have[b] = true;
                std::memcpy(&r.memory[static_cast<size_t>(b) * 1024], buf + 5, 1024);
                ++received;
                ++r.good;
            }
        }
    }
    r.complete = received == kb;
    return r;
}

}  // namespace

TEST(UdpTransfer, CrcVectors) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(0x31C3, CalcCrc16(check, 9));
    EXPECT_EQ(0, CalcCrc16(check, 0));
    EXPECT_EQ(0, CalcCrc16(check, -1));
    EXPECT_EQ(0, CalcCrc16(nullptr, 5));
    std::vector<uint8_t> m = MakeMemory(2);
    for (size_t n : {1u, 2u, 1029u, 2048u})
        EXPECT_EQ(RefCrc16(m.data(), n), CalcCrc16(m.data(), n));
}

TEST(UdpTransfer, RequestBytes) {
    struct Case {
        int32_t block;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {5, {0x02, 0x0A, 0x00, 0x00, 0x00, 0x28, 0x2C}},
        {0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x83, 0x44}},
    };
    for (const Case& c : cases) {
        uint8_t out[7];
        BuildBlockRequest(c.block, out);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(out, out + 7)) << c.block;
    }
}

TEST(UdpTransfer, AnswerParsing) {
    const std::vector<uint8_t> mem = MakeMemory(8);
    int32_t b = 99;
    std::vector<uint8_t> a = MakeAnswer(mem, 7);
    ASSERT_TRUE(ParseBlockAnswer(a.data(), a.size(), &b));
    EXPECT_EQ(3, b);  // sector 7 is block 3
    std::vector<uint8_t> longer = a;
    longer.push_back(0);
    EXPECT_FALSE(ParseBlockAnswer(longer.data(), longer.size(), &b));
    EXPECT_FALSE(ParseBlockAnswer(a.data(), 1030, &b));
    a[0] = 0x02;
    EXPECT_FALSE(ParseBlockAnswer(a.data(), a.size(), &b));
    a = MakeAnswer(mem, 2);
    a[1030] ^= 1;
    EXPECT_FALSE(ParseBlockAnswer(a.data(), a.size(), &b));
}

TEST(UdpTransfer, PipelineOfDepthOne) {
    const std::vector<uint8_t> mem = MakeMemory(4);
    Responder dev([&](int, int32_t block) {
        return std::vector<Reply>{{MakeAnswer(mem, static_cast<uint32_t>(block) * 2)}};
    });
    DeviceLink link;
    PointAt(link, dev.port());
    ASSERT_EQ(0, link.OpenUdpSocket());

    uint8_t small[2047];
    int32_t b = 2;
    EXPECT_EQ(1, link.ReceiveDataBlock(b, small, sizeof small, kTimeoutMs));
    EXPECT_EQ(2, b);

    uint8_t buf[2048];
    b = 2;
    EXPECT_EQ(0, link.ReceiveDataBlock(b, buf, sizeof buf, kTimeoutMs));
    EXPECT_EQ(-1, b);  // the first call collects nothing
    b = 1;
    EXPECT_EQ(0, link.ReceiveDataBlock(b, buf, sizeof buf, kAnswerWaitMs));
    EXPECT_EQ(2, b);  // the answer to the previous request
    EXPECT_EQ(0, std::memcmp(buf + 5, &mem[2048], 1024));
    b = 3;
    EXPECT_EQ(0, link.ReceiveDataBlock(b, buf, sizeof buf, kAnswerWaitMs));
    EXPECT_EQ(1, b);
    ASSERT_TRUE(qeltest::WaitUntil([&] { return dev.requests().size() == 3; }));
    const auto req = dev.requests();
    // The short buffer sent nothing: three requests, for blocks 2, 1 and 3.
    ASSERT_EQ(3u, req.size());
    uint8_t expect[7];
    BuildBlockRequest(2, expect);
    EXPECT_EQ(std::vector<uint8_t>(expect, expect + 7), req[0]);
    BuildBlockRequest(3, expect);
    EXPECT_EQ(std::vector<uint8_t>(expect, expect + 7), req[2]);
    link.CloseUdpSocket();
    EXPECT_EQ(nullptr, link.m_udpSocket);
}

// Each fault hits the first answer of every block (the requests of the first pass); later
// passes are clean, so the transfer must end with the whole memory and nothing else.
TEST(UdpTransfer, AnswersThatMustBeSkippedOrTaken) {
    const int kb = 6;
    const std::vector<uint8_t> mem = MakeMemory(kb);
    auto good = [&](int32_t block) { return MakeAnswer(mem, static_cast<uint32_t>(block) * 2); };
    struct Case {
        const char* name;
        std::function<std::vector<Reply>(int32_t)> faulty;  // answer to a first request
        bool needsOtherIp;
        bool clean;                   // the fault costs nothing: no block is asked for again
        bool mayCostNothing = false;  // an unasked block that is still missing is welcome
    };
    const Case cases[] = {
        {"drop", [](int32_t) { return std::vector<Reply>{}; }, false, false},
        {"duplicate",
         [&](int32_t b) {
             return std::vector<Reply>{{good(b)}, {good(b)}};
         },
         false, false},
        {"another block", [&](int32_t b) { return std::vector<Reply>{{good((b + 1) % kb)}}; },
         false, false, true},
        {"bad crc",
         [&](int32_t b) {
             auto a = good(b);
             a[1029] ^= 0x5A;
             return std::vector<Reply>{{a}};
         },
         false, false},
        {"wrong type",
         [&](int32_t b) {
             auto a = good(b);
             a[0] = 0x04;
             a[1029] = a[1030] = 0;  // a checksum right for the changed bytes
             const uint16_t c = RefCrc16(a.data(), 1029);
             a[1029] = c & 0xFF;
             a[1030] = c >> 8;
             return std::vector<Reply>{{a}};
         },
         false, false},
        {"another sender",
         [&](int32_t b) {
             return std::vector<Reply>{{good(b), From::OtherIp}};
         },
         true, false},
        {"another port",
         [&](int32_t b) {
             return std::vector<Reply>{{good(b), From::OtherPort}};
         },
         false, true},
        {"truncated",
         [&](int32_t b) {
             std::vector<Reply> out;
             auto a = good(b);
             for (size_t len : {0u, 5u, 1029u, 1030u})
                 out.push_back({{a.begin(), a.begin() + len}});
             auto longer = a;
             longer.push_back(0);  // one byte too many is not an answer either
             out.push_back({longer});
             return out;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> seen(kb, false);
        std::mutex m;
        Responder dev([&](int, int32_t block) {
            std::lock_guard<std::mutex> l(m);
            if (block >= 0 && block < kb && !seen[block]) {
                seen[block] = true;
                return c.faulty(block);
            }
            return std::vector<Reply>{{good(block)}};
        });
        if (c.needsOtherIp && !dev.otherIpAvailable()) {
            ADD_FAILURE() << "127.0.0.2 cannot be bound here";
            continue;
        }
        DeviceLink link;
        PointAt(link, dev.port());
        ASSERT_EQ(0, link.OpenUdpSocket());
        // A fault that costs something costs a wait that runs out: short. Where nothing should
        // be lost, a late answer must not pass for a lost one: long (and few passes, so that a
        // device whose answers are all refused does not wait for long).
        const TransferResult r =
            c.clean ? Transfer(link, kb, kAnswerWaitMs, 4) : Transfer(link, kb, kTimeoutMs);
        link.CloseUdpSocket();
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(mem, r.memory);
        EXPECT_EQ(static_cast<uint32_t>(kb), r.good);
        EXPECT_GE(r.total, r.good + r.bad);  // a block already held counts as neither
        if (c.clean) {
            // At least the first call, which has nothing to collect, and the last block's
            // request of the second pass; at most a few late answers more, far fewer than one
            // lost answer per block.
            EXPECT_GE(r.bad, 1u);
            EXPECT_GE(r.total, static_cast<uint32_t>(kb + 1));
            EXPECT_LT(r.total, static_cast<uint32_t>(2 * kb));
        } else if (!c.mayCostNothing) {
            EXPECT_GT(r.total, static_cast<uint32_t>(kb + 1));
        }
    }
}

// A silent device: every call ends with -1, the request is sent all the same.
TEST(UdpTransfer, SilentDevice) {
    Responder dev([](int, int32_t) { return std::vector<Reply>{}; });
    DeviceLink link;
    PointAt(link, dev.port());
    ASSERT_EQ(0, link.OpenUdpSocket());
    uint8_t buf[2048];
    for (int32_t i = 0; i < 3; ++i) {
        int32_t b = i;
        EXPECT_EQ(0, link.ReceiveDataBlock(b, buf, sizeof buf, 50));
        EXPECT_EQ(-1, b);
    }
    EXPECT_TRUE(qeltest::WaitUntil([&] { return dev.requests().size() == 3; }));
    link.CloseUdpSocket();
}

// A request the system refuses is a lost one like any other: the call goes on as after a lost
// answer and keeps the reason for the status line (the read-out checks the address before).
TEST(UdpTransfer, ARequestTheSystemRefusesCountsAsLost) {
    const struct Case {
        const char* ip;
        uint16_t port;
        int err;
    } cases[] = {{"127.0.0.1", 0, EINVAL}, {"0.0.0.0", 0, EINVAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + ":" + std::to_string(c.port));
        DeviceLink link;
        link.m_udpLocal.AnyAddress();
        link.m_udpLocal.Service(0);
        link.m_udpDevice.Hostname(wxString::FromUTF8(c.ip));
        link.m_udpDevice.Service(c.port);
        ASSERT_EQ(0, link.OpenUdpSocket());
        uint8_t buf[2048];
        int32_t b = 4;
        EXPECT_EQ(0, link.ReceiveDataBlock(b, buf, sizeof buf, 20));
        EXPECT_EQ(-1, b);
        EXPECT_EQ(c.err, link.m_udpSocket->SendError());
        EXPECT_EQ(SendFailure::NetworkState, ClassifySendError(c.err));
        link.CloseUdpSocket();
    }
}

// Every failed send counts as a lost request; the network's state (a prohibit or blackhole
// route, a refused address included) with a text for the status line, a passing shortage
// without.
TEST(UdpTransfer, SendErrorsOfTheNetworkCountAsLost) {
    const struct Case {
        int err;
        SendFailure kind;
        const char* text;  // start of the status text, "" for none
    } cases[] = {
        {EINVAL, SendFailure::NetworkState, "Маршрут к прибору закрыт: "},
        {EACCES, SendFailure::NetworkState, "Маршрут к прибору закрыт: "},
        {EDESTADDRREQ, SendFailure::NetworkState, "Запрос прибору не отправлен: "},
        {EAFNOSUPPORT, SendFailure::NetworkState, "Запрос прибору не отправлен: "},
        {EADDRNOTAVAIL, SendFailure::NetworkState, "Запрос прибору не отправлен: "},
        {ENETUNREACH, SendFailure::NetworkState, "Сеть недоступна: "},
        {ENETDOWN, SendFailure::NetworkState, "Сеть недоступна: "},
        {EHOSTUNREACH, SendFailure::NetworkState, "Прибор недоступен: "},
        {EHOSTDOWN, SendFailure::NetworkState, "Прибор недоступен: "},
        {EPERM, SendFailure::NetworkState, "Отправка запрещена межсетевым экраном: "},
        {ECONNREFUSED, SendFailure::NetworkState, "Прибор отвергает запросы: "},
        {0, SendFailure::Lost, ""},
        {EAGAIN, SendFailure::Lost, ""},
        {EWOULDBLOCK, SendFailure::Lost, ""},
        {EINTR, SendFailure::Lost, ""},
        {ENOBUFS, SendFailure::Lost, ""},
        {ENOMEM, SendFailure::Lost, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(c.kind, ClassifySendError(c.err));
        const wxString text = NetworkStateText(c.err);
        const wxString start = wxString::FromUTF8(c.text);
        if (start.empty()) {
            EXPECT_TRUE(text.empty()) << text;
        } else {
            EXPECT_TRUE(text.StartsWith(start)) << text;
            EXPECT_GT(text.length(), start.length()) << "the system's reason follows";
        }
    }
}
