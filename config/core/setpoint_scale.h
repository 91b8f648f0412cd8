// Setpoints of the detector editor: how a raw setpoint of a register is shown and how an
// entered number becomes a raw setpoint again. Plain code, no controls.
#pragma once

#include <cstdint>

#include <wx/string.h>

class DeviceLink;
struct ScaleTable;

// Scale code of the device time stamp (NTP_TIME): shown and entered as a date.
constexpr int kTimeStampScale = 100;

struct SetpointScale {
    int code = -1;         // the register's scale code, -1 when not in the catalogue
    int type = 0;          // its value type: 4, -4, 2, -2; 0 when not in the catalogue
    double divisor = 1.0;  // from the profile's scale table
    int decimals = 0;      // trunc(log10(divisor) + 0.5), never below 0
    // What the entry divides the raw value by: 10^decimals for a power of ten, the divisor
    // itself otherwise (the angle scale, a divisor below 1), so entry and text agree.
    double factor = 1.0;
};

SetpointScale ScaleOfSetpoint(int reg, const ScaleTable& scales);

// The raw range of a value type: 16 or 32 bits, signed for -2 and -4; a type outside the four
// (0: not in the catalogue) takes the signed 32-bit range, as such a register is shown signed.
void RawRange(int type, double* lower, double* upper);

// Bounds of the real-number entry for a value type and n decimals: the type's raw range
// divided by 10^n. A factor other than 0 divides instead of 10^n (the angle scale, a divisor
// below 1), and the bounds then widen by half a last decimal, so the rounded text of a raw
// value at the type's limit is still accepted.
void FloatEntryRange(int type, int decimals, double* lower, double* upper, double factor = 0.0);

// The raw value as a number: signed 32-bit for types 0 and below, unsigned otherwise.
double RawAsNumber(uint32_t raw, int type);

// The setpoint text: the plain integer for scale code 0, the device date for the time stamp,
// else raw / divisor with the decimals.
wxString SetpointText(int reg, uint32_t raw, const ScaleTable& scales, const DeviceLink& link);

// The number the real-number entry opens on: raw / factor.
double SetpointEntryValue(const SetpointScale& s, uint32_t raw);
// The raw setpoint of an entered number: entry x factor rounded to the nearest integer,
// limited to the type's range, in 32 bits (two's complement for negative numbers). An entry
// that reads as the shown one (same text with the decimals) keeps the raw value as it was.
uint32_t SetpointFromEntry(const SetpointScale& s, uint32_t raw, double entered);
