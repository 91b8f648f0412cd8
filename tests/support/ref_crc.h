// The tests' own CRC-16/XMODEM (polynomial 0x1021, initial 0, no final XOR), bit by bit, so
// that the production and simulator tables are each checked against a second opinion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qeltest {

inline uint16_t RefCrc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

}  // namespace qeltest
