// Wiring of the log side into the device.
#include "sim/log_system.h"

#include "sim/device.h"
#include "sim/udp_server.h"

namespace qelsim {

// Sets up the log side and keeps it in step with the device. Start puts a profile into the
// registers, has it adopted and calls Formatted, which lays out the memory and runs the detectors
// through the configured history. After AttachUdp the first datagram lets the warmer thread encode
// blocks ahead of the read-out. The device mutex guards memory, detectors and the warm state,
// while m_warmMutex covers only the quit flag. The detectors take the memory and the memory takes
// the events, so the members must stay declared in that order.
LogSystem::LogSystem(Device& device, UdpServer& udp, const Options& opts)
    : m_device(device),
      m_udp(udp),
      m_opts(opts),
      m_events(opts.seed, opts.eventsPerDay),
      m_memory(device, &m_events),
      m_detectors(device, m_memory) {}

// The warmer tests the quit flag before each batch, so the join waits for one batch at most. The
// caller must not hold the device mutex here, because the warmer may be waiting for it.
LogSystem::~LogSystem() {
    {
        std::lock_guard<std::mutex> lock(m_warmMutex);
        m_warmQuit = true;
    }
    m_warmCond.notify_all();
    if (m_warmer.joinable()) m_warmer.join();
}

void LogSystem::Wake() { m_warmCond.notify_all(); }

void LogSystem::WarmLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_warmMutex);
            // A notify sent while the thread is busy encoding is lost; the timeout makes up for it
            // within 200 ms.
            m_warmCond.wait_for(lock, std::chrono::milliseconds(200));
            if (m_warmQuit) return;
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> q(m_warmMutex);
                if (m_warmQuit) return;
            }
            // Taken anew for each batch of 8 blocks, so that requests can get in between.
            std::lock_guard<std::mutex> lock(m_device.Mutex());
            if (!m_warmWanted || m_memory.Generation() == m_warmSeen) break;
            if (!m_memory.Warm(8)) {
                // Still under the mutex that Warm ran under, so no block can have been dropped
                // since it found everything cached.
                m_warmSeen = m_memory.Generation();
                m_settledCond.notify_all();
                break;
            }
        }
    }
}

bool LogSystem::Start(std::string* error) {
    if (!m_warmer.joinable()) m_warmer = std::thread([this] { WarmLoop(); });
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    m_device.SetEventSource(&m_events);
    StartupContext ctx;
    ctx.detectorCount = m_device.DetectorCount();
    ctx.reportLog4 = Device::VersionNumber(m_device.FirmwareVersion()) >= 0x20211;
    ctx.ntpNow = m_device.NtpTime();
    SimProfile p(ctx.detectorCount);
    if (!BuildStartupProfile(m_opts.profile, ctx, &p, error)) return false;
    p.ToRegisters([this](int r, uint16_t v) { m_device.Regs().Set(r, v); });
    // Must follow ToRegisters, which would overwrite the faulty map entries, and precede the
    // adoption, which puts them in force.
    ApplyMapFaults();
    m_device.AdoptStagedProfile();
    Formatted();
    m_device.OnFormatted([this] { Formatted(); });
    // Detector state words and outputs follow the evaluator.
    std::vector<int> published = {18002, 18004};
    for (int d = 0; d < m_device.DetectorCount(); ++d)
        published.push_back(SimDetectorBase(d) + 199);
    for (int reg : published) {
        RegisterHook hook;
        hook.lo = hook.hi = reg;
        hook.beforeRead = [this](int, int) { m_detectors.CatchUp(); };
        m_device.AddHook(hook);
    }
    return true;
}

void LogSystem::AttachUdp() {
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    m_transfer = std::make_unique<UdpTransfer>(m_device, m_memory, m_detectors, m_udp.SocketFd(),
                                               m_opts.host);
    m_udp.SetRawHandler([this](const std::vector<uint8_t>& d, const sockaddr_in& from) {
        if (!m_warmWanted) {
            // A read-out has begun: the rest of the memory is encoded while the client
            // waits for its first answer.
            m_warmWanted = true;
            Wake();
        }
        m_transfer->Handle(d, from);
    });
}

void LogSystem::Formatted() {
    // The memory is erased and laid out for the profile now in force; with history the
    // detectors have already been running for that long.
    SimProfile p = SimProfile::FromRegisters([this](int r) { return m_device.ActiveProfile(r); },
                                             m_device.DetectorCount());
    m_memory.Activate(p);
    int64_t now = m_device.WallSeconds();
    // Whole seconds only: 1500 ms gives 1 s of history, 999 ms gives none.
    int64_t back = m_formattedOnce ? m_opts.historyAfterFormatMs / 1000 : m_opts.historyMs / 1000;
    m_formattedOnce = true;
    m_detectors.Activate(p, now - back - 1);
    if (back > 0) m_detectors.Run(now - back, now, false);
    Wake();
}

void LogSystem::ApplyMapFaults() {
    for (const Fault& f : m_device.GetFaults().All()) {
        if (f.kind != "map-unknown") continue;
        int log = int(f.Num("log", 0)), pos = int(f.Num("pos", 0));
        if (log < 0 || log > 7 || pos < 0 || pos >= kMapEntries) continue;
        m_device.Regs().Set(SimMapRegister(log, pos), uint16_t(f.Num("reg", 65000)));
    }
}

void LogSystem::FaultsChanged() {
    ApplyMapFaults();
    bool maps = false;
    for (const Fault& f : m_device.GetFaults().All()) maps = maps || f.kind == "map-unknown";
    if (maps) {
        // The map is part of the profile in force; the records keep their number.
        m_device.AdoptStagedProfile();
        SimProfile p = SimProfile::FromRegisters(
            [this](int r) { return m_device.ActiveProfile(r); }, m_device.DetectorCount());
        m_memory.SetProfileMaps(p);
    }
    // Comes after the new maps, so that blocks encoded from here on use them.
    m_memory.Invalidate();
    if (m_transfer) m_transfer->Reset();
    Wake();
}

// The wait releases the device mutex, without which the warmer could not encode. Before the first
// datagram there is nothing to wait for and it returns true at once.
bool LogSystem::WaitSettled(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit) {
    return m_settledCond.wait_for(
        lock, limit, [this] { return !m_warmWanted || m_memory.Generation() == m_warmSeen; });
}

std::vector<uint8_t> LogSystem::Memory(size_t bytes) {
    m_detectors.CatchUp();
    std::vector<uint8_t> out(bytes);
    m_memory.Read(0, bytes, out.data());
    return out;
}

std::vector<SimRecord> LogSystem::Records(int log) {
    m_detectors.CatchUp();
    return m_memory.Records(log);
}

}  // namespace qelsim
