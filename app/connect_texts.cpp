// Texts of the connect sequence and the status line.
#include "app/connect_texts.h"

#include <wx/strconv.h>

#include <string>

#include "device/live_snapshot.h"
#include "device/registration_db.h"

namespace {

// The index is the scheme code itself, so the order is fixed and the size must match the bound in
// WiringSchemeName.
const wxString kWiringSchemeNames[8] = {"4L3U3I",  "4L3I",    "4L2U3I",  "3L2I",
                                        "3Lt2U3I", "3Lt2U2I", "4L3UI3I", "2L"};

// Leading decimal digits of a part, or 0.
uint32_t PartValue(const wxString& part) {
    uint32_t v = 0;
    for (wxUniChar c : part) {
        if (c < '0' || c > '9') break;
        // Masking each round keeps v * 10 + 9 within 32 bits and leaves the low 8 bits exact:
        // "300" gives 44.
        v = v * 10 + static_cast<uint32_t>(c - '0');
        v &= 0xffffff;  // only the low 8 bits count; keep it from overflowing
    }
    return v & 0xff;
}

}  // namespace

wxString IdentText(const LiveBlock& ident, int firstReg, int regCount) {
    std::string bytes;
    const int base = firstReg - static_cast<int>(ident.first);
    for (int i = 0; i < regCount; ++i) {
        const int w = base + i;
        // A range that starts before the block gives a negative w and so an empty text; the signed
        // casts keep that test working.
        if (w < 0 || w >= static_cast<int>(ident.count) || w >= kLiveBlockWords) break;
        const uint16_t word = ident.data[w];
        const char lo = static_cast<char>(word & 0xff), hi = static_cast<char>(word >> 8);
        if (lo == 0) break;
        bytes += lo;
        if (hi == 0) break;
        bytes += hi;
    }
    wxString text(bytes.c_str(), *wxConvCurrent);
    // An empty result from non-empty bytes means the conversion failed; Latin-1 maps every byte,
    // so this one cannot.
    if (text.empty() && !bytes.empty()) text = wxString(bytes.c_str(), wxConvISO8859_1);
    return text;
}

// Takes no lock itself: TakeDeviceState holds m_snapshotLock while this reads the published block.
IdentTexts ReadIdentTexts(const LiveBlock& ident) {
    IdentTexts t;
    t.devname = IdentText(ident, 1, 16);
    t.serial = IdentText(ident, 17, 16);
    t.swVer = IdentText(ident, 33, 16);
    t.hwVer = IdentText(ident, 49, 8);
    t.opt = IdentText(ident, 57, 8);
    return t;
}

uint32_t FirmwareVersionNumber(const wxString& swVer) {
    wxString rest = swVer;
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        wxString next;
        // Without a dot BeforeFirst returns the whole rest and empties next, so "2.2" ends as 2,
        // 2, 0.
        const wxString part = rest.BeforeFirst('.', &next);
        parts[i] = PartValue(part);
        rest = next;
    }
    // Each part fills one byte, so versions compare as plain integers: "2.2.17" gives 0x20211,
    // equal to kFwReportVersion.
    return (parts[0] << 16) | (parts[1] << 8) | parts[2];
}

wxString WiringSchemeName(unsigned code) {
    return code < 8 ? kWiringSchemeNames[code] : wxString(wxS("неизвестно"));
}

// Bits above 3 are ignored; 0x5 gives "GPS: UART > PPS ".
wxString GpsStatusText(uint16_t gps) {
    static const char* const kBits[4] = {"UART ", "> ANT ", "> PPS ", "> SYNC_OK"};
    wxString text = "GPS: ";
    for (int b = 0; b < 4; ++b)
        if (gps & (1u << b)) text += kBits[b];
    return text;
}

wxString ClockStatusText(const uint16_t* clockWords, const wxDateTime& pcNow) {
    const wxDateTime device = DeviceClockFromWords(clockWords);
    // The prefix tells the user which clock is shown.
    if (device.IsValid()) return "QEL: " + device.Format("%d-%m-%Y %H:%M:%S");
    return "PC: " + pcNow.Format("%d-%m-%Y %H:%M:%S");
}
