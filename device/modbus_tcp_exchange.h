// ModbusTcpExchange: one register request and its answer on a connected libmodbus TCP context,
// with transaction ids of its own; compiled into both qelcenter's client and the updater's.
#pragma once

#include <cstdint>
#include <vector>

typedef struct _modbus modbus_t;

// Addresses are the wire's, from 0. The library frames each answer (by its function code and
// byte count) and times it (the response time-out to its first byte, the byte time-out to each
// later gap); each call returns the registers transferred, or -1 with errno: ETIMEDOUT when
// no answer to this request came in time; ECONNRESET when the peer closed; MODBUS_ENOBASE +
// code (or EMBBADEXC) for an exception answer; EMBBADDATA for an answer that does not fit its
// request, at once; EMBMDATA for a count the protocol cannot carry; else the errno of the
// failed socket call.
// An answer to another transaction is a late one to an earlier request: it is dropped, and
// this request's own answer is waited for within its response time-out, counted afresh once
// the first late answer has come. Bytes that are no frame a peer sends fail the attempt at once
// (EMBBADDATA); what an earlier exchange left (the rest of an answer cut short or refused) is
// dropped before each request, so the library frames from an answer's start.
class ModbusTcpExchange {
  public:
    int ReadRegisters(modbus_t* ctx, int address, int count, uint16_t* values);
    int WriteRegisters(modbus_t* ctx, int address, int count, const uint16_t* values);

  private:
    bool Transact(modbus_t* ctx, const std::vector<uint8_t>& pdu, std::vector<uint8_t>* answer);

    uint16_t m_transaction = 0;
};
