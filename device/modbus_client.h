// ModbusClient: one device over Modbus/TCP or RTU (libmodbus connects both) with the seven
// register operations every device exchange is built from.
#pragma once

#include <cstdint>

#include <wx/socket.h>
#include <wx/string.h>

#include "device/modbus_tcp_exchange.h"

typedef struct _modbus modbus_t;

// Register numbers are 1-based everywhere above this layer; each operation sends n - 1.
// A 32-bit value spans two registers, high word in the lower-numbered one.
// Every operation returns the registers transferred or -1, errno telling why; no throws.
// Not thread-safe: the device link holds its I/O lock around every call.
class ModbusClient {
  public:
    ModbusClient() = default;
    ~ModbusClient();
    ModbusClient(const ModbusClient&) = delete;
    ModbusClient& operator=(const ModbusClient&) = delete;

    // 0 connected, -1 failure. A failed connect may leave m_context set; the caller closes it.
    int ConnectTcp(const wxIPV4address& address, int32_t timeoutMs, int32_t retryCount);
    int ConnectRtu(const wxString& port, uint32_t baud, char parity, uint32_t address);
    void Close();

    int ReadRegister(int reg, uint16_t* value);
    int ReadU32(int reg, uint32_t* value);
    int ReadRegisters(int first, int count, uint16_t* values);
    int WriteRegister(int reg, const uint16_t* value);
    int WriteU32(int reg, const uint32_t* value);
    int WriteRegisters(int first, int count, const uint16_t* values);

    // Splits a time-out in milliseconds (the record's 32 bits, read as unsigned) into whole
    // seconds and remaining microseconds, never wrapped: past the library's largest pair it
    // gives that pair.
    static void SplitTimeout(int32_t timeoutMs, uint32_t* sec, uint32_t* usec);
    // Stored port names stay "COM1".."COM8"; here they map to /dev/ttyS{n-1}, or to the path
    // that the environment variable QEL_SERIAL_COMn names. Other names pass unchanged.
    static wxString MapSerialPort(const wxString& port);

    modbus_t* m_context = nullptr;
    int32_t m_retryCount = 0;

  private:
    void DropStaleAnswer();
    int Read(int first, int count, uint16_t* values);
    int Write(int first, int count, const uint16_t* values);

    // On TCP the library frames each answer and times its wait, the exchange tells this
    // request's own and checks its fit; a serial line stays with the library.
    bool m_tcp = false;
    ModbusTcpExchange m_exchange;
    bool m_stale = false;  // serial line: the last exchange failed, an answer to it may come
};
