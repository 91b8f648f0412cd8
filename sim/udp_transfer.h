// Answers the log-memory requests that arrive on the UDP port: the 7-byte request, the
// 1031-byte answer, and the UDP faults (drops, duplicates, late or foreign answers ...).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qelsim {

class Device;
class LogMemory;
class Detectors;

const size_t kUdpRequestBytes = 7;
const size_t kUdpAnswerBytes = 1031;

// The request for a sector, and the answer carrying `data` (1024 bytes) for it.
std::vector<uint8_t> MakeUdpRequest(uint32_t sector);
std::vector<uint8_t> MakeUdpAnswer(uint32_t sector, const uint8_t* data);

class UdpTransfer {
  public:
    UdpTransfer(Device& device, LogMemory& memory, Detectors& detectors, int socketFd,
                const std::string& host);
    ~UdpTransfer();
    UdpTransfer(const UdpTransfer&) = delete;
    UdpTransfer& operator=(const UdpTransfer&) = delete;

    // One datagram from `from`; called with the device mutex held.
    void Handle(const std::vector<uint8_t>& dgram, const sockaddr_in& from);
    // Faults changed: counters of the UDP faults start again.
    void Reset();

  private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
        sockaddr_in to;
        int fd;
    };
    void Send(int fd, const std::vector<uint8_t>& bytes, const sockaddr_in& to);
    int SocketFor(const std::string& addr);
    void SenderLoop();

    Device& m_device;
    LogMemory& m_memory;
    Detectors& m_detectors;
    int m_fd;
    std::string m_host;
    std::map<std::string, int> m_extraSockets;  // source address -> socket
    // Blocks already answered, in order; the block-drop counts; the stop state.
    std::vector<uint32_t> m_sent;
    std::map<uint32_t, int> m_blockDrops;
    long long m_answers = 0;
    bool m_stopped = false, m_stopDone = false;
    std::chrono::steady_clock::time_point m_stopUntil;
    // Late answers.
    std::mutex m_qMutex;
    std::condition_variable m_qCond;
    std::vector<Pending> m_queue;
    bool m_quit = false;
    std::thread m_sender;
};

}  // namespace qelsim
