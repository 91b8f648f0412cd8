// Writes family values into a live snapshot as the device would, for page tests that refresh
// from a synthetic DeviceLink::m_uiSnapshot (header only: it needs the device layer).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "device/live_snapshot.h"
#include "device/register_table.h"
#include "device/settings_block.h"

namespace qeltest {

// The scale codes the tests write values with: voltages in 1/100 V, currents in 1/1000 A,
// powers in 1/10 W.
inline void UseTestScales(SettingsBlock& s) {
    s.mbscale_u = 2;
    s.mbscale_i = 3;
    s.mbscale_p = 1;
    s.valid = true;
    s.ComputeScales();
}

// Raw words of the family's type, value x divisor of its scale code, 32-bit values high word
// first. head is the family-head row of the per-register catalogue.
inline void PutFamily(LiveSnapshot& snap, const ScaleTable& scales, int head,
                      const std::vector<double>& values) {
    const RegisterInfo& r = RegisterTable::m_regRows[head];
    const int step = std::abs(r.type) / 2;
    for (size_t k = 0; k < values.size(); ++k) {
        const double divisor = scales.GetDivisor(k == 0 ? r.scale : r.memberScale);
        const long long raw = std::llround(values[k] * divisor);
        const int pos = r.reg - r.blockStart + static_cast<int>(k) * step;
        uint16_t* w = snap.blocks[r.block].data;
        if (step == 2) {
            const uint32_t bits = static_cast<uint32_t>(raw);
            w[pos] = static_cast<uint16_t>(bits >> 16);
            w[pos + 1] = static_cast<uint16_t>(bits & 0xffff);
        } else {
            w[pos] = static_cast<uint16_t>(raw);
        }
    }
}

// The value a page reads back for member k of what PutFamily wrote.
inline double Decoded(const ScaleTable& scales, int head, size_t k, double value) {
    const RegisterInfo& r = RegisterTable::m_regRows[head];
    const double divisor = scales.GetDivisor(k == 0 ? r.scale : r.memberScale);
    return std::llround(value * divisor) / divisor;
}

// The text a page shows for it: the C conversion %g.
inline wxString DecodedText(const ScaleTable& scales, int head, size_t k, double value) {
    return wxString::Format("%g", Decoded(scales, head, k, value));
}

}  // namespace qeltest
