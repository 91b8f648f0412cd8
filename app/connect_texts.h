// Texts of the connect sequence and the status line computed from the device's words:
// identification texts, firmware version number, wiring scheme, GPS state and clock.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>

struct LiveBlock;

constexpr uint32_t kFwReportVersion = 0x20211;  // 2.2.17: modified report mode
constexpr uint32_t kFwDetectors16 = 0x30104;    // 3.1.4: 16 detectors

// The identification texts of block 1 (registers 1 to 97).
struct IdentTexts {
    wxString devname;  // registers 1-16
    wxString serial;   // 17-32
    wxString swVer;    // 33-48
    wxString hwVer;    // 49-56
    wxString opt;      // 57-64
};

// 8-bit text of regCount registers from firstReg of block 1 (first character in the low
// byte), up to the first NUL and never past the range, from the system's 8-bit code page
// (bytes that do not convert are taken one character each).
wxString IdentText(const LiveBlock& ident, int firstReg, int regCount);
IdentTexts ReadIdentTexts(const LiveBlock& ident);

// (a << 16) | (b << 8) | c of "a.b.c", low 8 bits of each part, each from its leading
// digits; a missing or non-numeric part counts as 0.
uint32_t FirmwareVersionNumber(const wxString& swVer);

// Name of a wiring-scheme code 0 to 7; "неизвестно" for any other code.
wxString WiringSchemeName(unsigned code);

// "GPS: " and the texts of the set bits 0 to 3 of the GPS state word.
wxString GpsStatusText(uint16_t gps);

// "QEL: " and the device clock of the six clock words when they make a valid date and time,
// else "PC: " and pcNow; both as "%d-%m-%Y %H:%M:%S".
wxString ClockStatusText(const uint16_t* clockWords, const wxDateTime& pcNow);
