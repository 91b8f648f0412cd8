// The simulator as one object: the device and its servers, started on bound ports, for the
// qel-sim program and for tests that run it in-process.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/firmware.h"
#include "sim/log_system.h"
#include "sim/modbus_server.h"
#include "sim/options.h"
#include "sim/registers.h"
#include "sim/udp_server.h"

namespace qelsim {

class Simulator {
  public:
    // Starts every server; returns once the ports are bound (0 = free ports), or nullptr with
    // a message in *error (a bad fault text, a port that cannot be bound ...).
    static std::unique_ptr<Simulator> Start(const Options& opts, std::string* error = nullptr);
    ~Simulator();  // stops every thread
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    uint16_t TcpPort() const { return m_modbus->TcpPort(); }
    uint16_t UdpPort() const { return m_udp->Port(); }
    std::string PtyName() const { return m_modbus->PtyName(); }
    // The line the program prints once bound.
    std::string ReadyLine() const;

    // Register n as a read would give it now (live and clock words refreshed).
    uint16_t Reg(int n) const;
    uint32_t U32(int n) const;
    std::string Text(int first, int regs) const;
    void SetReg(int n, uint16_t v);

    std::vector<Access> Journal() const;
    void ClearJournal();

    bool AddFault(const std::string& rule, std::string* error = nullptr);
    void ClearFaults();
    // Waits until the simulator has done the work that a change (of faults, of the profile by
    // a format) or a read-out set going in the background: encoding the log memory afresh,
    // which holds the device, so every answer waits for it meanwhile. False when that takes
    // longer than `limit`.
    bool WaitUntilSettled(std::chrono::milliseconds limit) const;

    // The first `bytes` bytes of the log memory as the UDP port hands them out (0xFF past the
    // end), and the records that log n holds, in memory order.
    std::vector<uint8_t> Memory(size_t bytes) const;
    std::vector<SimRecord> Records(int log) const;
    // What the firmware update did: the starts and every fetch with its bytes.
    FirmwareLog GetFirmwareLog() const { return m_firmware->Log(); }
    // Port of the updater's TFTP server that the device fetches from (0 means 69).
    void SetTftpPort(uint16_t port) { m_firmware->SetTftpPort(port); }

    // Moves the simulated clock (and every timer that runs on it) forward.
    void Advance(std::chrono::milliseconds span);

    Device& GetDevice() { return *m_device; }
    ModbusServer& Modbus() { return *m_modbus; }
    UdpServer& Udp() { return *m_udp; }
    LogSystem& Logs() { return *m_logs; }
    const Options& GetOptions() const { return m_opts; }

  private:
    explicit Simulator(const Options& opts);

    Options m_opts;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<ModbusServer> m_modbus;
    std::unique_ptr<UdpServer> m_udp;
    std::unique_ptr<LogSystem> m_logs;
    std::unique_ptr<Firmware> m_firmware;
};

}  // namespace qelsim
