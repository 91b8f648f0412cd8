// Log memory arithmetic of the full profile editor.
#include "config/core/log_sizes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "device/device_profile.h"

// Turns each log's record size and record count into bytes, whole pages and gauge positions,
// reading the profile and never changing it. All sums rest on RecordLength, which treats the
// waveform log apart from the others. The count request functions return plain numbers without an
// upper limit; RecordCountFor is the step that fits such a number to whole pages and to the free
// memory. A log index is used on p.logs unchecked, so it must be valid, except in OtherLogsBytes,
// where it is only compared.
const uint16_t kRecordSizes[kOfferedRecordSizes] = {0, 6, 22, 54, 118, 246};

int RecordSizePosition(uint16_t recS) {
    for (int i = 0; i < kOfferedRecordSizes; ++i)
        if (kRecordSizes[i] == recS) return i;
    return -1;
}

uint64_t RecordLength(int log, uint16_t recS) {
    if (log == kWaveLog) return uint64_t(recS) * 2;
    return recS == 0 ? 0 : (uint64_t(recS) + 10) * 2;
}

uint64_t RecordLength(const DeviceProfile& p, int log) {
    return RecordLength(log, p.logs[log].rec_s);
}

uint64_t MemoryBytes(const DeviceProfile& p) { return uint64_t(p.pages) * p.pageSize; }

uint64_t LogBytes(const DeviceProfile& p, int log) {
    return uint64_t(p.logs[log].rec_n) * RecordLength(p, log);
}

uint64_t OtherLogsBytes(const DeviceProfile& p, int log) {
    uint64_t sum = 0;
    for (int i = 0; i < kLogCount; ++i)
        if (i != log) sum += LogBytes(p, i);
    return sum;
}

uint64_t FreePagesFor(const DeviceProfile& p, int log) {
    const uint64_t memory = MemoryBytes(p), other = OtherLogsBytes(p, log);
    // Both tests guard what follows: a page size of 0 would divide by zero, and the unsigned
    // difference would wrap to a huge number when the other logs overfill the memory.
    if (p.pageSize == 0 || other > memory) return 0;
    return (memory - other) / p.pageSize;
}

uint64_t RamNeed(const DeviceProfile& p) {
    uint64_t sum = 0;
    for (int i = 0; i < kWaveLog; ++i) sum += RecordLength(p, i);
    return sum;
}

// No log has index -1, so the exclusion matches nothing and every log is summed.
uint64_t FlashUse(const DeviceProfile& p) { return OtherLogsBytes(p, -1); }

// Example: record size 246 gives 512 bytes; a request for 10 records needs 5120 bytes, rounded up
// to 2 pages of 4096, which hold 16 records.
uint32_t RecordCountFor(const DeviceProfile& p, int log, uint64_t requested) {
    const uint64_t length = RecordLength(p, log);
    const uint64_t page = p.pageSize;
    if (length == 0 || page == 0) return 0;
    // requested < 2^36 and length < 2^18 in every caller: the product stays in 64 bits.
    const uint64_t need = (requested * length + page - 1) / page;
    // The most whole pages whose records the 32-bit count still holds.
    const uint64_t holdable = uint64_t(std::numeric_limits<uint32_t>::max()) * length / page;
    // The log's own present records do not count against it, since FreePagesFor leaves them out.
    const uint64_t pages = std::min({need, FreePagesFor(p, log), holdable});
    return uint32_t(pages * page / length);
}

uint64_t RecordCountStep(const DeviceProfile& p, int log) {
    const uint64_t length = RecordLength(p, log);
    if (length == 0) return 0;
    if (log == kWaveLog) return 1;
    return p.pageSize / length;
}

uint64_t CountDownRequest(const DeviceProfile& p, int log) {
    const uint64_t n = p.logs[log].rec_n, step = RecordCountStep(p, log);
    // The count is unsigned, so a step larger than it must end at 0 and not wrap.
    return step > n ? 0 : n - step;
}

uint64_t CountUpRequest(const DeviceProfile& p, int log) {
    return uint64_t(p.logs[log].rec_n) + RecordCountStep(p, log);
}

uint64_t CountTimesTenRequest(const DeviceProfile& p, int log) {
    return uint64_t(p.logs[log].rec_n) * 10;
}

uint64_t FloorSqrt(uint64_t x) {
    // A double holds 53 bits, so the root of a large number may be slightly off; the two loops
    // correct it downwards and upwards.
    uint64_t r = uint64_t(std::sqrt(double(x)));
    while (r > 0 && r > x / r) --r;
    while (r + 1 <= x / (r + 1)) ++r;  // without overflow near 2^64
    return r;
}

namespace {

int ClampToInt(uint64_t v) {
    return int(std::min<uint64_t>(v, uint64_t(std::numeric_limits<int>::max())));
}

}  // namespace

MemoryGauges ComputeMemoryGauges(const DeviceProfile& p) {
    MemoryGauges g;
    g.ramTotal = p.settings.ram_limit;
    g.ramUsed = RamNeed(p);
    g.flashTotalKb = MemoryBytes(p) / 1024;
    g.flashUsedKb = FlashUse(p) / 1024;
    g.ramRange = ClampToInt(g.ramTotal);
    g.ramValue = ClampToInt(std::min(g.ramUsed, g.ramTotal));
    // The root makes small use visible: 10485 KB of 1048576 KB is 1 percent, but shows as 102 of
    // 1024.
    g.flashRange = ClampToInt(FloorSqrt(g.flashTotalKb));
    g.flashValue = std::min(ClampToInt(FloorSqrt(g.flashUsedKb)), g.flashRange);
    return g;
}
