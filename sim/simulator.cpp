// Start-up and test access of the simulator.
#include "sim/simulator.h"

#include "sim/wire.h"

namespace qelsim {

Simulator::Simulator(const Options& opts) : m_opts(opts) {}

// Builds the parts in dependency order, since each later one takes references to earlier ones. An
// early return destroys the partly built object, so the destructor has to cope with members that
// are still null.
std::unique_ptr<Simulator> Simulator::Start(const Options& opts, std::string* error) {
    std::unique_ptr<Simulator> s(new Simulator(opts));
    s->m_device = std::make_unique<Device>(opts);
    for (const std::string& rule : opts.faults)
        if (!s->m_device->GetFaults().Add(rule, error)) return nullptr;
    s->m_device->SetFirmwareVersion(opts.ident.fw);  // applies fw-no-nul given at start
    s->m_modbus = std::make_unique<ModbusServer>(*s->m_device);
    s->m_udp = std::make_unique<UdpServer>(*s->m_device);
    s->m_logs = std::make_unique<LogSystem>(*s->m_device, *s->m_udp, opts);
    if (!s->m_logs->Start(error)) return nullptr;
    Simulator* raw = s.get();
    // The callback holds a plain pointer, which stays valid because the destructor resets
    // m_firmware before anything the callback uses.
    s->m_firmware = std::make_unique<Firmware>(*s->m_device, [raw](int64_t ms) {
        raw->m_modbus->RefuseFor(ms);
        raw->m_modbus->DropConnections();
    });
    if (!s->m_modbus->StartTcp(opts.host, opts.port, error)) return nullptr;
    if (!s->m_udp->Start(opts.host, opts.udpPort, error)) return nullptr;
    s->m_logs->AttachUdp();
    if (opts.pty && !s->m_modbus->StartRtu(opts.ptyLink, error)) return nullptr;
    return s;
}

Simulator::~Simulator() {
    m_firmware.reset();  // its thread uses the device and the Modbus server
    // Null when Start gave up before creating the servers, for example on a bad fault rule. After
    // this body the members go in reverse order of declaration, so m_device outlives the parts
    // that refer to it.
    if (m_modbus) m_modbus->Stop();
    if (m_udp) m_udp->Stop();
}

// The ports are asked from the servers, not from the options, where 0 stands for a free port. The
// pty part appears only when there is a name, as in "READY tcp=502 udp=4000".
std::string Simulator::ReadyLine() const {
    std::string line =
        "READY tcp=" + std::to_string(TcpPort()) + " udp=" + std::to_string(UdpPort());
    if (!PtyName().empty()) line += " pty=" + PtyName();
    return line;
}

// Catching up, refreshing and reading share one lock, so no other holder of the device mutex can
// change the word in between.
uint16_t Simulator::Reg(int n) const {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_logs->GetDetectors().CatchUp();  // detector states and outputs up to the clock
    m_device->Refresh(n, 1);
    return m_device->Regs().Get(n);
}

// Both words are refreshed and read under one lock, so the high word in n and the low word in n +
// 1 belong together.
uint32_t Simulator::U32(int n) const {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_device->Refresh(n, 2);
    return m_device->Regs().U32(n);
}

std::string Simulator::Text(int first, int regs) const {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_device->Refresh(first, regs);
    return GetText(m_device->Regs().At(first), regs);
}

// Writes straight to the store without consulting the access table, so tests can set registers
// that a client may not write.
void Simulator::SetReg(int n, uint16_t v) {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_device->Regs().Set(n, v);
}

// Returns a copy, because the journal itself may only be read while the mutex is held.
std::vector<Access> Simulator::Journal() const {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    return m_device->Regs().Journal();
}

void Simulator::ClearJournal() {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_device->Regs().ClearJournal();
}

bool Simulator::AddFault(const std::string& rule, std::string* error) {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    if (!m_device->GetFaults().Add(rule, error)) return false;
    m_logs->FaultsChanged();
    return true;
}

void Simulator::ClearFaults() {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_device->GetFaults().Clear();
    m_logs->FaultsChanged();
}

// WaitSettled receives the lock object itself, which is why this is a unique_lock: a lock_guard
// could not be released during a wait.
bool Simulator::WaitUntilSettled(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(m_device->Mutex());
    return m_logs->WaitSettled(lock, limit);
}

std::vector<uint8_t> Simulator::Memory(size_t bytes) const {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    return m_logs->Memory(bytes);
}

std::vector<SimRecord> Simulator::Records(int log) const {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    return m_logs->Records(log);
}

void Simulator::Advance(std::chrono::milliseconds span) {
    std::lock_guard<std::mutex> lock(m_device->Mutex());
    m_device->Advance(span);
}

}  // namespace qelsim
