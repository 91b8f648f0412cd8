// One log record as the read-out decodes it, with the log's map taken from the input too
// (the map comes from the device): byte 0 the log, byte 1 the map length, then the map
// (big-endian words) and the record (rec_s + 10 words; missing bytes are 0xFF). With bit 7
// of byte 0 set the record gets its right checksum, so the decoder behind the check is reached.
#include "device/device_profile.h"
#include "device/log_database.h"
#include "device/udp_transfer.h"
#include "fuzz/fuzz_common.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int log = data[0] % 8;
    const int recS = data[1] % (kMaxMapRegs + 1);
    DeviceProfile p;
    p.logs[log].rec_n = 1;
    p.logs[log].rec_s = uint16_t(recS);
    size_t at = 2;
    for (int i = 0; i < recS; ++i, at += 2)
        p.logs[log].reg[i] =
            at + 1 < size ? uint16_t((data[at] << 8) | data[at + 1]) : uint16_t(1000 + i);
    std::vector<uint8_t> record(size_t(recS + kRecordHeaderWords) * 2, 0xFF);
    if (at < size) std::memcpy(record.data(), data + at, std::min(record.size(), size - at));
    if (data[0] & 0x80) {
        const uint16_t crc = CalcCrc16(record.data(), int64_t(record.size()) - 2);
        record[record.size() - 2] = uint8_t(crc >> 8);
        record[record.size() - 1] = uint8_t(crc);
    }
    ScaleTable scales;
    for (double& d : scales.divisor) d = 1.0;
    const std::vector<int> families = CollectLogFamilies(log, p);
    std::vector<LogRow> rows;
    LogRecordParser parser;
    const int rc = parser.Parse(log, p, families, record.data(), rows, scales);
    QELFUZZ_CHECK(rc == 0 || rows.empty());
    QELFUZZ_CHECK(rows.size() <= families.size());
    // A second record through the same parser sees nothing of the first.
    std::vector<LogRow> again;
    QELFUZZ_CHECK(parser.Parse(log, p, families, record.data(), again, scales) == rc);
    QELFUZZ_CHECK(again.size() == rows.size());
    return 0;
}
