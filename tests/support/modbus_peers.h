// Modbus/TCP peers of a test's own on 127.0.0.1, and one table of them that every Modbus/TCP
// client of ours is run against: gateways and devices the library served, each answer
// scripted byte by byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <modbus.h>

namespace qeltest {

// One connection at a time; each request answered, in the order they come, as its script
// says: after a pause, the frame, at a pause before each byte if asked, then the connection
// closed if asked.
class ScriptedPeer {
  public:
    struct Request {
        int n;  // 1 for the first request the peer got
        uint16_t tid;
        uint8_t fc;
        uint16_t address, count;
    };
    struct Answer {
        int delayMs;
        std::vector<uint8_t> frame;
        int byteGapMs = 0;
        bool close = false;
        size_t pauseAt = 0;  // a pause of pauseMs before this byte
        int pauseMs = 0;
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
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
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
    bool Send(int fd, const Answer& a) {
        if (a.delayMs > 0 && !Wait(-1, a.delayMs)) return false;
        if (a.byteGapMs <= 0) {
            const size_t at = a.pauseMs > 0 ? a.pauseAt : a.frame.size();
            return send(fd, a.frame.data(), at, MSG_NOSIGNAL) >= 0 &&
                   (at == a.frame.size() ||
                    (Wait(-1, a.pauseMs) &&
                     send(fd, a.frame.data() + at, a.frame.size() - at, MSG_NOSIGNAL) >= 0));
        }
        for (size_t k = 0; k < a.frame.size(); ++k) {
            if ((k > 0 && !Wait(-1, a.byteGapMs)) || send(fd, &a.frame[k], 1, MSG_NOSIGNAL) != 1)
                return false;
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
                const Answer a = m_script({++m_requests, static_cast<uint16_t>(h[0] << 8 | h[1]),
                                           pdu[0], static_cast<uint16_t>(pdu[1] << 8 | pdu[2]),
                                           static_cast<uint16_t>(pdu[3] << 8 | pdu[4])});
                if (!Send(fd, a) || a.close) break;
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
using PeerAnswer = ScriptedPeer::Answer;

// The answer frame to r: its transaction id, protocol 0, the given unit, then the PDU.
inline std::vector<uint8_t> Frame(const PeerRequest& r, const std::vector<uint8_t>& pdu,
                                  uint8_t unit = 255) {
    const size_t n = pdu.size() + 1;
    std::vector<uint8_t> f;
    for (size_t b : {size_t{r.tid} >> 8, size_t{r.tid} & 0xFF, size_t{0}, size_t{0}, n >> 8,
                     n & 0xFF, size_t{unit}})
        f.push_back(static_cast<uint8_t>(b));
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}

// The peer's register at wire address a: two letters, the first in the low byte. The last
// register of every answer is 0 instead, so that the answer reads as a text too.
inline uint16_t PeerWord(int a) {
    return static_cast<uint16_t>(('a' + a % 26) << 8 | ('A' + a % 26));
}
inline std::string PeerText(int address, int count) {
    std::string s;
    for (int k = 0; k + 1 < count; ++k) {
        s += static_cast<char>(PeerWord(address + k) & 0xFF);
        s += static_cast<char>(PeerWord(address + k) >> 8);
    }
    return s;
}

// The PDU of an answer to a read of r with n registers.
inline std::vector<uint8_t> Registers(const PeerRequest& r, int n) {
    std::vector<uint8_t> pdu{3, static_cast<uint8_t>(2 * n)};
    for (int k = 0; k < n; ++k) {
        const uint16_t w = k + 1 == r.count ? 0 : PeerWord(r.address + k);
        pdu.push_back(static_cast<uint8_t>(w >> 8));
        pdu.push_back(static_cast<uint8_t>(w));
    }
    return pdu;
}

inline PeerAnswer InTime(const PeerRequest& r) { return {0, Frame(r, Registers(r, r.count))}; }

// A client under test: connects with a time-out and a number of attempts, reads registers.
class PeerClient {
  public:
    virtual ~PeerClient() = default;
    virtual bool Connect(uint16_t port, int32_t timeoutMs, int attempts) = 0;
    // Registers first.. (1-based) as a text up to their first NUL; -1 with errno on failure.
    virtual int Read(int first, int count, std::string* text) = 0;
};

const int kAsTheDevice = -1;

struct PeerCall {
    int first, count;
    int error;  // 0: the call gets its own answer
    // What a client gets that asks again after a time-out, given an attempt more for it.
    int errorIfTimeOutsRetried = kAsTheDevice;
};

struct PeerRow {
    const char* name;
    int32_t timeoutMs;
    int attempts;  // for each call
    ScriptedPeer::Script script;
    std::vector<PeerCall> calls;
    int requests;  // that the peer gets from the device client; each call retried gets one more
};

// Each row first says what the clients did on the library's own exchange (modbus_read_registers;
// the device client with protocol error recovery, the updater's without); the outcome asserted
// is the same or better.
inline std::vector<PeerRow> PeerRows() {
    const auto edit = [](auto change) {
        return [change](const PeerRequest& r) {
            PeerAnswer a = InTime(r);
            change(r, a.frame);
            return a;
        };
    };
    const auto late = [](const PeerRequest& r) {
        PeerAnswer a = InTime(r);
        if (r.n == 1) a.delayMs = 600;
        return a;
    };
    const std::vector<PeerCall> twoReads = {{1000, 31, 0}, {2000, 31, 0}};
    const std::vector<PeerCall> timedOutThenRead = {{1000, 31, ETIMEDOUT, 0}, twoReads[1]};
    return {
        // Both read: the library refused 0 and kept its own 0.5 s.
        {"time-out 0", 0, 1, InTime, {{1, 97, 0}}, 1},
        // Both read: the first byte within the response time-out, each later one within the
        // byte time-out.
        {"one byte every 5 ms at 1 s",
         1000,
         1,
         [](const PeerRequest& r) {
             PeerAnswer a = InTime(r);
             a.byteGapMs = 5;
             return a;
         },
         {{1, 97, 0}},
         1},
        // Both read both: the library framed an answer by its function and byte count.
        {"MBAP length one too many", 1000, 1,
         edit([](const PeerRequest&, std::vector<uint8_t>& f) { ++f[5]; }), twoReads, 2},
        {"MBAP length one too few", 1000, 1,
         edit([](const PeerRequest&, std::vector<uint8_t>& f) { --f[5]; }), twoReads, 2},
        // Both read both: the library refused only a protocol id with both bytes set.
        {"protocol id 0x0001, then 0x0100", 1000, 1,
         edit([](const PeerRequest& r, std::vector<uint8_t>& f) { f[r.n % 2 ? 3 : 2] = 1; }),
         twoReads, 2},
        // Device: the first timed out (its byte time-out), the second read. Updater: its second
        // attempt read, and so did the next call.
        {"an answer cut short, then the next in time", 300, 1,
         [](const PeerRequest& r) {
             PeerAnswer a = InTime(r);
             if (r.n == 1) a.frame.resize(9);
             return a;
         },
         timedOutThenRead, 2},
        // Both EMBBADDATA after ten attempts, the device's each with a pause of a time-out and
        // a flush.
        {"one register short",
         300,
         10,
         [](const PeerRequest& r) {
             return PeerAnswer{0, Frame(r, Registers(r, r.count - 1))};
         },
         {{1000, 31, EMBBADDATA}},
         10},
        // Device: the first timed out; the second read the late answer, paused a time-out,
        // flushed its own and read at its second attempt. Updater: each attempt from the
        // second on read the answer before its own (EMBBADDATA) until its budget was spent.
        {"late, ten attempts", 400, 10, late, timedOutThenRead, 2},
        // Device: the first timed out, the second failed with EMBBADDATA. Updater: as above.
        {"late, one attempt", 400, 1, late, timedOutThenRead, 2},
        // Device: the first timed out, the second read at its second attempt.
        {"an answer stalled past its time-out, finished in the next one's",
         600,
         3,
         [](const PeerRequest& r) {
             PeerAnswer a = InTime(r);
             if (r.n == 1) {
                 a.pauseAt = 5;
                 a.pauseMs = 900;
             }
             return a;
         },
         {{1000, 31, ETIMEDOUT, 0}, {2000, 31, 0}},
         3},
        // Device: read at its third attempt, after a pause: the library refused the answer as
        // too long and left its rest in the socket.
        {"a byte count past what a frame holds",
         600,
         2,
         edit([](const PeerRequest& r, std::vector<uint8_t>& f) { f[8] = r.n == 1 ? 255 : f[8]; }),
         {{1000, 31, 0}},
         2},
        // Device: read both, the second after a pause and a flush.
        {"two bytes past each answer", 600, 2,
         edit([](const PeerRequest&, std::vector<uint8_t>& f) {
             f[5] = static_cast<uint8_t>(f[5] + 2);
             f.insert(f.end(), {0, 0});
         }),
         twoReads, 2},
        // Device: the first timed out; the second read the late answer byte by byte, paused,
        // flushed and read its own at its second attempt.
        {"a late answer that comes byte by byte",
         400,
         2,
         [](const PeerRequest& r) {
             PeerAnswer a = InTime(r);
             a.byteGapMs = 60;
             if (r.n == 1) a.delayMs = 600;
             return a;
         },
         {{1000, 2, ETIMEDOUT, 0}, {2000, 2, 0}},
         2},
        // Device: failed each, after a pause and a flush: the frame before was no answer to it.
        {"a frame of another transaction before each answer", 600, 1,
         [](const PeerRequest& r) {
             PeerAnswer a = InTime(r);
             PeerRequest other = r;
             other.tid = static_cast<uint16_t>(r.tid + 0x7777);
             std::vector<uint8_t> frame = Frame(other, Registers(r, 1));
             a.frame.insert(a.frame.begin(), frame.begin(), frame.end());
             return a;
         },
         twoReads, 2},
        // Device: failed after a pause and a flush. Its answers are to no request: the wait
        // for this one's own ends at its time-out, no later.
        {"a gateway that answers with transaction id 0",
         600,
         1,
         edit([](const PeerRequest&, std::vector<uint8_t>& f) { f[0] = f[1] = 0; }),
         {{1000, 31, ETIMEDOUT}},
         1},
        // Both ECONNRESET at the first attempt, then at the last a request sent after the
        // close: EPIPE.
        {"the peer closes in the middle of an answer",
         1000,
         10,
         [](const PeerRequest& r) {
             PeerAnswer a = InTime(r);
             a.frame.resize(20);
             a.close = true;
             return a;
         },
         {{1000, 31, ECONNRESET}},
         1},
    };
}

// A call's outcome in words: its own answer, another, or the failure.
inline std::string Outcome(int rc, int error, bool own) {
    if (rc == -1) return std::string("failed: ") + modbus_strerror(error);
    return own ? "its own answer" : "another answer";
}

// Runs every row against a fresh client and a fresh peer. A client that asks again after a
// time-out gets, for its budget, the row's attempts for each call.
inline void RunPeerRows(const std::function<std::unique_ptr<PeerClient>()>& make,
                        bool timeOutsRetried) {
    for (const PeerRow& row : PeerRows()) {
        SCOPED_TRACE(row.name);
        ScriptedPeer peer(row.script);
        const std::unique_ptr<PeerClient> client = make();
        const int calls = static_cast<int>(row.calls.size());
        int requests = row.requests;
        ASSERT_TRUE(client->Connect(peer.Port(), row.timeoutMs,
                                    timeOutsRetried ? row.attempts * calls : row.attempts));
        for (const PeerCall& call : row.calls) {
            SCOPED_TRACE(call.first);
            const int want = timeOutsRetried && call.errorIfTimeOutsRetried != kAsTheDevice
                                 ? call.errorIfTimeOutsRetried
                                 : call.error;
            std::string text;
            errno = 0;
            const int rc = client->Read(call.first, call.count, &text);
            const int error = rc == -1 ? errno : 0;
            const std::string own = PeerText(call.first - 1, call.count);
            const std::string got = Outcome(rc, error, rc == call.count && text == own);
            EXPECT_EQ(got, Outcome(want == 0 ? call.count : -1, want, true));
            if (timeOutsRetried && call.errorIfTimeOutsRetried != kAsTheDevice) ++requests;
        }
        EXPECT_EQ(peer.Requests(), requests);
    }
}

}  // namespace qeltest
