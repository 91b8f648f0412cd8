// The simulator's own CRC-16/XMODEM (polynomial 0x1021, initial 0, MSB first, no final XOR),
// kept apart from the application's so that each checks the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelsim {

uint16_t SimCrc16(const uint8_t* data, size_t len);

}  // namespace qelsim
