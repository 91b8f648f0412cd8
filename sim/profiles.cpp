// Profile register image and the start-up profiles.
#include "sim/profiles.h"

#include <cstdlib>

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

bool BuildStartupProfile(const std::string& name, const StartupContext& ctx, SimProfile* out,
                         std::string* error) {
    SimProfile p(ctx.detectorCount);
    if (name == "empty") {
        // nothing: no logs, no detectors
    } else if (name == "simple") {
        // The simple-mode shape with records: 10-minute values and voltage harmonics.
        for (int n = 0; n < 2; ++n) {
            p.logs[n].recN = 1024;
            p.logs[n].recS = 246;
        }
        int k = 0;
        AddRange(p.logs[0], &k, 11000, 11039);
        AddRange(p.logs[0], &k, 11100, 11105);
        k = 0;
        AddRange(p.logs[1], &k, 12000, 12099);
        EventLog(p.logs[7], 1024);
        SimDetector& d0 = p.detectors[0];
        SetCond(d0.on[0], 5, 16124, 1);
        SetCond(d0.off[0], 1, 16124, 2);
        d0.onAct[0] = 1;
        d0.onAct[1] = 2;
        SimDetector& d1 = p.detectors[1];
        SetCond(d1.on[0], 6, 16125, 0);
        SetCond(d1.off[0], 3, 16125, 0);
        d1.onAct[0] = 8;
    } else if (name.rfind("report:", 0) == 0) {
        char* end = nullptr;
        long days = std::strtol(name.c_str() + 7, &end, 10);
        if (!*(name.c_str() + 7) || *end || days < 1 || days > 366) {
            if (error) *error = "bad report days in '" + name + "'";
            return false;
        }
        int D = int(days);
        int k = 0;
        // Log 0: 10-minute voltage harmonics H1-H40 of each phase, flicker, U0, marker.
        p.logs[0].recS = 246;
        p.logs[0].recN = ReportRecordCount(D, 144, 512);
        AddRange(p.logs[0], &k, 12000, 12079);
        AddRange(p.logs[0], &k, 12450, 12529);
        AddRange(p.logs[0], &k, 12900, 12979);
        AddRange(p.logs[0], &k, 16004, 16006);
        AddRange(p.logs[0], &k, 11024, 11025);
        AddRange(p.logs[0], &k, 16155, 16155);
        // Log 1: interharmonic subgroups H1-H40 and voltage THD.
        k = 0;
        p.logs[1].recS = 246;
        p.logs[1].recN = ReportRecordCount(D, 144, 512);
        AddRange(p.logs[1], &k, 12150, 12229);
        AddRange(p.logs[1], &k, 12600, 12679);
        AddRange(p.logs[1], &k, 13050, 13129);
        AddRange(p.logs[1], &k, 11018, 11023);
        // Log 2: under/over deviations, U2, air temperature, supply voltage.
        k = 0;
        p.logs[2].recS = 22;
        p.logs[2].recN = ReportRecordCount(D, 144, 64);
        AddRange(p.logs[2], &k, 11028, 11039);
        AddRange(p.logs[2], &k, 11026, 11027);
        AddRange(p.logs[2], &k, 16013, 16014);
        // Log 3: 10-second frequency deviation and marker.
        k = 0;
        p.logs[3].recS = 6;
        p.logs[3].recN = ReportRecordCount(D, 8640, 32);
        AddRange(p.logs[3], &k, 16002, 16003);
        AddRange(p.logs[3], &k, 16152, 16152);
        if (ctx.reportLog4) {
            k = 0;
            p.logs[4].recS = 118;
            p.logs[4].recN = ReportRecordCount(D, 144, 256);
            AddRange(p.logs[4], &k, 11000, 11039);
            AddRange(p.logs[4], &k, 11100, 11105);
            AddRange(p.logs[4], &k, 16000, 16014);
            AddRange(p.logs[4], &k, 17000, 17039);
        }
        EventLog(p.logs[7], 3840);
        uint32_t T = ctx.ntpNow + uint32_t(D + 1) * 86400u + 60u;
        struct {
            uint16_t ready;
            uint16_t onFun;
            uint32_t onVal;
            uint16_t offFun;
            uint32_t offVal;
        } kDet[3] = {{16124, 5, 1, 1, 2}, {16121, 5, 1, 1, 2}, {16125, 6, 0, 3, 0}};
        for (int d = 0; d < 3; ++d) {
            SimDetector& det = p.detectors[d];
            SetCond(det.on[0], kDet[d].onFun, kDet[d].ready, kDet[d].onVal);
            SetCond(det.on[1], 2, 19040, T);
            SetCond(det.off[0], kDet[d].offFun, kDet[d].ready, kDet[d].offVal);
        }
        p.detectors[0].onAct[0] = 1;
        p.detectors[0].onAct[1] = 2;
        p.detectors[0].onAct[2] = 3;
        if (ctx.reportLog4) p.detectors[0].onAct[3] = 5;
        p.detectors[1].onAct[0] = 4;
        p.detectors[2].onAct[0] = 8;
    } else if (name == "demo") {
        // Every record size once; the sizes leave the end of the memory inside a KiB.
        int k = 0;
        SimLog& l0 = p.logs[0];  // 32 bytes: clock, markers, one member of a 3-member family
        l0.recS = 6;
        l0.recN = 160;
        AddRange(l0, &k, 19040, 19041);
        AddRange(l0, &k, 16152, 16152);
        AddRange(l0, &k, 16155, 16155);
        AddRange(l0, &k, 1000, 1001);
        k = 0;
        SimLog& l1 = p.logs[1];  // 64 bytes: voltages, currents, deviations, frequency
        l1.recS = 22;
        l1.recN = 160;
        AddRange(l1, &k, 1000, 1005);
        AddRange(l1, &k, 1100, 1105);
        AddRange(l1, &k, 1012, 1017);
        AddRange(l1, &k, 16000, 16001);
        AddRange(l1, &k, 16013, 16014);
        k = 0;
        SimLog& l2 = p.logs[2];  // 128 bytes: voltage harmonics H1-H27 of L1
        l2.recS = 54;
        l2.recN = 160;
        AddRange(l2, &k, 2000, 2053);
        k = 0;
        SimLog& l3 = p.logs[3];  // 256 bytes: energies, 10-minute values, powers
        l3.recS = 118;
        l3.recN = 1500;
        AddRange(l3, &k, 17000, 17039);
        AddRange(l3, &k, 11000, 11039);
        AddRange(l3, &k, 1200, 1236);
        AddRange(l3, &k, 16125, 16125);
        k = 0;
        SimLog& l4 = p.logs[4];  // 512 bytes: angles and the service words
        l4.recS = 246;
        l4.recN = 1500;
        AddRange(l4, &k, 2300, 2399);
        AddRange(l4, &k, 4300, 4399);
        AddRange(l4, &k, 16200, 16208);
        AddRange(l4, &k, 16220, 16227);
        AddRange(l4, &k, 16240, 16245);
        AddRange(l4, &k, 16150, 16155);
        AddRange(l4, &k, 16100, 16101);
        AddRange(l4, &k, 16120, 16125);
        AddRange(l4, &k, 18001, 18004);
        AddRange(l4, &k, 19000, 19004);
        EventLog(p.logs[7], 48);
        p.logs[8].recN = 2;
        SimDetector& d0 = p.detectors[0];
        SetCond(d0.on[0], 5, 16124, 1);
        SetCond(d0.off[0], 1, 16124, 2);
        d0.onAct[0] = 1;
        d0.onAct[1] = 2;
        d0.onAct[2] = 3;
        SimDetector& d1 = p.detectors[1];
        SetCond(d1.on[0], 5, 16123, 1);
        SetCond(d1.off[0], 1, 16123, 2);
        d1.onAct[0] = 4;
        d1.onAct[1] = 5;
        SimDetector& d2 = p.detectors[2];
        SetCond(d2.on[0], 6, 16125, 0);
        SetCond(d2.off[0], 3, 16125, 0);
        d2.onAct[0] = 8;
        d2.onAct[1] = 9;
    } else {
        if (error) *error = "unknown profile '" + name + "'";
        return false;
    }
    *out = p;
    return true;
}

}  // namespace qelsim
