// A whole .bin as the read-out turns it into the log database and waveform files. Bytes 0-8
// give the record counts of logs 0-7 (0-4) and of the waveform log (0-2) of a fixed profile,
// byte 9 bit 0 makes every record's checksum right (so the decoder is reached); the rest is
// the file.
#include <wx/filename.h>

#include <cstring>

#include "device/device_link.h"
#include "device/log_database.h"
#include "device/readout_job.h"
#include "device/udp_transfer.h"
#include "fuzz/fuzz_common.h"

namespace {

// Registers per record for logs 0-7. The first two must equal the lengths of kLog0 and kLog1 in
// FillMap, which copies those tables whole.
const uint16_t kRecS[8] = {6, 22, 54, 118, 246, 22, 6, 6};

// Fills the first kRecS[log] map entries. Log 3 joins three runs: 17000-17039, 11000-11039, then
// 1200-1237. Logs 4-7 put a 16000-based number at every third entry: 16000, 1001, 1002, 16003.
void FillMap(LogSetup& l, int log) {
    static const uint16_t kLog0[] = {19040, 19041, 16152, 16155, 1000, 1001};
    static const uint16_t kLog1[] = {1000, 1001, 1002,  1003,  1004,  1005, 1100, 1101,
                                     1102, 1103, 1104,  1105,  1012,  1013, 1014, 1015,
                                     1016, 1017, 16000, 16001, 16013, 16014};
    int k = 0;
    if (log == 0)
        for (uint16_t r : kLog0) l.reg[k++] = r;
    else if (log == 1)
        for (uint16_t r : kLog1) l.reg[k++] = r;
    else if (log == 2)
        for (; k < 54; ++k) l.reg[k] = uint16_t(2000 + k);
    else if (log == 3)
        for (; k < 118; ++k)
            l.reg[k] = uint16_t(k < 40 ? 17000 + k : k < 80 ? 11000 + k - 40 : 1200 + k - 80);
    else
        for (; k < kRecS[log]; ++k) l.reg[k] = uint16_t((k % 3 == 0 ? 16000 : 1000) + k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    // Built on the first input and shared by all later ones, never deleted.
    static DeviceLink* link = [] {
        // Starts the toolkit before the DeviceLink is constructed.
        qelfuzz::Scratch();
        auto* l = new DeviceLink;
        l->m_device.path = wxString::FromUTF8(qelfuzz::Scratch());
        l->m_device.address.Hostname(wxS("192.168.0.5"));
        l->m_device.address.Service(502);
        for (int i = 0; i < kScaleSlots; ++i) l->m_settings.scales.divisor[i] = 1.0;
        return l;
    }();
    std::vector<uint8_t> bin(data + 10, data + size);
    ReadoutJob job(link, qelfuzz::ScratchFile("dump.bin"), nullptr);
    DeviceProfile& p = job.m_profile;
    // Runs on across the logs without a reset, since their records lie back to back in the file.
    size_t at = 0;
    for (int n = 0; n < 8; ++n) {
        p.logs[n].rec_n = data[n] % 5;
        p.logs[n].rec_s = kRecS[n];
        FillMap(p.logs[n], n);
        const size_t bytes = (size_t(kRecS[n]) + kRecordHeaderWords) * 2;
        for (uint32_t i = 0; i < p.logs[n].rec_n; ++i, at += bytes) {
            // A record cut off by the end of the input is left alone, though at still moves past
            // it.
            if ((data[9] & 1) && at + bytes <= bin.size()) {
                // The checksum covers all but the last two bytes, which hold it high byte first.
                // Assuming 10 header words, a log 0 record has (6 + 10) * 2 = 32 bytes, with the
                // checksum at 30 and 31.
                const uint16_t crc = CalcCrc16(bin.data() + at, int64_t(bytes) - 2);
                bin[at + bytes - 2] = uint8_t(crc >> 8);
                bin[at + bytes - 1] = uint8_t(crc);
            }
        }
    }
    p.logs[kWaveLog].rec_s = kWaveRecordRegs;
    p.logs[kWaveLog].rec_n = data[8] % 3;
    // Written only now, so that the file holds the patched checksums.
    const wxString path = qelfuzz::InputFile("dump.bin", bin.data(), bin.size());
    const int rc = job.BuildLogDatabase();
    QELFUZZ_CHECK(rc == 0 || rc == 1);
    if (rc == 1) QELFUZZ_CHECK(!job.m_resultText.empty());
    return 0;
}
