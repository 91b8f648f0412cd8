// The device settings image (register words, scale exponents, presence masks) and the
// table of divisors that turn live register words into physical values.
#pragma once

#include <cstdint>

constexpr int kScaleSlots = 13;

// Divisors by scale code. Slots 0 to 2 follow the voltage, current and power exponents
// of the settings; the others are constants.
struct ScaleTable {
    double divisor[kScaleSlots];

    // The divisor that scale code selects; 1.0 for a code that has no slot.
    double GetDivisor(int32_t scaleCode) const;
};

// Field names are the keys of the settings file. The 190 register words w0 to w189 come
// first, in register-image order; 32-bit fields are held as one native value each.
struct SettingsBlock {
    uint16_t iface;         // w0    24000
    uint16_t rtuaddr;       // w1    24050
    uint16_t rtubaud;       // w2    24051
    uint16_t rtuparity;     // w3    24052
    uint16_t ipaddr[4];     // w4-7  24100-24103, first octet first
    uint16_t netmask[4];    // w8-11 24104-24107
    uint16_t ipgw[4];       // w12-15 24108-24111
    uint16_t ipdns[4];      // w16-19 24112-24115
    uint16_t udp1_tout;     // w20   24200
    uint16_t udp1_map1;     // w21   24201
    uint16_t udp1_map2;     // w22   24202
    uint16_t udp1_addr[4];  // w23-26 24203-24206
    uint16_t udp1_port;     // w27    24207
    uint16_t udp2_tout;     // w28    24210
    uint16_t udp2_map1;     // w29    24211
    uint16_t udp2_map2;     // w30    24212
    uint16_t udp2_addr[4];  // w31-34 24213-24216
    uint16_t udp2_port;     // w35    24217
    // w36-163, 24300-24427: 8-bit text, zero-padded; register word i carries
    // characters 2i (low byte) and 2i + 1 (high byte).
    char udp1_lookup_name[256];
    uint16_t uband;           // w164 25002
    uint16_t iband;           // w165 25003
    uint16_t dipset;          // w166 25004
    uint16_t swellset;        // w167 25005
    uint16_t conn_typ;        // w168 25006, wiring scheme 0 to 7
    uint32_t fdin;            // w169-170 25007 (high) - 25008 (low)
    uint16_t ktu;             // w171 25009
    uint16_t kti;             // w172 25010
    uint32_t udin;            // w173-174 25011 (high) - 25012 (low)
    uint16_t defmenu;         // w175 25500
    uint16_t defmenuitem;     // w176 25501
    uint16_t imenuscale;      // w177 25502
    uint16_t umenuscale;      // w178 25503
    uint16_t pmenuscale;      // w179 25504
    uint16_t emenuscale;      // w180 25505
    uint16_t sd_mode;         // w181 30005
    uint16_t analyse_on_off;  // w182 31100
    uint16_t time_zone;       // w183 19042, minutes, used unsigned
    uint16_t leep_seconds;    // w184 19043
    uint16_t gps_ena;         // w185 30100
    uint16_t sd_state;        // w186 30000, read only; 2 = card usable
    uint32_t sd_size;         // w187-188 30001-30002, 512-byte pages, read only
    uint16_t ram_limit;       // w189 30004, read only

    int32_t mbscale_u;  // 25800-25801, decimal exponent of the voltage registers
    int32_t mbscale_i;  // 25802-25803, of the current registers
    int32_t mbscale_p;  // 25804-25805, of the power registers

    ScaleTable scales;         // filled by ComputeScales
    uint32_t presenceMask[2];  // settings-file reader only: bit k set = key k missing
    bool valid;                // holds a complete set of values

    // Fills scales from the three exponents: 0 done, 1 when the block is not valid
    // (nothing changed then).
    int ComputeScales();

    // Register image of word i (0 to 127) of udp1_lookup_name, and its inverse.
    uint16_t LookupNameWord(int i) const;
    void SetLookupNameWord(int i, uint16_t word);
};

// 10 to the power e; a negative e gives 1 / 10^|e|, by repeated multiplication.
double PowerOfTen(int32_t e);
