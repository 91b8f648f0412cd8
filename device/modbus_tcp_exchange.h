// ModbusTcpExchange: one register request and its answer on a connected Modbus/TCP socket, with
// transaction ids of its own; compiled into both qelcenter's client and the updater's.
#pragma once

#include <cstdint>
#include <vector>

// Addresses are the wire's, from 0. Each call returns the registers transferred, or -1 with
// errno: ETIMEDOUT when no answer to this request came within timeoutMs; ECONNRESET when the
// peer closed; MODBUS_ENOBASE + code (or EMBBADEXC) for an exception answer; EMBBADDATA for
// an answer that does not fit its request, at once; EMBMDATA for a count the
// protocol cannot carry; else the errno of the failed socket call.
// An answer to another transaction is a late one to an earlier request: it is read whole (by
// its MBAP length) and dropped, and the wait for this request's own answer goes on until the
// same deadline. Bytes read past an answer, or the start of one cut off by the deadline, are
// kept for the next call, so the stream stays in step.
class ModbusTcpExchange {
  public:
    int ReadRegisters(int fd, int address, int count, uint16_t* values, uint32_t timeoutMs);
    int WriteRegisters(int fd, int address, int count, const uint16_t* values, uint32_t timeoutMs);
    // For a new connection: nothing read on the old one belongs to it.
    void Reset() { m_pending.clear(); }

  private:
    bool Transact(int fd, const std::vector<uint8_t>& pdu, uint32_t timeoutMs,
                  std::vector<uint8_t>* answer);

    uint16_t m_transaction = 0;
    std::vector<uint8_t> m_pending;  // received, not yet taken as an answer
};
