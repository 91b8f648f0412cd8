// Setpoint texts and entry scaling of the detector editor.
#include "config/core/setpoint_scale.h"

#include <algorithm>
#include <cmath>

#include "device/device_link.h"
#include "device/int_pow.h"
#include "device/register_table.h"
#include "device/settings_block.h"

// Converts a raw 32-bit setpoint to text or to an editable number, and an entered number back to a
// raw value. ScaleOfSetpoint comes first: it gathers the register's type, divisor, decimals and
// factor, and the entry functions work from that result. The factor used for opening the entry
// must also be the one used for reading it, or an edited value would come back at another scale.
SetpointScale ScaleOfSetpoint(int reg, const ScaleTable& scales) {
    SetpointScale s;
    s.code = RegisterTable::GetScaleCode(reg);
    s.type = RegisterTable::GetType(reg);
    s.divisor = scales.GetDivisor(s.code);
    if (!(s.divisor > 0.0) || !std::isfinite(s.divisor)) s.divisor = 1.0;  // zeroed settings
    // Adding 0.5 before truncation rounds the logarithm: divisor 100 gives 2 decimals, 3600 gives
    // 4. A divisor below 1 has a negative logarithm and ends at 0.
    s.decimals = std::max(0, int(std::log10(s.divisor) + 0.5));
    const double power = IntPow(10.0, s.decimals);
    const bool powerOfTen = s.divisor >= 1.0 && std::fabs(s.divisor - power) <= 1e-9 * power;
    s.factor = powerOfTen ? power : s.divisor;
    return s;
}

double RawAsNumber(uint32_t raw, int type) {
    return type <= 0 ? double(int32_t(raw)) : double(raw);
}

wxString SetpointText(int reg, uint32_t raw, const ScaleTable& scales, const DeviceLink& link) {
    const SetpointScale s = ScaleOfSetpoint(reg, scales);
    if (s.code == 0) {
        // The type decides the sign: raw 4294967295 reads as -1 for type -4 and unchanged for type
        // 4.
        if (s.type <= 0) return wxString::Format("%d", int32_t(raw));
        return wxString::Format("%u", raw);
    }
    if (s.code == kTimeStampScale)
        return link.DeviceTimeToDateTime(raw).Format(wxS("%d-%m-%Y %H:%M:%S"), wxDateTime::Local);
    // Raw 4250 with divisor 100 reads 42.50.
    return wxString::Format("%.*f", s.decimals, RawAsNumber(raw, s.type) / s.divisor);
}

double SetpointEntryValue(const SetpointScale& s, uint32_t raw) {
    return RawAsNumber(raw, s.type) / s.factor;
}

void RawRange(int type, double* lower, double* upper) {
    switch (type) {
        case -2:
            *lower = -32768.0;
            *upper = 32767.0;
            break;
        case 2:
            *lower = 0.0;
            *upper = 65535.0;
            break;
        case 4:
            *lower = 0.0;
            *upper = 4294967295.0;
            break;
        // Type -4 and registers outside the catalogue end here.
        default:
            *lower = -2147483648.0;
            *upper = 2147483647.0;
            break;
    }
}

namespace {

wxString Shown(double x, int decimals) { return wxString::Format("%.*f", decimals, x); }

}  // namespace

uint32_t SetpointFromEntry(const SetpointScale& s, uint32_t raw, double entered) {
    // The entry shows the value with the decimals only; unchanged, it must not move the raw
    // value (the angle scale would otherwise round it to a tenth of a degree).
    if (Shown(entered, s.decimals) == Shown(SetpointEntryValue(s, raw), s.decimals)) return raw;
    double lower = 0, upper = 0;
    RawRange(s.type, &lower, &upper);
    double v = std::round(entered * s.factor);
    // A NaN would pass through the clamp and make the integer conversion undefined; it becomes the
    // upper limit, as it does not compare below 0.
    if (!std::isfinite(v)) v = entered < 0 ? lower : upper;
    v = std::clamp(v, lower, upper);
    // Converting a negative double straight to an unsigned type is undefined, so it goes through
    // int64_t: -1 becomes 4294967295.
    return uint32_t(int64_t(v));
}

void FloatEntryRange(int type, int decimals, double* lower, double* upper, double factor) {
    const double p = factor != 0.0 ? factor : IntPow(10.0, decimals);
    RawRange(type, lower, upper);
    *lower /= p;
    *upper /= p;
    if (factor != 0.0) {
        // Example: type 2, factor 3600, 4 decimals: 65535 / 3600 is 18.20417, shown as 18.2042,
        // which lies above the bound until 0.00005 is added. A lower bound of 0 is not widened, so
        // unsigned types take no negative entry.
        const double half = 0.5 / IntPow(10.0, decimals < 0 ? 0 : decimals);
        *lower -= *lower < 0.0 ? half : 0.0;
        *upper += half;
    }
}
