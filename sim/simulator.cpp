// Start-up and test access of the simulator.
#include "sim/simulator.h"

#include "sim/wire.h"

namespace qelsim {

Simulator::Simulator(const Options& opts) : m_opts(opts) {}

std::unique_ptr<Simulator> Simulator::start(const Options& opts, std::string* error) {
    std::unique_ptr<Simulator> s(new Simulator(opts));
    s->m_device = std::make_unique<Device>(opts);
    for (const std::string& spec : opts.faults)
        if (!s->m_device->faults().add(spec, error)) return nullptr;
    s->m_device->setFirmwareVersion(opts.ident.fw);  // applies fw-no-nul given at start
    s->m_modbus = std::make_unique<ModbusServer>(*s->m_device);
    s->m_udp = std::make_unique<UdpServer>(*s->m_device);
    s->m_logs = std::make_unique<LogSystem>(*s->m_device, *s->m_udp, opts);
    if (!s->m_logs->start(error)) return nullptr;
    Simulator* raw = s.get();
    s->m_firmware = std::make_unique<Firmware>(*s->m_device, [raw](int64_t ms) {
        raw->m_modbus->refuseFor(ms);
        raw->m_modbus->dropConnections();
    });
    if (!s->m_modbus->startTcp(opts.host, opts.port, error)) return nullptr;
    if (!s->m_udp->start(opts.host, opts.udpPort, error)) return nullptr;
    s->m_logs->attachUdp();
    if (opts.pty && !s->m_modbus->startRtu(opts.ptyLink, error)) return nullptr;
    return s;
}

Simulator::~Simulator() {
    m_firmware.reset();  // its thread uses the device and the Modbus server
    if (m_modbus) m_modbus->stop();
    if (m_udp) m_udp->stop();
}

std::string Simulator::readyLine() const {
    std::string line =
        "READY tcp=" + std::to_string(tcpPort()) + " udp=" + std::to_string(udpPort());
    if (!ptyName().empty()) line += " pty=" + ptyName();
    return line;
}

uint16_t Simulator::reg(int n) const {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_logs->detectors().catchUp();  // detector states and outputs up to the clock
    m_device->refresh(n, 1);
    return m_device->regs().get(n);
}

uint32_t Simulator::u32(int n) const {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_device->refresh(n, 2);
    return m_device->regs().u32(n);
}

std::string Simulator::text(int first, int regs) const {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_device->refresh(first, regs);
    return GetText(m_device->regs().at(first), regs);
}

void Simulator::setReg(int n, uint16_t v) {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_device->regs().set(n, v);
}

std::vector<Access> Simulator::journal() const {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    return m_device->regs().journal();
}

void Simulator::clearJournal() {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_device->regs().clearJournal();
}

bool Simulator::addFault(const std::string& spec, std::string* error) {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    if (!m_device->faults().add(spec, error)) return false;
    m_logs->faultsChanged();
    return true;
}

void Simulator::clearFaults() {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_device->faults().clear();
    m_logs->faultsChanged();
}

std::vector<uint8_t> Simulator::memory(size_t bytes) const {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    return m_logs->memory(bytes);
}

std::vector<SimRecord> Simulator::records(int log) const {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    return m_logs->records(log);
}

void Simulator::advance(std::chrono::milliseconds span) {
    std::lock_guard<std::mutex> lock(m_device->mutex());
    m_device->advance(span);
}

}  // namespace qelsim
