// Profile memory check, register layout of the profile, and the layout checks that tell
// whether a profile has the shape of the simple-mode or the report-mode editor.
#include <cstring>
#include <vector>

#include "device/device_profile.h"

// Computes the register addresses of logs and detectors, checks that a profile's logs fit the
// device memory, and tells whether a profile has one of two fixed layouts. The layout tests
// compare logs and detectors with expected values through small equality helpers and register
// lists built on first use, and end at the first mismatch. ApplyFreshLayout is the one function
// here that changes a profile. VersionFromInfoText packs a dotted version into a number that can
// be compared.
uint32_t LogHeaderRegister(int log) { return log == kWaveLog ? 22380 : 22000 + 50 * log; }

// A log's map lies in three separate blocks: for log 1 part 0 is at 22500, part 1 at 32500, and
// any other part number gives 32600.
uint32_t LogMapRegister(int log, int part) {
    switch (part) {
        case 0:
            return 22400 + 100 * log;
        case 1:
            return 32000 + 500 * log;
        default:
            return 32100 + 500 * log;
    }
}

// Detectors from 8 up sit in a second block: detector 7 is at 21400, 8 at 36000 and 9 at 36200.
uint32_t DetectorBaseRegister(int det) {
    return det < 8 ? 20000 + 200 * det : 36000 + 200 * (det - 8);
}

void ApplyFreshLayout(DeviceProfile* p) {
    p->mode = 0;
    p->pages = 372;
    p->pageSize = 4096;
    // The settings must be filled in before the call, because they choose the memory: 372 pages of
    // 4096 bytes (1488 KiB), or sd_size pages of 512 bytes.
    if (p->settings.sd_mode != 0) {
        p->mode = 1;
        p->pages = p->settings.sd_size;
        p->pageSize = 512;
    }
    p->logs[kWaveLog].rec_s = kWaveRecordRegs;
}

// Takes the logs in order and returns at the first rule broken, so the two outputs, either of
// which may be null, are written only when the profile fits.
int CheckProfileMemory(const DeviceProfile* p, uint32_t* totalKb, uint32_t* ramBytes) {
    // 64-bit throughout: a card of 2^23 pages of 512 bytes is 4 GiB.
    const uint64_t capacity = uint64_t(p->pages) * p->pageSize;
    uint64_t total = 0;
    uint64_t ram = 0;
    for (int i = 0; i < kLogCount; ++i) {
        const LogSetup& log = p->logs[i];
        if (log.rec_s == 0) continue;
        // Logs below kWaveLog carry 20 extra bytes per record. With rec_s 246 a record is 512
        // bytes, so 128 records fill exactly 16 pages of 4096.
        const uint64_t recordBytes = i < kWaveLog ? 2ull * log.rec_s + 20 : 2ull * log.rec_s;
        const uint64_t logBytes = uint64_t(log.rec_n) * recordBytes;
        total += logBytes;
        // The zero test must stay first, as it keeps the remainder from dividing by zero. A log
        // with rec_n 0 passes as aligned, but its record still counts towards the RAM below.
        if (p->pageSize == 0 || logBytes % p->pageSize != 0) return kProfileNotAligned;
        if (total > capacity) return kProfileTooLarge;
        if (i < kWaveLog) {
            // RAM is charged one record per log, however many records the log keeps.
            ram += recordBytes;
            if (ram > p->settings.ram_limit) return kProfileRamExceeded;
        }
    }
    // Rounded down: three pages of 512 bytes, 1536 in total, are reported as 1.
    if (totalKb) *totalKb = uint32_t(total / 1024);
    if (ramBytes) *ramBytes = uint32_t(ram);
    return kProfileFits;
}

namespace {

bool SameCondition(const DetCondition& c, uint16_t cop, uint16_t fun, uint16_t reg, uint32_t val) {
    return c.cop == cop && c.fun == fun && c.reg == reg && c.val == val;
}

bool EmptyCondition(const DetCondition& c) { return SameCondition(c, 0, 0, 0, 0); }

bool EmptyDetector(const DetectorSetup& d) {
    for (int k = 0; k < 4; ++k) {
        if (!EmptyCondition(d.on[k]) || !EmptyCondition(d.off[k])) return false;
        if (d.on_act[k] != 0 || d.off_act[k] != 0) return false;
    }
    return d.on_delay == 0 && d.off_delay == 0;
}

bool EmptyLog(const LogSetup& l) {
    if (l.rec_n != 0 || l.rec_s != 0) return false;
    for (uint16_t r : l.reg)
        if (r != 0) return false;
    return true;
}

// Map entries [0, list.size()) equal the list and entries from list.size() up to `zeroUpTo` are 0.
bool MapIs(const LogSetup& l, const std::vector<uint16_t>& list, int zeroUpTo = kMaxMapRegs) {
    // Entries are compared place by place, so the order of the list matters, and the list must not
    // be longer than the map.
    for (size_t i = 0; i < list.size(); ++i)
        if (l.reg[i] != list[i]) return false;
    for (int i = int(list.size()); i < zeroUpTo; ++i)
        if (l.reg[i] != 0) return false;
    return true;
}

bool ActsAre(const uint16_t* acts, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return acts[0] == a && acts[1] == b && acts[2] == c && acts[3] == d;
}

// A detector that holds exactly on condition 0, off condition 0 and its on actions; on
// condition 1 is skipped when skipOn1 is set (the report's common start).
bool DetectorIs(const DetectorSetup& d, const DetCondition& on0, const DetCondition& off0,
                const uint16_t (&onAct)[4], bool skipOn1) {
    if (!SameCondition(d.on[0], on0.cop, on0.fun, on0.reg, on0.val)) return false;
    if (!SameCondition(d.off[0], off0.cop, off0.fun, off0.reg, off0.val)) return false;
    if (!ActsAre(d.on_act, onAct[0], onAct[1], onAct[2], onAct[3])) return false;
    for (int k = 1; k < 4; ++k) {
        if (!(skipOn1 && k == 1) && !EmptyCondition(d.on[k])) return false;
        if (!EmptyCondition(d.off[k])) return false;
    }
    return d.on_delay == 0 && d.off_delay == 0 && ActsAre(d.off_act, 0, 0, 0, 0);
}

bool UpperDetectorsOk(const DeviceProfile& p, int detectorCount) {
    // With any count other than 16, detectors 8 to 15 are not looked at and may hold anything.
    if (detectorCount != 16) return true;
    for (int d = 8; d < 16; ++d)
        if (!EmptyDetector(p.detectors[d])) return false;
    return true;
}

// Spans include both ends and keep the order given. The counter is 32 bits wide so that a span
// ending at 65535 would still finish.
std::vector<uint16_t> Range(std::initializer_list<std::pair<uint16_t, uint16_t>> spans) {
    std::vector<uint16_t> v;
    for (auto [a, b] : spans)
        for (uint32_t r = a; r <= b; ++r) v.push_back(uint16_t(r));
    return v;
}

// Accepts 0 or a power of two from 128 up to the limit of the mode: outside mode 1 that is 128,
// 256, 512 or 1024, while 384 fails.
bool AllowedSimpleCount(uint32_t n, uint32_t mode) {
    if (n == 0) return true;
    const uint32_t maxCount = mode == 1 ? 1048576u : 1024u;
    for (uint32_t v = 128; v <= maxCount; v *= 2)
        if (n == v) return true;
    return false;
}

bool DaysInRange(uint32_t days) { return days >= 2 && days <= 32; }

}  // namespace

const std::vector<uint16_t>& EventLogList() {
    static const std::vector<uint16_t> v = Range({{16240, 16245}});
    return v;
}

const std::vector<uint16_t>& ReportListA() {
    // The spans give 246 entries, the record length IsReportModeLayout asks of log 0. Entry 79 is
    // 12079 and entry 80 is 12450.
    static const std::vector<uint16_t> v = Range({{12000, 12079},
                                                  {12450, 12529},
                                                  {12900, 12979},
                                                  {16004, 16006},
                                                  {11024, 11025},
                                                  {16155, 16155}});
    return v;
}

const std::vector<uint16_t>& ReportListB() {
    static const std::vector<uint16_t> v =
        Range({{12150, 12229}, {12600, 12679}, {13050, 13129}, {11018, 11023}});
    return v;
}

const std::vector<uint16_t>& ReportListC() {
    static const std::vector<uint16_t> v =
        Range({{11028, 11033}, {11034, 11039}, {11026, 11027}, {16013, 16014}});
    return v;
}

const std::vector<uint16_t>& ReportLog3List() {
    static const std::vector<uint16_t> v = Range({{16002, 16003}, {16152, 16152}});
    return v;
}

// The maps of logs 0 and 1 are not compared, and the counts of logs 0, 1 and 7 are judged one by
// one, so they may differ.
bool IsSimpleModeLayout(const DeviceProfile& p, int detectorCount) {
    // Logs.
    for (int n = 0; n < 2; ++n)
        if (p.logs[n].rec_s != 246 || !AllowedSimpleCount(p.logs[n].rec_n, p.mode)) return false;
    for (int n = 2; n <= 6; ++n)
        if (!EmptyLog(p.logs[n])) return false;
    const LogSetup& ev = p.logs[7];
    if (ev.rec_s != 6 || !AllowedSimpleCount(ev.rec_n, p.mode) || !MapIs(ev, EventLogList()))
        return false;
    if (p.logs[kWaveLog].rec_n != 0) return false;

    // Detectors 0..7.
    const DetectorSetup& d0 = p.detectors[0];
    // The register may be any from 16120 to 16124, but the off condition must name the same one,
    // so it is read first and put into both expected conditions.
    const uint16_t r = d0.on[0].reg;
    if (r < 16120 || r > 16124) return false;
    if (!DetectorIs(d0, {0, 5, r, 1}, {0, 1, r, 2}, {1, 2, 0, 0}, false)) return false;
    if (!DetectorIs(p.detectors[1], {0, 6, 16125, 0}, {0, 3, 16125, 0}, {8, 0, 0, 0}, false))
        return false;
    for (int d = 2; d < 8; ++d)
        if (!EmptyDetector(p.detectors[d])) return false;
    return UpperDetectorsOk(p, detectorCount);
}

bool IsReportModeLayout(const DeviceProfile& p, int detectorCount) {
    const LogSetup* L = p.logs;
    // The day count taken from log 0 binds logs 1 to 4. For example, 4320 records give 30 days,
    // and log 3, at 8640 a day, then needs 259200.
    const uint32_t days = L[0].rec_n / 144;

    // Logs and one common logging period.
    if (!DaysInRange(days)) return false;
    if (L[0].rec_s != 246 || !MapIs(L[0], ReportListA())) return false;
    if (L[1].rec_n / 144 != days || L[1].rec_s != 246 || !MapIs(L[1], ReportListB())) return false;
    if (L[2].rec_n / 144 != days || L[2].rec_s != 22 || !MapIs(L[2], ReportListC())) return false;
    if (L[3].rec_n / 8640 != days || L[3].rec_s != 6 || !MapIs(L[3], ReportLog3List()))
        return false;
    if (L[4].rec_n / 144 != days || L[4].rec_s != 118) return false;
    // The first 118 entries, as many as the record length, are free; the rest must be zero.
    for (int i = 118; i < kMaxMapRegs; ++i)
        if (L[4].reg[i] != 0) return false;
    if (!EmptyLog(L[5]) || !EmptyLog(L[6])) return false;
    if (L[7].rec_n != 3840 || L[7].rec_s != 6 || !MapIs(L[7], EventLogList())) return false;
    if (L[kWaveLog].rec_n != 0) return false;

    // Common start of detectors 0..2 on the device time.
    const DetectorSetup* D = p.detectors;
    // The start value itself is free, but detectors 0 to 2 must share it. As on condition 1 is
    // settled here, the DetectorIs calls below skip it.
    const uint32_t t = D[0].on[1].val;
    for (int d = 0; d < 3; ++d)
        if (!SameCondition(D[d].on[1], 0, 2, 19040, t)) return false;

    if (!DetectorIs(D[0], {0, 5, 16124, 1}, {0, 1, 16124, 2}, {1, 2, 3, 5}, true)) return false;
    if (!DetectorIs(D[1], {0, 5, 16121, 1}, {0, 1, 16121, 2}, {4, 0, 0, 0}, true)) return false;
    if (!DetectorIs(D[2], {0, 6, 16125, 0}, {0, 3, 16125, 0}, {8, 0, 0, 0}, true)) return false;
    for (int d = 3; d < 8; ++d)
        if (!EmptyDetector(D[d])) return false;
    return UpperDetectorsOk(p, detectorCount);
}

// Reads two characters per word, low byte first. The text "3.1.4" gives 0x030104; a missing number
// or dot gives 0, and whatever follows the third number is ignored.
uint32_t VersionFromInfoText(const DevInfo& info, int word, int words) {
    char text[65] = {};
    int n = 0;
    for (int i = 0; i < words && n < 64; ++i) {
        text[n++] = char(info.data[word + i] & 0xFF);
        text[n++] = char(info.data[word + i] >> 8);
    }
    text[n] = '\0';
    uint32_t parts[3] = {0, 0, 0};
    const char* s = text;
    for (int k = 0; k < 3; ++k) {
        if (*s < '0' || *s > '9') return 0;
        uint32_t v = 0;
        while (*s >= '0' && *s <= '9') v = v * 10 + uint32_t(*s++ - '0');
        // Cut to 8 bits so that a part cannot spill into its neighbour: 260 becomes 4.
        parts[k] = v % 256;
        if (k < 2) {
            if (*s != '.') return 0;
            ++s;
        }
    }
    return (parts[0] << 16) | (parts[1] << 8) | parts[2];
}
