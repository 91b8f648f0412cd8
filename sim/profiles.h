// The logging profile as the device holds it (log headers and maps, detectors), its register
// image, and the start-up profiles of the simulator (empty, simple, report:D, demo).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelsim {

const int kMapEntries = 246;
const int kWaveWords = 12288;

struct SimLog {
    uint32_t recN = 0;
    uint16_t recS = 0;  // log 8: fixed at kWaveWords
    std::vector<uint16_t> map = std::vector<uint16_t>(kMapEntries, 0);
};

struct SimCondition {
    uint16_t cop = 0, fun = 0, reg = 0;
    uint32_t val = 0;
};

struct SimDetector {
    SimCondition on[4], off[4];
    uint16_t onDelay = 0, offDelay = 0;
    uint16_t onAct[4] = {0, 0, 0, 0}, offAct[4] = {0, 0, 0, 0};
    bool Empty() const;
};

struct SimProfile {
    SimLog logs[9];
    std::vector<SimDetector> detectors;  // 8 or 16

    SimProfile(int detectorCount = 16);
    // Bytes of one record of log n (0 when the log takes no space).
    uint64_t RecordBytes(int n) const;

    using Getter = std::function<uint16_t(int reg)>;
    using Setter = std::function<void(int reg, uint16_t v)>;
    static SimProfile FromRegisters(const Getter& get, int detectorCount);
    void ToRegisters(const Setter& set) const;
};

// Base register of detector d.
inline int SimDetectorBase(int d) { return d < 8 ? 20000 + 200 * d : 36000 + 200 * (d - 8); }

// Register of map entry k of log n (0-7).
int SimMapRegister(int n, int k);

// What the start-up profiles depend on.
struct StartupContext {
    int detectorCount = 16;
    bool reportLog4 = true;  // firmware 2.2.17 or newer
    uint32_t ntpNow = 0;     // device seconds at start-up
};

// Builds the start-up profile `name` (empty, simple, report:D, demo); false for an unknown name.
bool BuildStartupProfile(const std::string& name, const StartupContext& ctx, SimProfile* out,
                         std::string* error = nullptr);

// Whether `name` is a start-up profile BuildStartupProfile knows (report:D with D = 1-366).
bool ValidStartupProfileName(const std::string& name);

// Record count of a report log sized for `days` + 1 days (one spare 4096-byte page).
uint32_t ReportRecordCount(int days, uint32_t perDay, uint32_t recordBytes);

}  // namespace qelsim
