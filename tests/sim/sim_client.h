// A raw libmodbus client for the simulator's self-tests (no application code).
#pragma once

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

class Client {
  public:
    explicit Client(uint16_t port, int timeoutMs = 1000, int unit = 255) {
        m_ctx = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(m_ctx, unit);
        modbus_set_response_timeout(m_ctx, 0, timeoutMs * 1000);
        m_connected = modbus_connect(m_ctx) == 0;
    }
    // RTU on a serial device path (a pseudo-terminal in tests).
    Client(const std::string& device, int address, int timeoutMs) {
        m_ctx = modbus_new_rtu(device.c_str(), 19200, 'E', 8, 1);
        modbus_set_slave(m_ctx, address);
        modbus_set_response_timeout(m_ctx, 0, timeoutMs * 1000);
        m_connected = modbus_connect(m_ctx) == 0;
    }
    ~Client() {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_connected; }
    modbus_t* ctx() { return m_ctx; }

    // Reads registers first..first+n-1 (numbered from 1); returns 0 or the exception code
    // (1..11), or -1 for a time-out or another failure.
    int read(int first, int n, std::vector<uint16_t>* out = nullptr) {
        std::vector<uint16_t> buf(static_cast<size_t>(n > 0 ? n : 1));
        int rc = modbus_read_registers(m_ctx, first - 1, n, buf.data());
        if (rc == n) {
            if (out) *out = buf;
            return 0;
        }
        return Code();
    }
    int write(int first, const std::vector<uint16_t>& values) {
        int rc = modbus_write_registers(m_ctx, first - 1, static_cast<int>(values.size()),
                                        values.data());
        return rc == static_cast<int>(values.size()) ? 0 : Code();
    }
    int write1(int reg, uint16_t value) {
        int rc = modbus_write_register(m_ctx, reg - 1, value);
        return rc == 1 ? 0 : Code();
    }
    uint16_t get(int reg) {
        std::vector<uint16_t> v;
        return read(reg, 1, &v) == 0 ? v[0] : 0xDEAD;
    }

  private:
    static int Code() {
        if (errno > MODBUS_ENOBASE && errno < EMBXGTAR + 1) return errno - MODBUS_ENOBASE;
        return -1;
    }
    modbus_t* m_ctx;
    bool m_connected = false;
};

// Text from registers, first character in the low byte, ending at the first NUL.
inline std::string Text(const std::vector<uint16_t>& w, size_t from, size_t regs) {
    std::string s;
    for (size_t r = from; r < from + regs && r < w.size(); ++r) {
        char lo = static_cast<char>(w[r] & 0xFF), hi = static_cast<char>(w[r] >> 8);
        if (!lo) break;
        s += lo;
        if (!hi) break;
        s += hi;
    }
    return s;
}

}  // namespace simtest
