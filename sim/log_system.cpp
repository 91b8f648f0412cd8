// Wiring of the log side into the device.
#include "sim/log_system.h"

#include "sim/device.h"
#include "sim/udp_server.h"

namespace qelsim {

LogSystem::LogSystem(Device& device, UdpServer& udp, const Options& opts)
    : m_device(device),
      m_udp(udp),
      m_opts(opts),
      m_events(opts.seed, opts.eventsPerDay),
      m_memory(device, &m_events),
      m_detectors(device, m_memory) {}

LogSystem::~LogSystem() {
    {
        std::lock_guard<std::mutex> lock(m_warmMutex);
        m_warmQuit = true;
    }
    m_warmCond.notify_all();
    if (m_warmer.joinable()) m_warmer.join();
}

void LogSystem::wake() { m_warmCond.notify_all(); }

void LogSystem::warmLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_warmMutex);
            m_warmCond.wait_for(lock, std::chrono::milliseconds(200));
            if (m_warmQuit) return;
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> q(m_warmMutex);
                if (m_warmQuit) return;
            }
            std::lock_guard<std::mutex> lock(m_device.mutex());
            if (!m_warmWanted || m_memory.generation() == m_warmSeen) break;
            if (!m_memory.warm(8)) {
                m_warmSeen = m_memory.generation();
                break;
            }
        }
    }
}

bool LogSystem::start(std::string* error) {
    if (!m_warmer.joinable()) m_warmer = std::thread([this] { warmLoop(); });
    std::lock_guard<std::mutex> lock(m_device.mutex());
    m_device.setEventSource(&m_events);
    StartupContext ctx;
    ctx.detectorCount = m_device.detectorCount();
    ctx.reportLog4 = Device::VersionNumber(m_device.firmwareVersion()) >= 0x20211;
    ctx.ntpNow = m_device.ntpTime();
    SimProfile p(ctx.detectorCount);
    if (!BuildStartupProfile(m_opts.profile, ctx, &p, error)) return false;
    p.toRegisters([this](int r, uint16_t v) { m_device.regs().set(r, v); });
    applyMapFaults();
    m_device.adoptStagedProfile();
    formatted();
    m_device.onFormatted([this] { formatted(); });
    // Detector state words and outputs follow the evaluator.
    std::vector<int> published = {18002, 18004};
    for (int d = 0; d < m_device.detectorCount(); ++d) published.push_back(SimDetectorBase(d) + 199);
    for (int reg : published) {
        RegisterHook hook;
        hook.lo = hook.hi = reg;
        hook.beforeRead = [this](int, int) { m_detectors.catchUp(); };
        m_device.addHook(hook);
    }
    return true;
}

void LogSystem::attachUdp() {
    std::lock_guard<std::mutex> lock(m_device.mutex());
    m_transfer = std::make_unique<UdpTransfer>(m_device, m_memory, m_detectors, m_udp.socketFd(),
                                               m_opts.host);
    m_udp.setRawHandler([this](const std::vector<uint8_t>& d, const sockaddr_in& from) {
        if (!m_warmWanted) {
            // A read-out has begun: the rest of the memory is encoded while the client
            // waits for its first answer.
            m_warmWanted = true;
            wake();
        }
        m_transfer->handle(d, from);
    });
}

void LogSystem::formatted() {
    // The memory is erased and laid out for the profile now in force; with history the
    // detectors have already been running for that long.
    SimProfile p = SimProfile::FromRegisters(
        [this](int r) { return m_device.activeProfile(r); }, m_device.detectorCount());
    m_memory.activate(p);
    int64_t now = m_device.wallSeconds();
    int64_t back = m_formattedOnce ? m_opts.historyAfterFormatMs / 1000 : m_opts.historyMs / 1000;
    m_formattedOnce = true;
    m_detectors.activate(p, now - back - 1);
    if (back > 0) m_detectors.run(now - back, now, false);
    wake();
}

void LogSystem::applyMapFaults() {
    for (const Fault& f : m_device.faults().all()) {
        if (f.kind != "map-unknown") continue;
        int log = int(f.num("log", 0)), pos = int(f.num("pos", 0));
        if (log < 0 || log > 7 || pos < 0 || pos >= kMapEntries) continue;
        m_device.regs().set(SimMapRegister(log, pos), uint16_t(f.num("reg", 65000)));
    }
}

void LogSystem::faultsChanged() {
    applyMapFaults();
    bool maps = false;
    for (const Fault& f : m_device.faults().all()) maps = maps || f.kind == "map-unknown";
    if (maps) {
        // The map is part of the profile in force; the records keep their number.
        m_device.adoptStagedProfile();
        SimProfile p = SimProfile::FromRegisters(
            [this](int r) { return m_device.activeProfile(r); }, m_device.detectorCount());
        m_memory.setProfileMaps(p);
    }
    m_memory.invalidate();
    if (m_transfer) m_transfer->reset();
    wake();
}

std::vector<uint8_t> LogSystem::memory(size_t bytes) {
    m_detectors.catchUp();
    std::vector<uint8_t> out(bytes);
    m_memory.read(0, bytes, out.data());
    return out;
}

std::vector<SimRecord> LogSystem::records(int log) {
    m_detectors.catchUp();
    return m_memory.records(log);
}

}  // namespace qelsim
