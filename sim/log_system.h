// The log side of the device put together: events, log memory, detectors with their history,
// the start-up profile and the UDP transfer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "sim/event_model.h"
#include "sim/detectors.h"
#include "sim/log_memory.h"
#include "sim/options.h"
#include "sim/udp_transfer.h"

namespace qelsim {

class Device;
class UdpServer;

class LogSystem {
  public:
    LogSystem(Device& device, UdpServer& udp, const Options& opts);
    ~LogSystem();
    // Installs the start-up profile and runs the history; false with a message.
    bool Start(std::string* error);
    // Answers the UDP port from now on (once it is bound).
    void AttachUdp();

    // The caller holds the device mutex for all of these.
    std::vector<uint8_t> Memory(size_t bytes);
    std::vector<SimRecord> Records(int log);
    void FaultsChanged();
    // Waits, holding `lock` on the device mutex, until the memory that a fault change, a
    // format or the first read-out asked for is encoded (nothing more to do in the
    // background); false when that takes longer than `limit`.
    bool WaitSettled(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit);
    LogMemory& GetLogMemory() { return m_memory; }
    Detectors& GetDetectors() { return m_detectors; }
    const EventModel& Events() const { return m_events; }

  private:
    void ApplyMapFaults();
    void WarmLoop();
    void Wake();
    void Formatted();

    Device& m_device;
    UdpServer& m_udp;
    Options m_opts;
    EventModel m_events;
    LogMemory m_memory;
    Detectors m_detectors;
    std::unique_ptr<UdpTransfer> m_transfer;
    bool m_formattedOnce = false;
    // Encodes the memory ahead of the read-out, a few blocks at a time.
    std::thread m_warmer;
    std::mutex m_warmMutex;
    std::condition_variable m_warmCond;
    bool m_warmQuit = false;
    uint64_t m_warmSeen = ~0ull;
    bool m_warmWanted = false;  // set by the first UDP request (under the device mutex)
    // Told, with the device mutex, when the warmer has caught up.
    std::condition_variable m_settledCond;
};

}  // namespace qelsim
