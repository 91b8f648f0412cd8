// UDP port of the log memory.
#include "sim/udp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qelsim {

// Receives datagrams on one bound IPv4 socket in a background thread and hands each over with the
// device mutex held. The raw handler comes first, then the plain handler, whose returned datagrams
// go back to the sender; with neither set, the request is only noted. Start binds before it
// launches the thread, and a pipe wakes the blocked poll for Stop. m_stop is not cleared again, so
// a stopped object cannot serve a second time.
UdpServer::UdpServer(Device& device) : m_device(device) {
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) m_stopPipe[0] = m_stopPipe[1] = -1;
}

UdpServer::~UdpServer() {
    Stop();
    if (m_stopPipe[0] >= 0) close(m_stopPipe[0]);
    if (m_stopPipe[1] >= 0) close(m_stopPipe[1]);
}

bool UdpServer::Start(const std::string& host, int port, std::string* error) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        if (error) *error = std::string("udp socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error)
            *error = "cannot bind udp " + host + ":" + std::to_string(port) + ": " +
                     std::strerror(errno);
        close(m_fd);
        m_fd = -1;
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    // With port 0 the kernel picks the port, so the number is read back from the socket.
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void UdpServer::Loop() {
    std::vector<uint8_t> buf(65536);
    while (!m_stop) {
        pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {m_fd, POLLIN, 0}};
        // After EINTR both revents are still 0, so the pass ends at the continue below.
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (m_stop || (p[0].revents & POLLIN)) break;
        if (!(p[1].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n =
            recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        std::vector<uint8_t> dgram(buf.begin(), buf.begin() + n);
        std::vector<std::vector<uint8_t>> answers;
        {
            // Covers the handler only; the answers go out after the mutex is released.
            std::lock_guard<std::mutex> lock(m_device.Mutex());
            if (m_rawHandler)
                m_rawHandler(dgram, from);
            else if (m_handler)
                answers = m_handler(dgram);
            else
                m_device.Regs().Note("udp request of " + std::to_string(n) + " bytes dropped");
        }
        for (const auto& ans : answers)
            sendto(m_fd, ans.data(), ans.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void UdpServer::Stop() {
    if (m_stop.exchange(true)) return;
    if (m_stopPipe[1] >= 0) {
        char c = 1;
        (void)!write(m_stopPipe[1], &c, 1);
    }
    // Joined before the close, so Loop cannot poll a closed descriptor.
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

}  // namespace qelsim
