// Word and text encodings of the device's registers: 32-bit values high word first,
// text two characters per register with the first character in the low byte.
#pragma once

#include <cstdint>
#include <string>

namespace qelsim {

inline void PutU32(uint16_t* words, uint32_t v) {
    words[0] = static_cast<uint16_t>(v >> 16);
    words[1] = static_cast<uint16_t>(v & 0xFFFF);
}

inline uint32_t GetU32(const uint16_t* words) {
    return (static_cast<uint32_t>(words[0]) << 16) | words[1];
}

// Writes text into `regs` registers, zero-padded; with nul, the text is cut so that a NUL
// always ends it inside the range.
inline void PutText(uint16_t* words, int regs, const std::string& text, bool nul = true) {
    size_t bytes = static_cast<size_t>(regs) * 2;
    std::string t = text;
    if (nul && t.size() >= bytes) t.resize(bytes - 1);
    for (int r = 0; r < regs; ++r) {
        size_t i = static_cast<size_t>(r) * 2;
        uint8_t lo = i < t.size() ? static_cast<uint8_t>(t[i]) : 0;
        uint8_t hi = i + 1 < t.size() ? static_cast<uint8_t>(t[i + 1]) : 0;
        words[r] = static_cast<uint16_t>(lo | (hi << 8));
    }
}

// Text up to the first NUL (or the end of the range).
inline std::string GetText(const uint16_t* words, int regs) {
    std::string s;
    for (int r = 0; r < regs; ++r) {
        char lo = static_cast<char>(words[r] & 0xFF);
        char hi = static_cast<char>(words[r] >> 8);
        if (!lo) break;
        s += lo;
        if (!hi) break;
        s += hi;
    }
    return s;
}

}  // namespace qelsim
