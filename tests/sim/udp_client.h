// A raw UDP client for the simulator's log-memory port, and a decoder of the log records
// written from the record layout (no application code).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ref_crc.h"

namespace simtest {

using qeltest::RefCrc16;

// Builds sector requests, exchanges them with the simulator over loopback UDP, and takes the
// answers apart. A request goes out through the client, the answer comes back as a datagram with
// its sender, and the check of its length, type and CRC should pass before its sector number is
// read. The framing is little-endian with the CRC's low byte first, while the log records are
// big-endian throughout, so the two need separate decoding.
inline std::vector<uint8_t> Request(uint32_t sector) {
    // Sector 0x00012345 becomes 02 45 23 01 00; the CRC covers these five bytes and makes the
    // request seven long.
    std::vector<uint8_t> r = {0x02, uint8_t(sector), uint8_t(sector >> 8), uint8_t(sector >> 16),
                              uint8_t(sector >> 24)};
    uint16_t c = RefCrc16(r.data(), 5);
    r.push_back(uint8_t(c & 0xFF));
    r.push_back(uint8_t(c >> 8));
    return r;
}

struct Datagram {
    std::vector<uint8_t> bytes;
    std::string fromIp;
    uint16_t fromPort = 0;
};

class UdpClient {
  public:
    explicit UdpClient(uint16_t port, const char* bindIp = "127.0.0.1") : m_port(port) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, bindIp, &a.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~UdpClient() { close(m_fd); }
    // The object owns the socket; a copy would close the same descriptor twice.
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    void send(const std::vector<uint8_t>& d) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram within timeoutMs, or false.
    bool receive(Datagram* out, int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        // Zero is a timeout and a negative value an error; both count as no datagram, and out
        // stays untouched.
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        std::vector<uint8_t> buf(4096);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n =
            recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return false;
        buf.resize(size_t(n));
        out->bytes = buf;
        char ip[32];
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        out->fromIp = ip;
        out->fromPort = ntohs(from.sin_port);
        return true;
    }
    // Requests a sector and waits for one answer.
    bool ask(uint32_t sector, Datagram* out, int timeoutMs = 2000) {
        // The next datagram is taken whatever its sector, so a late answer still queued would be
        // returned first; drain() clears those.
        send(Request(sector));
        return receive(out, timeoutMs);
    }
    // Drains what is still queued (after duplicates and late answers).
    int drain(int timeoutMs) {
        Datagram d;
        // Every datagram restarts the wait, so this ends after one quiet timeoutMs or at 100
        // datagrams.
        int n = 0;
        while (n < 100 && receive(&d, timeoutMs)) ++n;
        return n;
    }

  private:
    int m_fd;
    uint16_t m_port;
};

// True when the datagram is a well-formed answer (type, CRC, length).
inline bool ValidAnswer(const std::vector<uint8_t>& a) {
    // The length is tested first, which keeps the indexes below in range: 1029 bytes under the
    // CRC, then its two bytes.
    if (a.size() != 1031 || a[0] != 0x03) return false;
    return RefCrc16(a.data(), 1029) == uint16_t(a[1029] | (a[1030] << 8));
}

inline uint32_t AnswerSector(const std::vector<uint8_t>& a) {
    return uint32_t(a[1]) | (uint32_t(a[2]) << 8) | (uint32_t(a[3]) << 16) | (uint32_t(a[4]) << 24);
}

// A log record (logs 0-7) as read back from the bytes, every word big-endian.
struct Decoded {
    bool crcOk = false;
    bool empty = false;
    uint64_t seq = 0;
    int det = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::vector<uint16_t> data;
};

// A record is recS data words plus ten others: nine in front and the CRC last. With recS 6 that is
// 32 bytes, data in words 9 to 14 and the CRC in word 15.
inline Decoded DecodeRecord(const uint8_t* p, int recS) {
    Decoded d;
    size_t bytes = size_t(recS + 10) * 2;
    bool allFF = true, all00 = true;
    for (size_t i = 0; i < bytes; ++i) {
        allFF = allFF && p[i] == 0xFF;
        all00 = all00 && p[i] == 0x00;
    }
    d.empty = allFF || all00;
    auto w = [&](int k) { return uint16_t((p[2 * k] << 8) | p[2 * k + 1]); };
    d.crcOk = RefCrc16(p, bytes - 2) == w(recS + 9);
    for (int k = 1; k <= 4; ++k) d.seq = (d.seq << 16) | w(k);
    d.det = w(5);
    d.year = w(6);
    // Word 7 packs month, day and hour: 0x0CCE gives hour 14, day 6, month 3.
    d.hour = w(7) & 0x1F;
    d.day = (w(7) >> 5) & 0x1F;
    d.month = (w(7) >> 10) & 0xF;
    d.second = w(8) & 0x3F;
    d.minute = (w(8) >> 8) & 0x3F;
    for (int k = 0; k < recS; ++k) d.data.push_back(w(9 + k));
    return d;
}

}  // namespace simtest
