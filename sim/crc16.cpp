// CRC-16/XMODEM by a 256-entry table.
#include "sim/crc16.h"

#include <array>

namespace qelsim {

namespace {

// The table of byte remainders is built once, on the first SimCrc16 call; after that each data
// byte costs one lookup, and empty input gives 0.
std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        // For b = 1, seven shifts give 0x8000 and the eighth gives 0x1021.
        uint16_t c = static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
        t[b] = c;
    }
    return t;
}

}  // namespace

uint16_t SimCrc16(const uint8_t* data, size_t len) {
    static const std::array<uint16_t, 256> kTable = MakeTable();
    uint16_t crc = 0;
    for (size_t i = 0; i < len; ++i)
        crc = uint16_t((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

}  // namespace qelsim
