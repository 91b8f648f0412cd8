// The device's TFTP client, on POSIX datagram sockets.
#include "sim/tftp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace qelsim {

namespace {

// Closes the descriptor on whichever return path TftpFetch takes.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) close(fd);
    }
};

// Two big-endian words: Packet(4, 258) gives the bytes 0, 4, 1, 2. That is a complete ACK, and
// also the head of an ERROR packet, to which the callers append a zero-terminated text.
std::vector<uint8_t> Packet(uint16_t op, uint16_t num) {
    return {uint8_t(op >> 8), uint8_t(op), uint8_t(num >> 8), uint8_t(num)};
}

}  // namespace

// Standard reflected CRC-32, computed bit by bit without a table. Empty input gives 0.
uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TftpFetchResult TftpFetch(const TftpFetchPlan& plan, const std::atomic<bool>& stop) {
    TftpFetchResult r;
    Socket s;
    s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(plan.serverPort));
    // The local port stays 0, so the system picks a free one, which serves as this side's transfer
    // ID.
    if (s.fd < 0 || inet_pton(AF_INET, plan.localHost.c_str(), &local.sin_addr) != 1 ||
        bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        inet_pton(AF_INET, plan.serverIp.c_str(), &server.sin_addr) != 1) {
        r.error = "socket";
        return r;
    }

    // The request: opcode, name, 0, mode, 0.
    std::vector<uint8_t> last = {0, uint8_t(plan.wrq ? 2 : 1)};
    last.insert(last.end(), plan.name.begin(), plan.name.end());
    last.push_back(0);
    last.insert(last.end(), plan.mode.begin(), plan.mode.end());
    last.push_back(0);
    sockaddr_in peer = server;  // where `last` goes
    // Repeats the latest packet, which is the request at first and an ACK later. The result of
    // sendto is ignored because the silence timer below covers a lost packet.
    auto sendLast = [&] {
        sendto(s.fd, last.data(), last.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
               sizeof peer);
    };
    sendLast();

    // A TFTP server answers from a new port, so the peer's port is unknown until the first DATA
    // packet fixes it.
    bool locked = false;
    uint16_t tid = 0;
    // Wraps from 65535 to 0 together with the 16-bit block number, so long files carry on past
    // that point.
    uint16_t expect = 1;
    bool staleDone = false, dropDone = false;
    int silentRounds = 0;
    using Clock = std::chrono::steady_clock;
    auto quietSince = Clock::now();
    for (;;) {
        if (stop) {
            r.error = "stopped";
            return r;
        }
        pollfd pfd{s.fd, POLLIN, 0};
        // The short timeout bounds how long a set `stop` goes unnoticed, whatever silenceMs is.
        int pr = poll(&pfd, 1, 100);
        if (pr <= 0) {
            if (Clock::now() - quietSince < std::chrono::milliseconds(plan.silenceMs)) continue;
            // With silenceMs 1000 and resends 2, the packet goes out at about 0, 1 and 2 s, and
            // the fetch fails at about 3 s.
            if (silentRounds >= plan.resends) {
                r.error = "timeout";
                return r;
            }
            ++silentRounds;
            quietSince = Clock::now();
            sendLast();
            continue;
        }
        uint8_t buf[1024];
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        ssize_t n = recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n < 0) continue;
        const bool isError = n >= 2 && buf[0] == 0 && buf[1] == 5;
        // Until the port is locked only the address is compared. Both ports are in network byte
        // order, so they need no conversion.
        const bool foreign =
            from.sin_addr.s_addr != server.sin_addr.s_addr || (locked && from.sin_port != tid);
        if (foreign) {
            // Not this transfer: RFC 1350 answers another transfer ID with ERROR 5.
            if (!isError) {
                std::vector<uint8_t> e = Packet(5, 5);
                const char* text = "Unknown transfer ID";
                e.insert(e.end(), text, text + std::strlen(text) + 1);
                sendto(s.fd, e.data(), e.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       sizeof from);
                ++r.foreignRejected;
            }
            continue;
        }
        // Too short for a header; skipped without restarting the silence timer.
        if (n < 4) continue;
        const uint16_t op = uint16_t((buf[0] << 8) | buf[1]);
        const uint16_t num = uint16_t((buf[2] << 8) | buf[3]);
        if (op == 5) {
            // The length limit keeps the text inside the received bytes when the terminator is
            // missing.
            r.error = "ERROR " + std::to_string(num) + ": " +
                      std::string(reinterpret_cast<char*>(buf + 4),
                                  strnlen(reinterpret_cast<char*>(buf + 4), size_t(n - 4)));
            return r;
        }
        if (op != 3) continue;
        if (!locked) {
            locked = true;
            tid = from.sin_port;
            peer = from;
        }
        // A repeated block also counts as a sign of life and restores the full number of resends.
        silentRounds = 0;
        quietSince = Clock::now();
        if (num == expect) {
            if (plan.errorAfter == num) {
                std::vector<uint8_t> e = Packet(5, 0);
                const char* text = "Fetch aborted";
                e.insert(e.end(), text, text + std::strlen(text) + 1);
                sendto(s.fd, e.data(), e.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                       sizeof peer);
                r.error = "aborted after block " + std::to_string(num);
                return r;
            }
            if (plan.staleAckAt == num && !staleDone) {
                // Acknowledge the previous block once: the server must send this one again.
                staleDone = true;
                // The block is neither stored nor counted and `expect` stays put, so its next copy
                // is taken as new. For block 1 this acknowledges block 0.
                last = Packet(4, uint16_t(num - 1));
                sendLast();
                continue;
            }
            const size_t len = size_t(n - 4);
            // Checked before storing, so r.data never exceeds maxBytes; a file of exactly that
            // size passes.
            if (r.data.size() + len > plan.maxBytes) {
                r.error = "file too large";
                return r;
            }
            r.data.insert(r.data.end(), buf + 4, buf + n);
            ++r.blocks;
            // Set even when the ACK is held back, since the silence branch sends whatever `last`
            // contains.
            last = Packet(4, num);
            if (plan.dropAckAt == num && !dropDone) {
                dropDone = true;  // lost on the way: goes out again after the silence
            } else {
                sendLast();
            }
            // A block under 512 bytes ends the file, so 1024 bytes take three blocks, the third
            // one empty.
            if (len < 512) {
                r.ok = true;
                if (plan.dropAckAt == num) {
                    // The lost final ACK goes out again after the silence.
                    pollfd p2{s.fd, POLLIN, 0};
                    // The loop is about to end, so its silence branch cannot do the resend. A
                    // repeated block from the server cuts this wait short.
                    poll(&p2, 1, plan.silenceMs);
                    sendLast();
                }
                return r;
            }
            ++expect;
        } else if (num == uint16_t(expect - 1)) {
            sendLast();  // a repeated block: ACK it again
        }
    }
}

}  // namespace qelsim
