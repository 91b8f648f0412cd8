// A datagram as the read-out takes it for an answer: only a whole answer with the right type
// and checksum is accepted, and its block is the sector's half.
#include "device/udp_transfer.h"
#include "fuzz/fuzz_common.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0 bit 0 set: the checksum is made right, so the rest of the check is reached.
    std::vector<uint8_t> d(data, data + size);
    if (size == kUdpAnswerSize + 1 && (data[0] & 1)) {
        d.erase(d.begin());
        const uint16_t crc = CalcCrc16(d.data(), kUdpAnswerSize - 2);
        d[kUdpAnswerSize - 2] = uint8_t(crc);
        d[kUdpAnswerSize - 1] = uint8_t(crc >> 8);
    }
    int32_t block = -12345;
    const bool ok = ParseBlockAnswer(d.data(), d.size(), &block);
    if (!ok) return 0;
    QELFUZZ_CHECK(d.size() == kUdpAnswerSize);
    QELFUZZ_CHECK(d[0] == 0x03);
    const uint16_t crc = CalcCrc16(d.data(), kUdpAnswerSize - 2);
    QELFUZZ_CHECK((d[1029] | (d[1030] << 8)) == crc);
    const int32_t sector = int32_t(uint32_t(d[1]) | (uint32_t(d[2]) << 8) | (uint32_t(d[3]) << 16) |
                                   (uint32_t(d[4]) << 24));
    QELFUZZ_CHECK(block == sector / 2);
    return 0;
}
