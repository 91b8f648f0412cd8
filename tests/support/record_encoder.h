// The tests' own encoders of log-memory records, written from the record layout and not from
// the production decoder, so that a mistake on either side shows.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/ref_crc.h"

namespace qeltest {

struct RecTime {
    int year, month, day, hour, minute, second;
};

// A record of logs 0-7: rec_s + 10 big-endian words. badCrc spoils the checksum.
inline std::vector<uint8_t> EncodeLogRecord(uint64_t recNo, RecTime t,
                                            const std::vector<uint16_t>& data, int recS,
                                            bool badCrc = false) {
    std::vector<uint16_t> w(recS + 10, 0);
    w[0] = 0x5AA5;
    for (int i = 0; i < 4; ++i) w[1 + i] = static_cast<uint16_t>(recNo >> (48 - 16 * i));
    w[6] = static_cast<uint16_t>(t.year);
    w[7] = static_cast<uint16_t>(t.hour | (t.day << 5) | (t.month << 10));
    w[8] = static_cast<uint16_t>(t.second | (t.minute << 8));
    for (size_t k = 0; k < data.size() && k < static_cast<size_t>(recS); ++k) w[9 + k] = data[k];
    std::vector<uint8_t> b;
    for (uint16_t v : w) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    uint16_t crc = RefCrc16(b.data(), b.size() - 2);
    if (badCrc) crc ^= 0x0101;
    b[b.size() - 2] = static_cast<uint8_t>(crc >> 8);
    b[b.size() - 1] = static_cast<uint8_t>(crc & 0xFF);
    return b;
}

// The words of a waveform record besides its samples and time.
struct WaveFields {
    uint16_t detector = 0;
    uint16_t flags = 0;
    uint16_t freq[3] = {50012, 50012, 50012};
};

// A waveform record: 12288 little-endian words. badCrc spoils the checksum.
inline std::vector<uint8_t> EncodeWaveRecord(uint64_t recNo, RecTime t,
                                             const std::map<int, int16_t>& samples,
                                             const WaveFields& f = WaveFields(),
                                             bool badCrc = false) {
    std::vector<uint16_t> w(12288, 0);
    w[0] = 0x5AA5;
    for (int i = 0; i < 4; ++i) w[1 + i] = static_cast<uint16_t>(recNo >> (48 - 16 * i));
    w[5] = f.detector;
    for (const auto& s : samples) w[6 + s.first] = static_cast<uint16_t>(s.second);
    w[12280] = f.flags;
    w[12281] = static_cast<uint16_t>(t.year);
    w[12282] = static_cast<uint16_t>(t.hour | (t.day << 5) | (t.month << 10));
    w[12283] = static_cast<uint16_t>(t.second | (t.minute << 8));
    for (int k = 0; k < 3; ++k) w[12284 + k] = f.freq[k];
    std::vector<uint8_t> b;
    for (uint16_t v : w) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    uint16_t crc = RefCrc16(b.data(), 24574);
    if (badCrc) crc ^= 1;
    b[24574] = static_cast<uint8_t>(crc & 0xFF);
    b[24575] = static_cast<uint8_t>(crc >> 8);
    return b;
}

}  // namespace qeltest
