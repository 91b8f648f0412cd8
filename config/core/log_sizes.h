// Log memory arithmetic of the full profile editor: record lengths, record counts in whole
// pages within the free memory, the RAM need and the two memory gauges. Plain code on a
// profile, no controls. Byte quantities are 64-bit, so cards of 4 GiB and more work.
#pragma once

#include <cstdint>

struct DeviceProfile;

// Record sizes the size choices offer, in choice order.
constexpr int kOfferedRecordSizes = 6;
extern const uint16_t kRecordSizes[kOfferedRecordSizes];  // 0, 6, 22, 54, 118, 246

// Position of a record size in the size choice; -1 for a size the choice does not offer.
int RecordSizePosition(uint16_t recS);

// Bytes of one record: (rec_s + 10) x 2 for logs 0 to 7 (0 when the log is off), rec_s x 2
// for the waveform log.
uint64_t RecordLength(int log, uint16_t recS);
uint64_t RecordLength(const DeviceProfile& p, int log);

// Pages x page size.
uint64_t MemoryBytes(const DeviceProfile& p);
// rec_n x record length of one log (0 for a log of record size 0).
uint64_t LogBytes(const DeviceProfile& p, int log);
// Bytes of every log but `log` (the waveform log included unless it is `log`).
uint64_t OtherLogsBytes(const DeviceProfile& p, int log);
// Whole pages left for `log` by the others; 0 when they already exceed the memory.
uint64_t FreePagesFor(const DeviceProfile& p, int log);
// One record of each of logs 0 to 7.
uint64_t RamNeed(const DeviceProfile& p);
// Bytes of all logs together.
uint64_t FlashUse(const DeviceProfile& p);

// The record count a request gives: rounded up to whole pages, limited to the free pages and
// to what the 32-bit rec_n holds in whole pages. 0 for a log of record size 0.
uint32_t RecordCountFor(const DeviceProfile& p, int log, uint64_t requested);
// Records the "-" and "+" buttons move by: records per page for logs 0 to 7, one for the
// waveform log, 0 for a log of record size 0.
uint64_t RecordCountStep(const DeviceProfile& p, int log);
// The requests of the four count buttons, from the current rec_n.
uint64_t CountDownRequest(const DeviceProfile& p, int log);
uint64_t CountUpRequest(const DeviceProfile& p, int log);
uint64_t CountTimesTenRequest(const DeviceProfile& p, int log);

// Integer square root, rounded down.
uint64_t FloorSqrt(uint64_t x);

// What the two gauges and their four numbers show. The gauge values are clamped to their
// ranges (a loaded profile may overfill the memory or the RAM); the numbers are the real ones.
struct MemoryGauges {
    int ramRange = 0;
    int ramValue = 0;
    int flashRange = 0;  // floor(sqrt(total KB)): the FLASH gauge works on a square-root scale
    int flashValue = 0;
    uint64_t ramTotal = 0;  // bytes
    uint64_t ramUsed = 0;
    uint64_t flashTotalKb = 0;
    uint64_t flashUsedKb = 0;
};
MemoryGauges ComputeMemoryGauges(const DeviceProfile& p);
