// The logging profile of the device: memory mode, identification, nine logs and sixteen
// detectors, with the checks and XML codecs that work on it without device access.
#pragma once

#include <cstdint>
#include <vector>

#include "device/settings_block.h"

class wxXmlDocument;

// Identification block (registers 1..97) as it stands in the live snapshot's block 1.
struct DevInfo {
    uint32_t count = 0;
    uint32_t first = 0;
    uint32_t used = 0;
    uint16_t data[97] = {};
};

// Word offsets and widths of the identification texts.
enum : int {
    kDevNameWord = 0,
    kSerialWord = 16,
    kSwVerWord = 32,
    kHwVerWord = 48,
    kOptWord = 56,
    kDevModeWord = 96,
};

constexpr int kLogCount = 9;  // logs 0..7 and the waveform log 8
constexpr int kWaveLog = 8;
constexpr int kMaxMapRegs = 246;  // register map entries of logs 0..7
constexpr int kWaveRecordRegs = 12288;
constexpr int kMaxDetectors = 16;

struct LogSetup {
    uint32_t rec_n = 0;
    uint16_t rec_s = 0;
    uint16_t reg[kMaxMapRegs] = {};
};

struct DetCondition {
    uint16_t cop = 0;
    uint16_t fun = 0;
    uint16_t reg = 0;
    uint32_t val = 0;
};

struct DetectorSetup {
    DetCondition on[4];
    uint16_t on_delay = 0;
    uint16_t on_act[4] = {};
    DetCondition off[4];
    uint16_t off_delay = 0;
    uint16_t off_act[4] = {};
    uint16_t state = 0;
};

struct DeviceProfile {
    uint32_t mode = 0;      // 1 = logs on the memory card, 0 = internal memory
    uint32_t pages = 0;     // memory pages available for the logs
    uint32_t pageSize = 0;  // bytes per page
    DevInfo info;
    SettingsBlock settings{};
    LogSetup logs[kLogCount];
    DetectorSetup detectors[kMaxDetectors];
};

// Result codes of CheckProfileMemory.
enum : int {
    kProfileFits = 0,
    kProfileTooLarge = 4,     // logs exceed the memory
    kProfileRamExceeded = 5,  // record buffers exceed the device RAM
    kProfileNotAligned = 6,   // a log is not a whole number of pages
};

// Registers of the profile in the device (1-based).
uint32_t LogHeaderRegister(int log);         // 22000 + 50 n, 22380 for the waveform log
uint32_t LogMapRegister(int log, int part);  // part 0: 54 regs, 1: 100 regs, 2: 92 regs
uint32_t DetectorBaseRegister(int det);
constexpr uint32_t kRegProfileCommand = 23205;
constexpr uint32_t kRegProfileError = 23206;
constexpr uint32_t kRegFormatProgress = 23208;
constexpr uint32_t kRegSdMode = 30005;

// Fills the memory layout of a fresh profile from its settings copy (internal memory or card).
void ApplyFreshLayout(DeviceProfile* p);

int CheckProfileMemory(const DeviceProfile* p, uint32_t* totalKb, uint32_t* ramBytes);

// Fixed register lists of the templates, one entry per register word: the event log
// (EVT_DATA_E1..E6) and the report's logs 0 to 3.
const std::vector<uint16_t>& EventLogList();
const std::vector<uint16_t>& ReportListA();     // log 0: voltage harmonic subgroups, flicker
const std::vector<uint16_t>& ReportListB();     // log 1: current harmonic subgroups, THD
const std::vector<uint16_t>& ReportListC();     // log 2: deviations, unbalance, T_AIR, U_POWER
const std::vector<uint16_t>& ReportLog3List();  // log 3: DFREQ_10S, MARKER_10S

// Layout checks of the simple-mode and report-mode editors (pure functions).
bool IsSimpleModeLayout(const DeviceProfile& p, int detectorCount);
bool IsReportModeLayout(const DeviceProfile& p, int detectorCount);

// Firmware version number (a<<16)|(b<<8)|c of a dotted text held in identification words;
// texts without three numeric parts rank as 0.
uint32_t VersionFromInfoText(const DevInfo& info, int word, int words);

// Profile file codecs. The reader works on a profile already filled as a fresh one for the
// connected device and reads by position; detectorCount is the link's detector count.
[[nodiscard]] int WriteProfileXml(wxXmlDocument& doc, const DeviceProfile& p);
[[nodiscard]] int ReadProfileXml(const wxXmlDocument& doc, DeviceProfile* p, int detectorCount);

// Settings file codecs.
[[nodiscard]] int WriteSettingsXml(wxXmlDocument& doc, const SettingsBlock& s);
[[nodiscard]] int ReadSettingsXml(const wxXmlDocument& doc, SettingsBlock* s);
