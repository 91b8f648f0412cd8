// The device link's profile operations: fresh profile, log setups and detectors to and from
// the device, the profile write with formatting, and the profile checks and file codecs.
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>

#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/modbus_client.h"

namespace {

// Map parts of logs 0..7: register counts and their offsets in the map.
constexpr int kMapParts = 3;
// The three counts add up to 246, which is kMaxMapRegs and the length of LogSetup::reg, so the
// parts fill that array exactly.
constexpr int kMapPartCount[kMapParts] = {54, 100, 92};
// Running sums of the counts: 54, then 54 + 100 = 154. Changing a count means moving every later
// offset and keeping the total within LogSetup::reg, because the transfers index the array with no
// further check.
constexpr int kMapPartOffset[kMapParts] = {0, 54, 154};

// Offsets of the detector parts from the detector's base register.
constexpr int kOnCondOffset[4] = {0, 20, 40, 60};
// The off half repeats the on half 100 registers higher: conditions, delay and actions at 0, 80
// and 90 become 100, 180 and 190. Conditions start 20 registers apart, but just five words of each
// are transferred.
constexpr int kOffCondOffset[4] = {100, 120, 140, 160};
constexpr int kOnDelayOffset = 80;
constexpr int kOnActOffset = 90;
constexpr int kOffDelayOffset = 180;
constexpr int kOffActOffset = 190;
constexpr int kStateOffset = 199;

// ReadProfile sleeps this long after each log and detector, so with 9 logs and 16 detectors the
// pauses alone take 25 * 20 = 500 ms.
constexpr int kPartPauseMs = 20;

// Packs a condition into five consecutive words, the 32-bit value with its high word first:
// 0x00012345 gives w[3] = 0x0001 and w[4] = 0x2345. The buffer must hold five words.
void CondToWords(const DetCondition& c, uint16_t* w) {
    w[0] = c.cop;
    w[1] = c.fun;
    w[2] = c.reg;
    w[3] = uint16_t(c.val >> 16);
    w[4] = uint16_t(c.val & 0xFFFF);
}

// Inverse of CondToWords. The high word is widened to unsigned before the shift; a plain uint16_t
// would be promoted to signed int, and a word of 0x8000 or more would reach the sign bit.
void WordsToCond(const uint16_t* w, DetCondition* c) {
    c->cop = w[0];
    c->fun = w[1];
    c->reg = w[2];
    c->val = (uint32_t(w[3]) << 16) | w[4];
}

}  // namespace

// Builds the profile from cached data alone: no register is read, and the result is always 0. The
// settings have to be copied before ApplyFreshLayout, which derives the memory layout from them.
int DeviceLink::InitProfile(DeviceProfile* out) {
    *out = DeviceProfile();
    out->settings = m_settings;
    {
        // The poller republishes the snapshot every cycle.
        wxCriticalSectionLocker snap(m_snapshotLock);
        // Taken under the snapshot lock so that the counters and the words belong to the same
        // cycle. The memcpy length comes from the destination, 97 words, so the block's data must
        // be at least that long.
        const LiveBlock& ident = m_published.blocks[1];
        out->info.count = ident.count;
        out->info.first = ident.first;
        out->info.used = ident.useCount;
        std::memcpy(out->info.data, ident.data, sizeof(out->info.data));
    }
    ApplyFreshLayout(out);
    return 0;
}

// Reads one log under a single hold of the I/O lock. A failure part way leaves in out whatever was
// read before it, so the caller must not use out unless the result is kLinkOk.
int DeviceLink::ReadLogSetup(uint16_t log, LogSetup* out, bool headerOnly) {
    if (log > kWaveLog || !out) return kLinkFailed;
    wxCriticalSectionLocker io(m_ioLock);
    const int header = int(LogHeaderRegister(log));
    if (log == kWaveLog) {
        // The waveform log keeps its record count in one register and its record size is not read
        // but set to the constant. It has no register map, so out->reg stays as it was.
        uint16_t n = 0;
        if (m_modbus->ReadRegister(header, &n) == -1) return kLinkFailed;
        out->rec_n = n;
        out->rec_s = kWaveRecordRegs;
        return kLinkOk;
    }
    uint32_t recN = 0;
    uint16_t recS = 0;
    if (m_modbus->ReadU32(header, &recN) == -1) return kLinkFailed;
    out->rec_n = recN;
    // The record count fills two registers, which puts the record size at header + 2.
    if (m_modbus->ReadRegister(header + 2, &recS) == -1) return kLinkFailed;
    out->rec_s = recS;
    if (headerOnly) return kLinkOk;
    // Part 1, for example, reads 100 registers into reg[54] to reg[153].
    for (int part = 0; part < kMapParts; ++part) {
        if (m_modbus->ReadRegisters(int(LogMapRegister(log, part)), kMapPartCount[part],
                                    out->reg + kMapPartOffset[part]) == -1)
            return kLinkFailed;
    }
    return kLinkOk;
}

// Counterpart of ReadLogSetup, with the same register layout. A failed transfer ends the write,
// and the parts sent before it stay in the device's registers. No command is given here;
// WriteProfile sends it after all the parts.
int DeviceLink::WriteLogSetup(uint16_t log, const LogSetup* in) {
    if (log > kWaveLog || !in) return kLinkFailed;
    wxCriticalSectionLocker io(m_ioLock);
    const int header = int(LogHeaderRegister(log));
    if (log == kWaveLog) {
        // The waveform header takes a single register, so the low 16 bits of the count are sent,
        // and the fixed record size is not sent at all.
        const uint16_t n = uint16_t(in->rec_n & 0xFFFF);
        return m_modbus->WriteRegister(header, &n) == -1 ? kLinkFailed : kLinkOk;
    }
    if (m_modbus->WriteU32(header, &in->rec_n) == -1) return kLinkFailed;
    if (m_modbus->WriteRegister(header + 2, &in->rec_s) == -1) return kLinkFailed;
    for (int part = 0; part < kMapParts; ++part) {
        if (m_modbus->WriteRegisters(int(LogMapRegister(log, part)), kMapPartCount[part],
                                     in->reg + kMapPartOffset[part]) == -1)
            return kLinkFailed;
    }
    return kLinkOk;
}

// Needs 13 transfers, all under one hold of the I/O lock, so no other user of that lock gets in
// between them. As with logs, a failure leaves out partly filled.
int DeviceLink::ReadDetector(int32_t index, DetectorSetup* out) {
    if (index < 0 || index >= kMaxDetectors || !out) return kLinkFailed;
    wxCriticalSectionLocker io(m_ioLock);
    const int base = int(DetectorBaseRegister(index));
    // One buffer serves all eight conditions, so each must be decoded before the next read
    // overwrites it.
    uint16_t w[5];
    for (int k = 0; k < 4; ++k) {
        if (m_modbus->ReadRegisters(base + kOnCondOffset[k], 5, w) == -1) return kLinkFailed;
        WordsToCond(w, &out->on[k]);
    }
    if (m_modbus->ReadRegister(base + kOnDelayOffset, &out->on_delay) == -1) return kLinkFailed;
    if (m_modbus->ReadRegisters(base + kOnActOffset, 4, out->on_act) == -1) return kLinkFailed;
    for (int k = 0; k < 4; ++k) {
        if (m_modbus->ReadRegisters(base + kOffCondOffset[k], 5, w) == -1) return kLinkFailed;
        WordsToCond(w, &out->off[k]);
    }
    if (m_modbus->ReadRegister(base + kOffDelayOffset, &out->off_delay) == -1) return kLinkFailed;
    if (m_modbus->ReadRegisters(base + kOffActOffset, 4, out->off_act) == -1) return kLinkFailed;
    if (m_modbus->ReadRegister(base + kStateOffset, &out->state) == -1) return kLinkFailed;
    return kLinkOk;
}

// Mirrors ReadDetector except for the state register, which is read but never written; in->state
// has no effect.
int DeviceLink::WriteDetector(int32_t index, const DetectorSetup* in) {
    if (index < 0 || index >= kMaxDetectors || !in) return kLinkFailed;
    wxCriticalSectionLocker io(m_ioLock);
    const int base = int(DetectorBaseRegister(index));
    uint16_t w[5];
    for (int k = 0; k < 4; ++k) {
        CondToWords(in->on[k], w);
        if (m_modbus->WriteRegisters(base + kOnCondOffset[k], 5, w) == -1) return kLinkFailed;
    }
    if (m_modbus->WriteRegister(base + kOnDelayOffset, &in->on_delay) == -1) return kLinkFailed;
    if (m_modbus->WriteRegisters(base + kOnActOffset, 4, in->on_act) == -1) return kLinkFailed;
    for (int k = 0; k < 4; ++k) {
        CondToWords(in->off[k], w);
        if (m_modbus->WriteRegisters(base + kOffCondOffset[k], 5, w) == -1) return kLinkFailed;
    }
    if (m_modbus->WriteRegister(base + kOffDelayOffset, &in->off_delay) == -1) return kLinkFailed;
    if (m_modbus->WriteRegisters(base + kOffActOffset, 4, in->off_act) == -1) return kLinkFailed;
    return kLinkOk;
}

// Fills the logs and detectors only. Mode, info, settings and any detectors beyond the device's
// count keep what the caller put there, so p should already be a filled profile, such as one from
// InitProfile.
int DeviceLink::ReadProfile(DeviceProfile* p) {
    // Each part takes the I/O lock by itself, so the poller's reads interleave.
    for (uint16_t log = 0; log < kLogCount; ++log) {
        const int r = ReadLogSetup(log, &p->logs[log], false);
        // The pause falls after the part has released the lock and before its result is tested, so
        // it also follows a failed part.
        wxMilliSleep(kPartPauseMs);
        if (r != kLinkOk) return kLinkFailed;
    }
    // The cap protects the detectors array, which has kMaxDetectors entries whatever count the
    // link holds.
    const int detectors = std::min<int>(m_detectorCount, kMaxDetectors);
    for (int d = 0; d < detectors; ++d) {
        const int r = ReadDetector(d, &p->detectors[d]);
        wxMilliSleep(kPartPauseMs);
        if (r != kLinkOk) return kLinkFailed;
    }
    return kLinkOk;
}

// Sends the memory mode, logs and detectors first, then the password and the command. A failure
// before the end means the command is not sent, though registers already written keep their new
// values. Success means the command was accepted for sending, not that formatting is over;
// GetFormatStatus follows that.
int DeviceLink::WriteProfile(const DeviceProfile* p, uint16_t password) {
    const uint16_t command = p->settings.sd_mode != 0 ? 7 : 2;
    {
        // The inner scope frees the lock before the log and detector writes, which take it part by
        // part.
        wxCriticalSectionLocker io(m_ioLock);
        if (m_modbus->WriteRegister(kRegSdMode, &p->settings.sd_mode) == -1) return kLinkFailed;
    }
    for (uint16_t log = 0; log < kLogCount; ++log)
        if (WriteLogSetup(log, &p->logs[log]) != kLinkOk) return kLinkFailed;
    const int detectors = std::min<int>(m_detectorCount, kMaxDetectors);
    for (int d = 0; d < detectors; ++d)
        if (WriteDetector(d, &p->detectors[d]) != kLinkOk) return kLinkFailed;
    // Password and command go out under one hold, so no other request comes between them.
    // SendPassword takes no lock itself and relies on this one.
    wxCriticalSectionLocker io(m_ioLock);
    if (SendPassword(password) != kLinkOk) return kLinkFailed;
    if (m_modbus->WriteRegister(kRegProfileCommand, &command) == -1) return kLinkFailed;
    return kLinkOk;
}

// Three outcomes: still busy gives kLinkOk with the percentage, finished gives kLinkOk with -1,
// and a device error gives kLinkFailed with -1. If a register read fails, *progress is not
// touched, so a caller that sets it beforehand can tell that case apart.
int DeviceLink::GetFormatStatus(int32_t* progress) {
    wxCriticalSectionLocker io(m_ioLock);
    uint16_t state[2] = {0, 0};
    uint16_t percent = 0;
    // One request fetches the command register and the error register next to it. A nonzero
    // command means work is still going on, and the error word counts only once the command is
    // back to zero.
    if (m_modbus->ReadRegisters(kRegProfileCommand, 2, state) == -1) return kLinkFailed;
    if (m_modbus->ReadRegister(kRegFormatProgress, &percent) == -1) return kLinkFailed;
    *progress = percent;
    if (state[0] != 0) return kLinkOk;
    *progress = -1;
    return state[1] != 0 ? kLinkFailed : kLinkOk;
}

// Sums what the device's log headers hold now, not what a profile in memory says. The lock is
// taken anew for each log, and the total is rounded down to whole KB.
int DeviceLink::GetLogsSizeKb(uint32_t* kb) {
    uint64_t total = 0;
    for (int log = 0; log < kLogCount; ++log) {
        wxCriticalSectionLocker io(m_ioLock);
        const int header = int(LogHeaderRegister(log));
        uint32_t recN = 0;
        // Preset for the waveform log, whose branch reads no size; without it the zero test below
        // would skip that log.
        uint16_t recS = kWaveRecordRegs;
        bool ok;
        if (log == kWaveLog) {
            uint16_t n = 0;
            ok = m_modbus->ReadRegister(header, &n) != -1;
            recN = n;
        } else {
            ok = m_modbus->ReadU32(header, &recN) != -1 &&
                 m_modbus->ReadRegister(header + 2, &recS) != -1;
        }
        if (!ok) {
            *kb = 0;
            return kLinkFailed;
        }
        // Without this test an unconfigured log would still count 20 bytes for each record,
        // because of the 10 added words.
        if (recS == 0) continue;
        // Sizes are in 16-bit words, hence the factor 2. With 1000 records of 246 words, each
        // takes (246 + 10) * 2 = 512 bytes, together 500 KB. A waveform record has no added words
        // and takes 24576 bytes, or 24 KB. The sum is 64-bit so that the products cannot overflow.
        total += log == kWaveLog ? uint64_t(recN) * kWaveRecordRegs * 2
                                 : uint64_t(recN) * (uint64_t(recS) + 10) * 2;
    }
    *kb = uint32_t(total / 1024);
    return kLinkOk;
}

// The verdict depends on the link's detector count as well as on the profile, so the same profile
// may be judged differently on another device.
bool DeviceLink::IsSimpleModeProfile(const DeviceProfile* p) {
    const DeviceProfile copy = *p;
    return IsSimpleModeLayout(copy, m_detectorCount);
}

bool DeviceLink::IsReportModeProfile(const DeviceProfile* p) {
    const DeviceProfile copy = *p;
    return IsReportModeLayout(copy, m_detectorCount);
}

int DeviceLink::WriteDeviceProfileXml(wxXmlDocument& doc, const DeviceProfile& p) {
    return WriteProfileXml(doc, p);
}

// The reader needs a fresh profile as its base, so InitProfile must come first. Whatever p held is
// gone even when the file then fails to read.
int DeviceLink::ReadDeviceProfileXml(const wxXmlDocument& doc, DeviceProfile* p) {
    InitProfile(p);
    return ReadProfileXml(doc, p, m_detectorCount);
}

int DeviceLink::WriteDeviceSettingsXml(wxXmlDocument& doc, const SettingsBlock& s) {
    return WriteSettingsXml(doc, s);
}

// Unlike the profile reader, this does not reset the target first.
int DeviceLink::ReadDeviceSettingsXml(const wxXmlDocument& doc, SettingsBlock* s) {
    return ReadSettingsXml(doc, s);
}
