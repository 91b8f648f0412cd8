// The device's firmware update.
#include "sim/firmware.h"

#include <chrono>
#include <mutex>

#include "sim/tftp_client.h"

namespace qelsim {

namespace {
// The block is one command word, four address words and 32 name words, which ends at 27036. The
// constructor sizes both the registers and the hook from these values.
constexpr int kCommand = 27000;
constexpr int kAddress = 27001;
constexpr int kName = 27005;
constexpr int kNameRegs = 32;

// Sleeps up to ms, waking early when stop is set.
void Nap(int64_t ms, const std::atomic<bool>& stop) {
    // Sleeps in steps of 10 ms so that the destructor is not held up for a whole pause. The steady
    // clock keeps a change of the wall clock from stretching it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
}  // namespace

// The hooks capture this, so the object must stay alive for as long as the device can call them.
Firmware::Firmware(Device& device, std::function<void(int64_t)> reboot)
    : m_device(device), m_reboot(std::move(reboot)), m_tftpPort(device.GetOptions().tftpPort) {
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    m_device.Regs().Define(kCommand, 1 + 4 + kNameRegs, kReadWrite);
    RegisterHook hook;
    hook.lo = kCommand;
    hook.hi = kName + kNameRegs - 1;
    hook.checkWrite = [this](int first, int n, const uint16_t* v, const Peer&) {
        return CheckWrite(first, n, v);
    };
    hook.afterWrite = [this](int first, int n, const Peer& peer) { AfterWrite(first, n, peer); };
    m_device.AddHook(hook);
}

// The stop flag must be set before the join, as Run looks at it in its pauses and between fetches.
// The caller must not hold the device mutex, because Run takes it once more before it ends.
Firmware::~Firmware() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

// Hands out a copy, including the fetched bytes, so the caller can read it without the lock while
// an update goes on.
FirmwareLog Firmware::Log() const {
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    return m_log;
}

// Port 0 means the standard TFTP port. An update under way still picks up the change while it is
// in its start pause.
void Firmware::SetTftpPort(uint16_t port) {
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    m_tftpPort = port == 0 ? 69 : port;
}

// A result of 0 lets the write through. The others match the Modbus exceptions for an illegal
// value (3) and a busy device (6). Writes that leave out the command word pass even during an
// update.
int Firmware::CheckWrite(int first, int n, const uint16_t* v) {
    if (first > kCommand || first + n - 1 < kCommand) return 0;
    if (v[kCommand - first] != 1) return 3;
    if (m_log.running) return 6;
    return 0;
}

// The join below happens with the device mutex held. It cannot deadlock, as CheckWrite lets a
// start through only when running is false, and Run clears that in its last locked section.
void Firmware::AfterWrite(int first, int n, const Peer& peer) {
    if (first > kCommand || first + n - 1 < kCommand) return;
    // The previous update has ended (running is cleared last), so its thread is done.
    if (m_thread.joinable()) m_thread.join();
    ++m_log.starts;
    // Set before the thread exists, so a second start is refused from this moment on.
    m_log.running = true;
    m_device.Regs().Note("firmware update started");
    m_thread = std::thread(&Firmware::Run, this, peer.ip);
}

void Firmware::Run(std::string peerIp) {
    const Options& opts = m_device.GetOptions();
    // The registers are read after this pause, so a name or address written shortly after the
    // command still counts.
    Nap(opts.fwStartMs, m_stop);

    TftpFetchPlan plan;
    plan.localHost = opts.host;
    int fetches = opts.fwFetches;
    bool none = false;
    {
        // Held for reading the settings and released before the transfers, so the device can go on
        // serving requests.
        std::lock_guard<std::mutex> lock(m_device.Mutex());
        Registers& r = m_device.Regs();
        std::string name;
        for (int k = 0; k < kNameRegs * 2; ++k) {
            uint16_t w = r.Get(kName + k / 2);
            // The low byte comes first: a word of 0x6261 gives a, then b. The name ends at the
            // first zero byte or after 64 characters.
            char c = static_cast<char>(k % 2 == 0 ? (w & 0xFF) : (w >> 8));
            if (!c) break;
            name += c;
        }
        // All zero: the updater's own address, that is the peer that wrote the command.
        bool zero = true;
        for (int k = 0; k < 4; ++k) zero = zero && r.Get(kAddress + k) == 0;
        if (zero || peerIp.empty()) {
            plan.serverIp = peerIp.empty() ? opts.host : peerIp;
        }
        if (!zero) {
            plan.serverIp.clear();
            for (int k = 0; k < 4; ++k) {
                if (k) plan.serverIp += '.';
                plan.serverIp += std::to_string(r.Get(kAddress + k) & 0xFF);
            }
        }
        plan.serverPort = m_tftpPort;
        plan.name = name;
        m_log.name = name;
        m_log.serverIp = plan.serverIp;
        m_log.serverPort = plan.serverPort;
        // Every tftp fault given adds its settings (tftp:fetches=1 and tftp:drop-ack=2 ...).
        for (const Fault& t : m_device.GetFaults().All()) {
            // Rules apply in list order, so a later one wins for the same key. A name set here
            // changes the request, but m_log.name keeps the one from the registers.
            if (t.kind != "tftp") continue;
            if (t.Has("none")) none = true;
            if (t.Has("fetches")) fetches = static_cast<int>(t.Num("fetches", fetches));
            if (t.Has("wrq")) plan.wrq = true;
            if (t.Has("mode")) plan.mode = t.Str("mode");
            if (t.Has("name")) plan.name = t.Str("name");
            if (t.Has("stale-ack")) plan.staleAckAt = static_cast<int>(t.Num("stale-ack", 0));
            if (t.Has("drop-ack")) plan.dropAckAt = static_cast<int>(t.Num("drop-ack", 0));
            if (t.Has("error-after")) plan.errorAfter = static_cast<int>(t.Num("error-after", 0));
        }
    }

    // Starts false when there is nothing to fetch, so such an update leaves the version as it was.
    bool allOk = !none && fetches > 0;
    for (int i = 0; !none && i < fetches && !m_stop; ++i) {
        if (i > 0) Nap(opts.fwGapMs, m_stop);
        TftpFetchResult res = TftpFetch(plan, m_stop);
        FirmwareFetch rec;
        rec.name = plan.name;
        rec.bytes = res.data.size();
        rec.ok = res.ok;
        rec.error = res.error;
        // The checksum and the size are taken before the data is moved out of res.
        rec.crc32 = Crc32(res.data.data(), res.data.size());
        rec.data = std::move(res.data);
        allOk = allOk && rec.ok;
        std::lock_guard<std::mutex> lock(m_device.Mutex());
        m_device.Regs().Note("firmware fetch " + rec.name + (rec.ok ? " ok " : " failed ") +
                             std::to_string(rec.bytes) + " bytes" +
                             (rec.error.empty() ? "" : " (" + rec.error + ")"));
        m_log.fetches.push_back(std::move(rec));
    }

    // The decision is made under the lock but the callback runs after its release, so a callback
    // that takes the device mutex does not block on this thread.
    bool reboot = false;
    {
        std::lock_guard<std::mutex> lock(m_device.Mutex());
        if (allOk && !m_stop) {
            if (!opts.fwNewVersion.empty()) m_device.SetFirmwareVersion(opts.fwNewVersion);
            reboot = opts.fwRebootMs > 0;
        }
    }
    // The new firmware starts: connections go and come back after the reboot time.
    if (reboot && m_reboot) m_reboot(opts.fwRebootMs);
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    // The command word returns to 0 after failed and stopped updates too, so 0 tells that the
    // update is over, not that it worked.
    m_device.Regs().Set(kCommand, 0);
    m_log.running = false;  // last: afterWrite joins this thread once it sees false
}

}  // namespace qelsim
