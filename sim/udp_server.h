// The UDP log-memory port. It is bound at start-up so its number can be reported; requests
// are taken and journalled.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/device.h"

namespace qelsim {

class UdpServer {
  public:
    explicit UdpServer(Device& device);
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    bool Start(const std::string& host, int port, std::string* error);
    void Stop();
    uint16_t Port() const { return m_port; }

    // Answers a datagram: returns the datagrams to send back (none = silence). Called with
    // the device mutex held. Unset: every request is journalled and dropped.
    using Handler = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>&)>;
    void SetHandler(Handler h) { m_handler = std::move(h); }
    // Takes over the answering: gets each datagram with its sender and sends on its own
    // (later, or from another socket). Called with the device mutex held.
    using RawHandler = std::function<void(const std::vector<uint8_t>&, const sockaddr_in& from)>;
    void SetRawHandler(RawHandler h) { m_rawHandler = std::move(h); }
    int SocketFd() const { return m_fd; }

  private:
    void Loop();

    Device& m_device;
    int m_fd = -1;
    int m_stopPipe[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    Handler m_handler;
    RawHandler m_rawHandler;
};

}  // namespace qelsim
