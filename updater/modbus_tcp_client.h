// The updater's Modbus/TCP client: connect, read a text from registers, write registers.
// Register numbers are 1-based; every failed call spends one unit of a budget shared by all
// calls of the connection.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "device/modbus_tcp_exchange.h"

typedef struct _modbus modbus_t;

class ModbusTcpClient {
  public:
    ModbusTcpClient() = default;
    ~ModbusTcpClient() { Close(); }
    ModbusTcpClient(const ModbusTcpClient&) = delete;
    ModbusTcpClient& operator=(const ModbusTcpClient&) = delete;

    // address: dotted IPv4 text. Returns the connect result, -1 on failure.
    int Connect(const wxString& address, int port, int timeoutMs, int retries);
    // Appends the registers' bytes, low byte of each first, up to the first NUL that follows
    // the first byte. Returns the registers read, -1 on failure or when no NUL ends the text.
    int ReadString(int first, int count, wxString& text);
    int WriteRegisters(int first, int count, const uint16_t* words);
    int WriteRegister(int reg, uint16_t word);
    void Close();

    bool IsOpen() const { return m_ctx != nullptr; }
    int RetriesLeft() const { return m_retries; }

  private:
    modbus_t* m_ctx = nullptr;
    int m_retries = 0;
    ModbusTcpExchange m_exchange;
};
