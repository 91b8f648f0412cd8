// The firmware update sequence: tell the device over Modbus/TCP which file to fetch, serve it
// over TFTP and report every step as a log line. Runs without a window.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstdint>

// Device registers of the update, numbered from 1.
constexpr int kRegVersion = 33;
constexpr int kRegVersionCount = 16;
constexpr int kRegUpdateCommand = 27000;
constexpr int kRegUpdateAddress = 27001;
constexpr int kRegUpdateAddressCount = 4;
constexpr int kRegFileName = 27005;
constexpr int kRegFileNameCount = 32;
constexpr size_t kMaxFileNameChars = 64;

struct UpdateParams {
    wxString address;  // dotted IPv4 of the device
    int modbusPort = 502;
    int tftpPort = 69;      // 0 means 69
    wxString firmwareFile;  // full path; empty when none was chosen
    int requestWaitMs = 15000;
    int modbusTimeoutMs = 1000;
    int modbusRetries = 3;
};

// Where the sequence reports: one call per log line, and the error boxes.
class UpdateSink {
  public:
    virtual ~UpdateSink() = default;
    virtual void Log(const wxString& line) = 0;
    virtual void Error(const wxString& text, const wxString& caption) = 0;
};

enum class UpdateOutcome {
    kNoFile,
    kNameTooLong,
    kOpenFailed,
    kVersionFailed,
    kAddressFailed,
    kNameFailed,
    kTftpFailed,
    kIncomplete,  // a wait for a request failed before two transfers succeeded
    kDone,
};

UpdateOutcome RunUpdate(const UpdateParams& params, UpdateSink& sink);

// The 32 file-name registers: 64 bytes of the 8-bit code page, NUL-padded, byte 2k in the low
// byte of register k.
std::array<uint16_t, kRegFileNameCount> FileNameRegisters(const wxString& name);
