// The updater's Modbus/TCP client: libmodbus connects and frames, the exchanges check the answers.
#include "updater/modbus_tcp_client.h"

#include <modbus.h>

#include <vector>

int ModbusTcpClient::Connect(const wxString& address, int port, int timeoutMs, int retries) {
    Close();
    m_retries = 0;
    // The address is plain ASCII digits and dots, so its bytes are the same in any code page.
    m_ctx = modbus_new_tcp(address.ToAscii().data(), port);
    if (!m_ctx) return -1;
    if (timeoutMs < 0) timeoutMs = 0;
    // The connect waits the response time-out. A time-out of 0, which the library refuses,
    // leaves its own.
    const uint32_t sec = static_cast<uint32_t>(timeoutMs / 1000);
    const uint32_t usec = static_cast<uint32_t>(timeoutMs % 1000 * 1000);
    modbus_set_response_timeout(m_ctx, sec, usec);
    modbus_set_byte_timeout(m_ctx, sec, usec);
    int rc = modbus_connect(m_ctx);
    m_retries = retries;
    return rc;
}

int ModbusTcpClient::ReadString(int first, int count, wxString& text) {
    if (!m_ctx || count <= 0) return -1;
    std::vector<uint16_t> regs(static_cast<size_t>(count));
    int rc = -1;
    while (m_retries > 0) {
        rc = m_exchange.ReadRegisters(m_ctx, first - 1, count, regs.data());
        if (rc != -1) break;
        --m_retries;
    }
    if (rc == -1) return -1;
    const int bytes = rc * 2;
    for (int i = 0; i < bytes; ++i) {
        uint16_t w = regs[static_cast<size_t>(i / 2)];
        unsigned char b = (i % 2 == 0) ? (w & 0xFF) : (w >> 8);
        if (b == 0) return rc;
        text += wxUniChar(b);
    }
    return -1;  // no NUL within the registers
}

int ModbusTcpClient::WriteRegisters(int first, int count, const uint16_t* words) {
    if (!m_ctx) return -1;
    while (m_retries > 0) {
        int rc = m_exchange.WriteRegisters(m_ctx, first - 1, count, words);
        if (rc != -1) return rc;
        --m_retries;
    }
    return -1;
}

int ModbusTcpClient::WriteRegister(int reg, uint16_t word) {
    // The device takes every write as function 16, even for one register.
    return WriteRegisters(reg, 1, &word);
}

void ModbusTcpClient::Close() {
    if (!m_ctx) return;
    modbus_close(m_ctx);
    modbus_free(m_ctx);
    m_ctx = nullptr;
}
