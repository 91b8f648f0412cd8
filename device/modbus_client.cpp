// ModbusClient: connecting through libmodbus and the retry loop of the register operations.
#include "device/modbus_client.h"

#include <cerrno>
#include <cstdlib>

#include <modbus.h>

namespace {

// A device silent for a whole time-out is not asked again: ten time-outs would hold the I/O
// lock, and every thread waiting for it, for ten times as long. Any other failure is.
template <class Attempt>
int WithRetries(int attempts, Attempt attempt) {
    for (int n = 1;; ++n) {
        errno = 0;
        const int rc = attempt();
        if (rc != -1 || errno == ETIMEDOUT || n >= attempts) return rc;
    }
}

}  // namespace

ModbusClient::~ModbusClient() { Close(); }

void ModbusClient::SplitTimeout(int32_t timeoutMs, uint32_t* sec, uint32_t* usec) {
    // The record holds the time-out as 32 unsigned bits; its microseconds need 64.
    const uint64_t us = uint64_t{static_cast<uint32_t>(timeoutMs)} * 1000u;
    const uint64_t s = us / 1000000u;
    if (s > UINT32_MAX) {
        // The most the library takes, rather than a wrapped short time-out.
        *sec = UINT32_MAX;
        *usec = 999999u;
        return;
    }
    *sec = static_cast<uint32_t>(s);
    *usec = static_cast<uint32_t>(us % 1000000u);
}

wxString ModbusClient::MapSerialPort(const wxString& port) {
    wxString rest;
    unsigned long n = 0;
    if (!port.Upper().StartsWith("COM", &rest) || rest.empty() || !rest.ToULong(&n) || n < 1 ||
        n > 256)
        return port;
    wxString var = wxString::Format("QEL_SERIAL_COM%lu", n);
    const char* env = std::getenv(var.utf8_str());
    if (env && *env) return wxString::FromUTF8(env);
    return wxString::Format("/dev/ttyS%lu", n - 1);
}

int ModbusClient::ConnectTcp(const wxIPV4address& address, int32_t timeoutMs, int32_t retryCount) {
    m_context = modbus_new_tcp(address.IPAddress().ToAscii(), address.Service());
    m_retryCount = retryCount;
    m_tcp = true;
    if (!m_context) return -1;
    uint32_t sec = 0, usec = 0;
    SplitTimeout(timeoutMs, &sec, &usec);
    // A time-out of 0, which the library refuses, leaves its own.
    modbus_set_response_timeout(m_context, sec, usec);
    modbus_set_byte_timeout(m_context, sec, usec);
    if (modbus_connect(m_context) == -1) return -1;
    return 0;
}

int ModbusClient::ConnectRtu(const wxString& port, uint32_t baud, char parity, uint32_t address) {
    wxString device = MapSerialPort(port);
    m_context = modbus_new_rtu(device.fn_str(), static_cast<int>(baud), parity, 8, 1);
    m_retryCount = 1;
    m_tcp = false;
    if (!m_context) return -1;
    if (modbus_set_slave(m_context, static_cast<int>(address)) == -1) return -1;
    if (modbus_connect(m_context) == -1) return -1;
    return 0;
}

void ModbusClient::Close() {
    m_stale = false;
    if (!m_context) return;
    modbus_close(m_context);
    modbus_free(m_context);
    m_context = nullptr;
}

void ModbusClient::DropStaleAnswer() {
    // On a serial line an answer that came after its request had timed out (or the rest of a
    // broken one) could be taken for the next request's.
    if (!m_stale) return;
    m_stale = false;
    modbus_flush(m_context);
}

int ModbusClient::Read(int first, int count, uint16_t* values) {
    if (m_retryCount == 0 || !m_context) return -1;
    return WithRetries(m_retryCount, [&] {
        if (m_tcp) return m_exchange.ReadRegisters(m_context, first - 1, count, values);
        DropStaleAnswer();
        const int rc = modbus_read_registers(m_context, first - 1, count, values);
        m_stale = rc == -1;
        return rc;
    });
}

int ModbusClient::Write(int first, int count, const uint16_t* values) {
    if (m_retryCount == 0 || !m_context) return -1;
    return WithRetries(m_retryCount, [&] {
        if (m_tcp) return m_exchange.WriteRegisters(m_context, first - 1, count, values);
        DropStaleAnswer();
        const int rc = modbus_write_registers(m_context, first - 1, count, values);
        m_stale = rc == -1;
        return rc;
    });
}

int ModbusClient::ReadRegister(int reg, uint16_t* value) { return Read(reg, 1, value); }

int ModbusClient::ReadU32(int reg, uint32_t* value) {
    uint16_t words[2] = {0, 0};
    int rc = Read(reg, 2, words);
    if (rc == -1) return -1;
    *value = (static_cast<uint32_t>(words[0]) << 16) + words[1];
    return rc;
}

int ModbusClient::ReadRegisters(int first, int count, uint16_t* values) {
    return Read(first, count, values);
}

int ModbusClient::WriteRegister(int reg, const uint16_t* value) { return Write(reg, 1, value); }

int ModbusClient::WriteU32(int reg, const uint32_t* value) {
    const uint16_t words[2] = {static_cast<uint16_t>(*value >> 16),
                               static_cast<uint16_t>(*value & 0xFFFF)};
    return Write(reg, 2, words);
}

int ModbusClient::WriteRegisters(int first, int count, const uint16_t* values) {
    return Write(first, count, values);
}
