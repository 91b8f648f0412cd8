// A small TFTP client for the server tests, on plain POSIX sockets and written apart from the
// server, with knobs to repeat or withhold ACKs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qeltest {

// A UDP port that is free right now (bind 0, read it, close).
inline int FreeLocalUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct TftpPacket {
    std::vector<uint8_t> bytes;
    int fromPort = 0;
    std::string fromAddr;
    uint16_t op() const { return bytes.size() >= 2 ? (bytes[0] << 8) | bytes[1] : 0; }
    uint16_t num() const { return bytes.size() >= 4 ? (bytes[2] << 8) | bytes[3] : 0; }
    std::string text() const {  // the message of an ERROR packet
        if (bytes.size() <= 4) return {};
        const char* p = reinterpret_cast<const char*>(bytes.data() + 4);
        return std::string(p, strnlen(p, bytes.size() - 4));
    }
};

class TestTftpSocket {
  public:
    explicit TestTftpSocket(const char* bindAddr = "127.0.0.1") {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, bindAddr, &a.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~TestTftpSocket() { close(m_fd); }
    TestTftpSocket(const TestTftpSocket&) = delete;
    TestTftpSocket& operator=(const TestTftpSocket&) = delete;

    void Send(int port, const std::vector<uint8_t>& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    bool Recv(TftpPacket& p, int timeoutMs) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) != 1) return false;
        uint8_t buf[1024];
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0) return false;
        p.bytes.assign(buf, buf + n);
        p.fromPort = ntohs(a.sin_port);
        char txt[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.sin_addr, txt, sizeof txt);
        p.fromAddr = txt;
        return true;
    }

    static std::vector<uint8_t> Request(uint16_t op, const std::string& name,
                                        const std::string& mode) {
        std::vector<uint8_t> b{static_cast<uint8_t>(op >> 8), static_cast<uint8_t>(op)};
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        b.insert(b.end(), mode.begin(), mode.end());
        b.push_back(0);
        return b;
    }
    static std::vector<uint8_t> Ack(uint16_t n) {
        return {0, 4, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    }

  private:
    int m_fd;
};

struct FetchResult {
    bool ok = false;
    int errorCode = -1;  // of an ERROR packet
    std::string errorText;
    std::string data;
    std::vector<uint16_t> blocks;  // DATA block numbers as they came
    int transferPort = 0;
};

struct FetchScript {
    std::string mode = "octet";
    uint16_t op = 1;
    int ackTwiceAt = 0;   // send ACK n twice
    int stopAtBlock = 0;  // receive this block and send nothing more
    bool reackDuplicates = false;
    bool ackEveryTwice = false;  // send every ACK twice
    int dropAckAt = 0;           // receive block n the first time without acknowledging it
};

// Fetches name from the server on port; each wait is bounded.
inline FetchResult Fetch(int port, const std::string& name, const FetchScript& script = {}) {
    FetchResult r;
    TestTftpSocket s;
    s.Send(port, TestTftpSocket::Request(script.op, name, script.mode));
    uint16_t expect = 1;
    bool dropped = false;
    for (int guard = 0; guard < 100000; ++guard) {
        TftpPacket p;
        if (!s.Recv(p, 8000)) return r;
        if (r.transferPort == 0) r.transferPort = p.fromPort;
        if (p.op() == 5) {
            r.errorCode = p.num();
            r.errorText = p.text();
            return r;
        }
        if (p.op() != 3) return r;
        r.blocks.push_back(p.num());
        if (p.num() == expect && script.dropAckAt == expect && !dropped) {
            dropped = true;  // as if the ACK were lost on the way
        } else if (p.num() == expect) {
            r.data.append(reinterpret_cast<const char*>(p.bytes.data() + 4), p.bytes.size() - 4);
            if (script.stopAtBlock == expect) return r;
            s.Send(p.fromPort, TestTftpSocket::Ack(expect));
            if (script.ackTwiceAt == expect || script.ackEveryTwice)
                s.Send(p.fromPort, TestTftpSocket::Ack(expect));
            if (p.bytes.size() < 516) {
                r.ok = true;
                return r;
            }
            ++expect;
        } else if (script.reackDuplicates) {
            s.Send(p.fromPort, TestTftpSocket::Ack(p.num()));
        }
    }
    return r;
}

}  // namespace qeltest
