// ModbusTcpExchange: the request's frame, the library's wait and framing of answers until this
// request's own, and the check of it against its request.
#include "device/modbus_tcp_exchange.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <modbus.h>

namespace {

const uint8_t kUnit = 0xFF;  // the device answers as unit 255 on Modbus/TCP
const int kHeader = 7;       // transaction, protocol, length, unit
using Clock = std::chrono::steady_clock;

unsigned Be16(const uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

void PutBe16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x & 0xFF));
}

// An exception answer gives its code; any other must be of the request's function and length.
bool CheckAnswer(uint8_t function, const std::vector<uint8_t>& pdu, size_t length) {
    if (pdu[0] & 0x80) {
        if (pdu.size() == 2 && pdu[0] == (function | 0x80))
            errno = pdu[1] < MODBUS_EXCEPTION_MAX ? MODBUS_ENOBASE + pdu[1] : EMBBADEXC;
        else
            errno = EMBBADEXC;
        return false;
    }
    if (pdu[0] != function || pdu.size() != length) {
        errno = EMBBADDATA;
        return false;
    }
    return true;
}

// A request's function, address and count; false (EMBMDATA) for a count the protocol cannot carry.
bool Begin(uint8_t function, int address, int count, int most, std::vector<uint8_t>* pdu) {
    if (count < 1 || count > most) {
        errno = EMBMDATA;
        return false;
    }
    pdu->assign(1, function);
    PutBe16(*pdu, static_cast<unsigned>(address));
    PutBe16(*pdu, static_cast<unsigned>(count));
    return true;
}

}  // namespace

bool ModbusTcpExchange::Transact(modbus_t* ctx, const std::vector<uint8_t>& pdu,
                                 std::vector<uint8_t>* answer) {
    // Whatever came since the last exchange (an answer too late for it, the rest of one cut
    // short or refused, bytes past one) answers no request now: the library frames from a start.
    modbus_flush(ctx);
    // The library's own raw request would go out with transaction id 0, which tells no late
    // answer from this one's: the frame is sent here, as the library sends one. 0 is never ours.
    if (++m_transaction == 0) ++m_transaction;
    const unsigned id = m_transaction;
    std::vector<uint8_t> frame;
    PutBe16(frame, id);
    PutBe16(frame, 0);
    PutBe16(frame, static_cast<unsigned>(pdu.size() + 1));
    frame.push_back(kUnit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const ssize_t sent = send(modbus_get_socket(ctx), frame.data(), frame.size(), MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(frame.size())) {
        // A request after the peer closed is told as the close a read finds.
        if (sent >= 0)
            errno = EMBBADDATA;
        else if (errno == EPIPE)
            errno = ECONNRESET;
        return false;
    }
    uint32_t sec = 0, usec = 0;
    modbus_get_response_timeout(ctx, &sec, &usec);
    const auto timeout = std::chrono::seconds(sec) + std::chrono::microseconds(usec);
    Clock::time_point deadline = Clock::now() + timeout;
    bool late = false;
    uint8_t got[MODBUS_TCP_MAX_ADU_LENGTH];
    int size = 0;
    while ((size = modbus_receive_confirmation(ctx, got)) != -1 && Be16(got) != id) {
        // Not a frame as a peer sends one (its protocol id, or its length, not what was read):
        // the library framed from inside another, and the stream is out of step.
        if ((got[2] != 0 && got[3] != 0) || Be16(got + 4) != static_cast<unsigned>(size - 6)) {
            modbus_flush(ctx);
            errno = EMBBADDATA;
            size = -1;
            break;
        }
        // A late answer to an earlier request, dropped. The time it took to come is not this
        // request's: after the first, its own answer has the whole time-out; after more, what
        // is left of it.
        const Clock::time_point now = Clock::now();
        if (!late) deadline = std::max(deadline, now + timeout);
        late = true;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            size = -1;
            break;
        }
        modbus_set_response_timeout(ctx, static_cast<uint32_t>(left / 1000000),
                                    static_cast<uint32_t>(left % 1000000));
    }
    const int error = errno;
    modbus_set_response_timeout(ctx, sec, usec);
    errno = error;
    if (size == -1) return false;
    // As the library: only a protocol id with both bytes set is refused. The unit is not
    // looked at, as the library never did on TCP: a gateway may answer with its own.
    if (got[2] != 0 && got[3] != 0) {
        errno = EMBBADDATA;
        return false;
    }
    answer->assign(got + kHeader, got + size);
    return true;
}

int ModbusTcpExchange::ReadRegisters(modbus_t* ctx, int address, int count, uint16_t* values) {
    std::vector<uint8_t> pdu, got;
    if (!Begin(MODBUS_FC_READ_HOLDING_REGISTERS, address, count, MODBUS_MAX_READ_REGISTERS, &pdu) ||
        !Transact(ctx, pdu, &got) || !CheckAnswer(pdu[0], got, 2 + 2 * static_cast<size_t>(count)))
        return -1;
    if (got[1] != 2 * count) {
        errno = EMBBADDATA;
        return -1;
    }
    for (int k = 0; k < count; ++k) values[k] = static_cast<uint16_t>(Be16(&got[2 + 2 * k]));
    return count;
}

int ModbusTcpExchange::WriteRegisters(modbus_t* ctx, int address, int count,
                                      const uint16_t* values) {
    std::vector<uint8_t> pdu, got;
    if (!Begin(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, address, count, MODBUS_MAX_WRITE_REGISTERS,
               &pdu))
        return -1;
    pdu.push_back(static_cast<uint8_t>(2 * count));
    for (int k = 0; k < count; ++k) PutBe16(pdu, values[k]);
    if (!Transact(ctx, pdu, &got) || !CheckAnswer(pdu[0], got, 5)) return -1;
    // The answer echoes the address and the count.
    if (Be16(&got[1]) != Be16(&pdu[1]) || Be16(&got[3]) != static_cast<unsigned>(count)) {
        errno = EMBBADDATA;
        return -1;
    }
    return count;
}
