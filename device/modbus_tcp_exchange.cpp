// ModbusTcpExchange: MBAP framing, the wait for a request's own answer against one deadline,
// and the check of the answer against its request as libmodbus makes it.
#include "device/modbus_tcp_exchange.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include <modbus.h>

namespace {

using Clock = std::chrono::steady_clock;

const uint8_t kUnit = 0xFF;       // the device answers as unit 255 on Modbus/TCP
const size_t kHeader = 7;         // transaction, protocol, length, unit
const unsigned kMaxLength = 254;  // the MBAP length: the unit and a PDU of 253 bytes at most

unsigned Be16(const uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

void PutBe16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x & 0xFF));
}

// Waits until fd is ready for events; false with ETIMEDOUT at the deadline, or poll's errno.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
}

bool SendAll(int fd, const std::vector<uint8_t>& frame, Clock::time_point deadline) {
    for (size_t sent = 0; sent < frame.size();) {
        const ssize_t n =
            send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Reads into pending until it holds need bytes.
bool Fill(int fd, std::vector<uint8_t>& pending, size_t need, Clock::time_point deadline) {
    while (pending.size() < need) {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        uint8_t buf[512];
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            pending.insert(pending.end(), buf, buf + n);
        } else if (n == 0) {
            errno = ECONNRESET;
            return false;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
    }
    return true;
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

bool ModbusTcpExchange::Transact(int fd, const std::vector<uint8_t>& pdu, uint32_t timeoutMs,
                                 std::vector<uint8_t>* answer) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const unsigned id = ++m_transaction;
    std::vector<uint8_t> frame;
    PutBe16(frame, id);
    PutBe16(frame, 0);
    PutBe16(frame, static_cast<unsigned>(pdu.size() + 1));
    frame.push_back(kUnit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    if (!SendAll(fd, frame, deadline)) return false;
    for (;;) {
        if (!Fill(fd, m_pending, kHeader, deadline)) return false;
        const unsigned length = Be16(&m_pending[4]);
        if (length < 2 || length > kMaxLength) {
            // No answer can be told from the bytes after this one: drop what is in, without
            // waiting, and let the retry start afresh.
            m_pending.clear();
            uint8_t buf[512];
            while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
            errno = EMBBADDATA;
            return false;
        }
        const size_t size = 6 + length;
        if (!Fill(fd, m_pending, size, deadline)) return false;
        const std::vector<uint8_t> got(m_pending.begin(), m_pending.begin() + size);
        m_pending.erase(m_pending.begin(), m_pending.begin() + size);
        if (Be16(&got[0]) != id) continue;  // late, to an earlier request
        if (Be16(&got[2]) != 0) {
            errno = EMBBADDATA;
            return false;
        }
        // The unit is not looked at: the library never did on TCP, and a gateway may answer
        // with its own.
        answer->assign(got.begin() + kHeader, got.end());
        return true;
    }
}

int ModbusTcpExchange::ReadRegisters(int fd, int address, int count, uint16_t* values,
                                     uint32_t timeoutMs) {
    std::vector<uint8_t> pdu, got;
    if (!Begin(MODBUS_FC_READ_HOLDING_REGISTERS, address, count, MODBUS_MAX_READ_REGISTERS, &pdu) ||
        !Transact(fd, pdu, timeoutMs, &got) ||
        !CheckAnswer(pdu[0], got, 2 + 2 * static_cast<size_t>(count)))
        return -1;
    if (got[1] != 2 * count) {
        errno = EMBBADDATA;
        return -1;
    }
    for (int k = 0; k < count; ++k) values[k] = static_cast<uint16_t>(Be16(&got[2 + 2 * k]));
    return count;
}

int ModbusTcpExchange::WriteRegisters(int fd, int address, int count, const uint16_t* values,
                                      uint32_t timeoutMs) {
    std::vector<uint8_t> pdu, got;
    if (!Begin(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, address, count, MODBUS_MAX_WRITE_REGISTERS,
               &pdu))
        return -1;
    pdu.push_back(static_cast<uint8_t>(2 * count));
    for (int k = 0; k < count; ++k) PutBe16(pdu, values[k]);
    if (!Transact(fd, pdu, timeoutMs, &got) || !CheckAnswer(pdu[0], got, 5)) return -1;
    // The answer echoes the address and the count.
    if (Be16(&got[1]) != Be16(&pdu[1]) || Be16(&got[3]) != static_cast<unsigned>(count)) {
        errno = EMBBADDATA;
        return -1;
    }
    return count;
}
