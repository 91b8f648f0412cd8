// Modbus/TCP (a thread per connection, up to four) and Modbus/RTU on a pseudo-terminal,
// both answering from the one Device.
#pragma once

#include <modbus.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/device.h"

namespace qelsim {

class ModbusServer {
  public:
    explicit ModbusServer(Device& device);
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Binds host:port (0 = a free port) and starts accepting.
    bool StartTcp(const std::string& host, int port, std::string* error);
    // Creates a pseudo-terminal (and the symlink, when given) and starts serving RTU on it.
    bool StartRtu(const std::string& link, std::string* error);
    void Stop();

    uint16_t TcpPort() const { return m_port; }
    std::string PtyName() const { return m_ptyName; }
    int ConnectionCount() const;

    // Closes every open TCP connection.
    void DropConnections();
    // Refuses new connections (the listener is closed) until simulated-clock-independent
    // steady time passes `ms` from now.
    void RefuseFor(int64_t ms);

  private:
    struct Conn {
        int fd = -1;
        std::string ip;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    enum class Result { Answered, NoAnswer, Close };

    int OpenListener(std::string* error);
    void AcceptLoop();
    void ConnLoop(Conn* conn);
    void RtuLoop();
    void Reap(bool all);
    bool WaitStop(int ms);  // true when stopping
    Result Serve(modbus_t* ctx, const uint8_t* req, int len, const Peer& peer);

    Device& m_device;
    modbus_mapping_t* m_scratch = nullptr;  // takes the library's copy of written values
    std::string m_host;
    uint16_t m_port = 0;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    mutable std::mutex m_connMutex;
    std::list<std::unique_ptr<Conn>> m_conns;
    std::atomic<int64_t> m_refuseUntilMs{0};

    // RTU.
    int m_master = -1, m_slave = -1;
    std::string m_ptyName, m_ptyLink;
    modbus_t* m_rtu = nullptr;
    std::thread m_rtuThread;
};

}  // namespace qelsim
