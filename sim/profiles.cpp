// Profile register image and the start-up profiles.
#include "sim/profiles.h"

#include <cstdlib>
#include <utility>

namespace qelsim {

namespace {

const uint16_t kEventMap[6] = {16240, 16241, 16242, 16243, 16244, 16245};

void SetCond(SimCondition& c, uint16_t fun, uint16_t reg, uint32_t val) {
    c.cop = 0;
    c.fun = fun;
    c.reg = reg;
    c.val = val;
}

// Appends the register numbers lo..hi to a map from position *k on.
void AddRange(SimLog& log, int* k, int lo, int hi) {
    for (int r = lo; r <= hi && *k < kMapEntries; ++r) log.map[(*k)++] = uint16_t(r);
}

void EventLog(SimLog& log, uint32_t recN) {
    log.recN = recN;
    log.recS = 6;
    for (int k = 0; k < 6; ++k) log.map[k] = kEventMap[k];
}

}  // namespace

bool SimDetector::Empty() const {
    for (int k = 0; k < 4; ++k) {
        const SimCondition* cs[2] = {&on[k], &off[k]};
        for (const SimCondition* c : cs)
            if (c->cop || c->fun || c->reg || c->val) return false;
        if (onAct[k] || offAct[k]) return false;
    }
    return onDelay == 0 && offDelay == 0;
}

SimProfile::SimProfile(int detectorCount) : detectors(size_t(detectorCount)) {
    logs[8].recS = kWaveWords;
}

uint64_t SimProfile::RecordBytes(int n) const {
    if (n == 8) return logs[8].recN ? uint64_t(kWaveWords) * 2 : 0;
    return logs[n].recS && logs[n].recN ? (uint64_t(logs[n].recS) + 10) * 2 : 0;
}

int SimMapRegister(int n, int k) {
    if (k < 54) return 22400 + 100 * n + k;
    if (k < 154) return 32000 + 500 * n + (k - 54);
    return 32100 + 500 * n + (k - 154);
}

SimProfile SimProfile::FromRegisters(const Getter& get, int detectorCount) {
    SimProfile p(detectorCount);
    for (int n = 0; n < 8; ++n) {
        int h = 22000 + 50 * n;
        p.logs[n].recN = (uint32_t(get(h)) << 16) | get(h + 1);
        p.logs[n].recS = get(h + 2);
        for (int k = 0; k < kMapEntries; ++k) p.logs[n].map[k] = get(SimMapRegister(n, k));
    }
    p.logs[8].recN = get(22380);
    for (int d = 0; d < detectorCount; ++d) {
        SimDetector& det = p.detectors[d];
        int b = SimDetectorBase(d);
        auto cond = [&](SimCondition& c, int at) {
            c.cop = get(at);
            c.fun = get(at + 1);
            c.reg = get(at + 2);
            c.val = (uint32_t(get(at + 3)) << 16) | get(at + 4);
        };
        for (int k = 0; k < 4; ++k) {
            cond(det.on[k], b + 20 * k);
            cond(det.off[k], b + 100 + 20 * k);
            det.onAct[k] = get(b + 90 + k);
            det.offAct[k] = get(b + 190 + k);
        }
        det.onDelay = get(b + 80);
        det.offDelay = get(b + 180);
    }
    return p;
}

void SimProfile::ToRegisters(const Setter& set) const {
    for (int n = 0; n < 8; ++n) {
        int h = 22000 + 50 * n;
        set(h, uint16_t(logs[n].recN >> 16));
        set(h + 1, uint16_t(logs[n].recN & 0xFFFF));
        set(h + 2, logs[n].recS);
        for (int k = 0; k < kMapEntries; ++k) set(SimMapRegister(n, k), logs[n].map[k]);
    }
    set(22380, uint16_t(logs[8].recN & 0xFFFF));
    for (size_t d = 0; d < detectors.size(); ++d) {
        const SimDetector& det = detectors[d];
        int b = SimDetectorBase(int(d));
        auto cond = [&](const SimCondition& c, int at) {
            set(at, c.cop);
            set(at + 1, c.fun);
            set(at + 2, c.reg);
            set(at + 3, uint16_t(c.val >> 16));
            set(at + 4, uint16_t(c.val & 0xFFFF));
        };
        for (int k = 0; k < 4; ++k) {
            cond(det.on[k], b + 20 * k);
            cond(det.off[k], b + 100 + 20 * k);
            set(b + 90 + k, det.onAct[k]);
            set(b + 190 + k, det.offAct[k]);
        }
        set(b + 80, det.onDelay);
        set(b + 180, det.offDelay);
    }
}

uint32_t ReportRecordCount(int days, uint32_t perDay, uint32_t recordBytes) {
    uint64_t bytes = uint64_t(days + 1) * perDay * recordBytes;
    uint64_t pages = bytes / 4096 + (bytes % 4096 ? 2 : 1);
    return uint32_t(pages * 4096 / recordBytes);
}

namespace {

// One log of a start-up profile: register ranges filled into its map in order.
struct LogShape {
    int log;
    uint16_t recS;
    uint32_t recN;                            // fixed count, or
    uint32_t perDay;                          // records a day, sized for the report's days
    bool newFirmwareOnly;                     // only with StartupContext::reportLog4
    std::vector<std::pair<int, int>> ranges;  // lo..hi
};

// One detector: the "on" and "off" conditions on a state register and its actions.
struct DetectorShape {
    uint16_t onFun, onReg;
    uint32_t onVal;
    uint16_t offFun, offReg;
    uint32_t offVal;
    std::vector<uint16_t> actions;  // onAct[0..]
    uint16_t newFirmwareAction;     // appended with StartupContext::reportLog4; 0 = none
};

struct ProfileShape {
    const char* name;
    bool days;  // takes ":D", the report's length in days
    std::vector<LogShape> logs;
    uint32_t eventRecords;  // log 7, 0 = none
    uint32_t waveRecords;   // log 8
    std::vector<DetectorShape> detectors;
    bool untilReportEnd;  // detectors also need NTP_TIME <= the end of the report + 60 s
};

const std::vector<ProfileShape>& Shapes() {
    // clang-format off
    static const std::vector<ProfileShape> shapes = {
        {"empty", false, {}, 0, 0, {}, false},
        // The simple-mode shape with records: 10-minute values and voltage harmonics.
        {"simple", false,
         {{0, 246, 1024, 0, false, {{11000, 11039}, {11100, 11105}}},
          {1, 246, 1024, 0, false, {{12000, 12099}}}},
         1024, 0,
         {{5, 16124, 1, 1, 16124, 2, {1, 2}, 0},
          {6, 16125, 0, 3, 16125, 0, {8}, 0}},
         false},
        {"report", true,
         // Log 0: 10-minute voltage harmonics H1-H40 of each phase, flicker, U0, marker.
         {{0, 246, 0, 144, false,
           {{12000, 12079}, {12450, 12529}, {12900, 12979}, {16004, 16006}, {11024, 11025},
            {16155, 16155}}},
          // Log 1: interharmonic subgroups H1-H40 and voltage THD.
          {1, 246, 0, 144, false, {{12150, 12229}, {12600, 12679}, {13050, 13129}, {11018, 11023}}},
          // Log 2: under/over deviations, U2, air temperature, supply voltage.
          {2, 22, 0, 144, false, {{11028, 11039}, {11026, 11027}, {16013, 16014}}},
          // Log 3: 10-second frequency deviation and marker.
          {3, 6, 0, 8640, false, {{16002, 16003}, {16152, 16152}}},
          {4, 118, 0, 144, true, {{11000, 11039}, {11100, 11105}, {16000, 16014}, {17000, 17039}}}},
         3840, 0,
         {{5, 16124, 1, 1, 16124, 2, {1, 2, 3}, 5},
          {5, 16121, 1, 1, 16121, 2, {4}, 0},
          {6, 16125, 0, 3, 16125, 0, {8}, 0}},
         true},
        // Every record size once; the sizes leave the end of the memory inside a KiB.
        {"demo", false,
         // 32 bytes: clock, markers, one member of a 3-member family
         {{0, 6, 160, 0, false, {{19040, 19041}, {16152, 16152}, {16155, 16155}, {1000, 1001}}},
          // 64 bytes: voltages, currents, deviations, frequency
          {1, 22, 160, 0, false,
           {{1000, 1005}, {1100, 1105}, {1012, 1017}, {16000, 16001}, {16013, 16014}}},
          // 128 bytes: voltage harmonics H1-H27 of L1
          {2, 54, 160, 0, false, {{2000, 2053}}},
          // 256 bytes: energies, 10-minute values, powers
          {3, 118, 1500, 0, false, {{17000, 17039}, {11000, 11039}, {1200, 1236}, {16125, 16125}}},
          // 512 bytes: angles and the service words
          {4, 246, 1500, 0, false,
           {{2300, 2399}, {4300, 4399}, {16200, 16208}, {16220, 16227}, {16240, 16245},
            {16150, 16155}, {16100, 16101}, {16120, 16125}, {18001, 18004}, {19000, 19004}}}},
         48, 2,
         {{5, 16124, 1, 1, 16124, 2, {1, 2, 3}, 0},
          {5, 16123, 1, 1, 16123, 2, {4, 5}, 0},
          {6, 16125, 0, 3, 16125, 0, {8, 9}, 0}},
         false},
    };
    // clang-format on
    return shapes;
}

// The shape `name` stands for, with its days; nullptr with a message for a bad name.
const ProfileShape* FindShape(const std::string& name, int* days, std::string* error) {
    size_t colon = name.find(':');
    std::string base = name.substr(0, colon);
    for (const ProfileShape& s : Shapes()) {
        if (base != s.name || s.days != (colon != std::string::npos)) continue;
        *days = 0;
        if (s.days) {
            const char* text = name.c_str() + colon + 1;
            char* end = nullptr;
            long d = std::strtol(text, &end, 10);
            if (!*text || *end || d < 1 || d > 366) {
                if (error) *error = "bad report days in '" + name + "'";
                return nullptr;
            }
            *days = int(d);
        }
        return &s;
    }
    if (error) *error = "unknown profile '" + name + "'";
    return nullptr;
}

}  // namespace

bool ValidStartupProfileName(const std::string& name) {
    int days;
    return FindShape(name, &days, nullptr) != nullptr;
}

bool BuildStartupProfile(const std::string& name, const StartupContext& ctx, SimProfile* out,
                         std::string* error) {
    int days = 0;
    const ProfileShape* shape = FindShape(name, &days, error);
    if (!shape) return false;
    SimProfile p(ctx.detectorCount);
    for (const LogShape& l : shape->logs) {
        if (l.newFirmwareOnly && !ctx.reportLog4) continue;
        SimLog& log = p.logs[l.log];
        log.recS = l.recS;
        log.recN =
            l.perDay ? ReportRecordCount(days, l.perDay, (uint32_t(l.recS) + 10) * 2) : l.recN;
        int k = 0;
        for (const auto& r : l.ranges) AddRange(log, &k, r.first, r.second);
    }
    if (shape->eventRecords) EventLog(p.logs[7], shape->eventRecords);
    p.logs[8].recN = shape->waveRecords;
    const uint32_t reportEnd = ctx.ntpNow + uint32_t(days + 1) * 86400u + 60u;
    for (size_t d = 0; d < shape->detectors.size(); ++d) {
        const DetectorShape& ds = shape->detectors[d];
        SimDetector& det = p.detectors[d];
        SetCond(det.on[0], ds.onFun, ds.onReg, ds.onVal);
        SetCond(det.off[0], ds.offFun, ds.offReg, ds.offVal);
        if (shape->untilReportEnd) SetCond(det.on[1], 2, 19040, reportEnd);
        size_t k = 0;
        for (; k < ds.actions.size(); ++k) det.onAct[k] = ds.actions[k];
        if (ds.newFirmwareAction && ctx.reportLog4) det.onAct[k] = ds.newFirmwareAction;
    }
    *out = p;
    return true;
}

}  // namespace qelsim
