// The device's firmware update: registers 27000-27036 and, on a 1 written to 27000, the
// fetches of the named file from the updater's TFTP server in a thread of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/device.h"

namespace qelsim {

struct FirmwareFetch {
    std::string name;  // as requested
    uint64_t bytes = 0;
    bool ok = false;
    std::string error;
    uint32_t crc32 = 0;
    std::vector<uint8_t> data;  // the bytes received
};

struct FirmwareLog {
    int starts = 0;  // 1s written to 27000
    bool running = false;
    std::string name;      // taken from 27005-27036 at the last start
    std::string serverIp;  // where the last start fetched from
    int serverPort = 0;
    std::vector<FirmwareFetch> fetches;
};

class Firmware {
  public:
    // reboot(ms) drops the Modbus connections and refuses new ones for ms.
    Firmware(Device& device, std::function<void(int64_t)> reboot);
    ~Firmware();  // stops a running update
    Firmware(const Firmware&) = delete;
    Firmware& operator=(const Firmware&) = delete;

    FirmwareLog Log() const;
    void SetTftpPort(uint16_t port);

  private:
    int CheckWrite(int first, int n, const uint16_t* values);
    void AfterWrite(int first, int n, const Peer& peer);  // device mutex held
    void Run(std::string peerIp);

    Device& m_device;
    std::function<void(int64_t)> m_reboot;
    int m_tftpPort;     // under the device mutex
    FirmwareLog m_log;  // under the device mutex
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace qelsim
