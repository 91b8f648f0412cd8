// Scale divisors of the live values and the settings block's own helpers.
#include "device/settings_block.h"

#include <cmath>

namespace {
// Slots 3 to 12: frequency, unbalance, supply voltage, angles (milliradians to degrees),
// THD, percentages, crest factor, K factor, voltage deviation, energies.
constexpr double kFixedDivisors[10] = {
    100000.0, 1000.0, 100.0, 17.453292519943293, 1000.0, 1000.0, 1000.0, 1000.0, 10000.0, 1.0};
}  // namespace

double PowerOfTen(int32_t e) {
    int64_t n = e < 0 ? -static_cast<int64_t>(e) : e;
    double p = 1.0;
    // Past about 10^308 the product is infinite; stop there instead of looping on.
    for (int64_t i = 0; i < n && std::isfinite(p); ++i) p *= 10.0;
    return e < 0 ? 1.0 / p : p;
}

double ScaleTable::GetDivisor(int32_t scaleCode) const {
    // Slot of scale codes 1 to 15; codes 3, 8 and 9 share the power slot.
    static const int kSlotOfCode[16] = {-1, 0, 1, 2, 3, 4, 5, 6, 2, 2, 7, 8, 9, 10, 11, 12};
    if (scaleCode < 1 || scaleCode > 15) return 1.0;
    return divisor[kSlotOfCode[scaleCode]];
}

int SettingsBlock::ComputeScales() {
    if (!valid) return 1;
    scales.divisor[0] = PowerOfTen(mbscale_u);
    scales.divisor[1] = PowerOfTen(mbscale_i);
    scales.divisor[2] = PowerOfTen(mbscale_p);
    for (int i = 0; i < 10; ++i) scales.divisor[3 + i] = kFixedDivisors[i];
    return 0;
}

uint16_t SettingsBlock::LookupNameWord(int i) const {
    if (i < 0 || i >= 128) return 0;
    auto lo = static_cast<unsigned char>(udp1_lookup_name[2 * i]);
    auto hi = static_cast<unsigned char>(udp1_lookup_name[2 * i + 1]);
    return static_cast<uint16_t>(lo | (hi << 8));
}

void SettingsBlock::SetLookupNameWord(int i, uint16_t word) {
    if (i < 0 || i >= 128) return;
    udp1_lookup_name[2 * i] = static_cast<char>(word & 0xFF);
    udp1_lookup_name[2 * i + 1] = static_cast<char>(word >> 8);
}
