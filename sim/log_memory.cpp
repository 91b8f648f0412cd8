// Log memory layout, record encoders and record fault overlays.
#include "sim/log_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "sim/catalogue_sim.h"
#include "sim/crc16.h"
#include "sim/device.h"
#include "sim/faults.h"

namespace qelsim {

namespace {

// Seconds from 1900, where NTP time starts, to the Unix epoch of 1970.
const int64_t kNtpOffset = 2208988800LL;
const uint64_t kCacheLimit = 256ull << 20;  // cache encoded blocks up to this memory size
const double kPi = 3.14159265358979323846;

// The position counts 16-bit words, not bytes: 0x1234 at word 3 sets byte 6 to 0x12 and byte 7 to
// 0x34. Logs 0 to 7 use this order and the waveform log uses PutLe.
void PutBe(std::vector<uint8_t>& b, size_t word, uint16_t v) {
    b[2 * word] = uint8_t(v >> 8);
    b[2 * word + 1] = uint8_t(v & 0xFF);
}

void PutLe(std::vector<uint8_t>& b, size_t word, uint16_t v) {
    b[2 * word] = uint8_t(v & 0xFF);
    b[2 * word + 1] = uint8_t(v >> 8);
}

// Works in UTC, so records do not depend on the time zone of the host.
std::tm Fields(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return tm;
}

}  // namespace

LogMemory::LogMemory(Device& device, const EventSource* events)
    : m_device(device), m_events(events), m_profile(device.DetectorCount()) {}

// Lays the nine logs end to end and empties their rings. Log n covers m_offset[n] up to m_offset[n
// + 1], which is why a tenth offset marks the end. With 100 records of 44 bytes in log 0, log 1
// starts at 4400.
void LogMemory::Activate(const SimProfile& profile) {
    m_profile = profile;
    uint64_t at = 0;
    for (int n = 0; n < 9; ++n) {
        m_offset[n] = at;
        at += uint64_t(m_profile.logs[n].recN) * m_profile.RecordBytes(n);
        m_rings[n] = Ring();
    }
    m_offset[9] = at;
    m_size = at;
    m_cacheBlocks = m_size <= kCacheLimit;
    Invalidate();
}

// Takes over the maps but not the record sizes, so a new map needs at least recS entries. Rings
// hold triggers rather than bytes, so records already logged are from then on encoded with the new
// map too.
void LogMemory::SetProfileMaps(const SimProfile& profile) {
    for (int n = 0; n < 8; ++n) m_profile.logs[n].map = profile.logs[n].map;
    Invalidate();
}

// Needed after a change that alters encoded bytes, including the fault rules, since cached blocks
// have the overlays in them. An empty vector marks a block not yet encoded. The count rounds up:
// 1025 bytes need 2 blocks.
void LogMemory::Invalidate() {
    m_blocks.clear();
    if (m_cacheBlocks) m_blocks.resize(size_t((m_size + 1023) / 1024));
    m_waveCache.clear();
    m_warmNext = 0;
    ++m_generation;
}

// Encodes up to maxBlocks blocks ahead of use and returns true while some are left, so it can be
// called in small portions. Blocks already in the cache do not count towards the limit.
bool LogMemory::Warm(size_t maxBlocks) {
    if (!m_cacheBlocks) return false;
    size_t done = 0;
    while (m_warmNext < m_blocks.size() && done < maxBlocks) {
        if (m_blocks[m_warmNext].empty()) {
            EncodeBlock(m_warmNext, &m_blocks[m_warmNext]);
            ++done;
        }
        ++m_warmNext;
    }
    return m_warmNext < m_blocks.size();
}

// Stores just what triggered the record. The bytes are worked out when a block is read, from the
// trigger, the map and the settings of that moment.
void LogMemory::Append(int log, int64_t t, int det, uint16_t relay, uint16_t bits) {
    if (log < 0 || log > 8) return;
    uint64_t rb = m_profile.RecordBytes(log);
    if (!rb) return;
    Ring& ring = m_rings[log];
    uint32_t recN = m_profile.logs[log].recN;
    Trigger tr;
    tr.seq = ring.next++;
    tr.wall = t;
    tr.det = uint16_t(det);
    tr.relay = relay;
    tr.bits = bits;
    // Sequence numbers start at 1 and slots at 0. With recN = 1000, record 1000 goes to slot 999
    // and record 1001 overwrites slot 0, the oldest.
    uint32_t slot = uint32_t((tr.seq - 1) % recN);
    if (slot < ring.slots.size())
        ring.slots[slot] = tr;
    else
        ring.slots.push_back(tr);
    uint64_t from = m_offset[log] + uint64_t(slot) * rb;
    DropBlocks(from, from + rb);
    // The wave cache is keyed by slot, so without this a rebuilt block would take the bytes of the
    // record just overwritten.
    if (log == 8) m_waveCache.erase(slot);
    // The wrap overlay of this log depends on every record.
    for (const Fault& f : m_device.GetFaults().All())
        if (f.kind == "wrap" && (!f.Has("log") || f.Num("log", -1) == log)) {
            // One new record shifts the made-up times or sequence numbers of other slots, so the
            // whole log is dropped, and the wave cache with it.
            DropBlocks(m_offset[log], m_offset[log + 1]);
            m_waveCache.clear();
            break;
        }
}

void LogMemory::DropBlocks(uint64_t from, uint64_t to) {
    // The end is exclusive: 1000 to 1100 drops blocks 0 and 1, while 0 to 1024 drops just block 0.
    if (!m_cacheBlocks || to <= from) return;
    for (uint64_t b = from / 1024; b <= (to - 1) / 1024 && b < m_blocks.size(); ++b)
        m_blocks[b].clear();
    // Moves Warm back to the first dropped block, which it would otherwise have passed for good.
    m_warmNext = std::min(m_warmNext, from / 1024);
    ++m_generation;
}

// --- Values ---------------------------------------------------------------------------------

int64_t LogMemory::RegisterValue(int r, int64_t t, uint16_t relay, uint16_t bits, int* words,
                                 bool* isSigned) const {
    if (isSigned) *isSigned = false;
    int member = 0;
    const SimFamily* f = FindSimFamily(r, &member);
    // A register without a usable family reports zero words. EncodeLog then writes a 0 and moves
    // on by one word.
    if (!f || f->block == 4) {
        *words = 0;
        return 0;
    }
    *words = f->Words();
    if (isSigned) *isSigned = f->type < 0;
    if (r == 19040 || r == 19041) {
        // The zone offset is in minutes and signed, hence the cast: 60 takes 3600 seconds off t
        // and -60 adds them. The result is cut to the 32 bits of the NTP seconds field.
        int64_t tz = static_cast<int16_t>(m_device.Applied(19042));
        int64_t leap = m_device.Applied(19043);
        return static_cast<uint32_t>((t - tz * 60 - leap + kNtpOffset) & 0xFFFFFFFFLL);
    }
    if (r >= 19000 && r <= 19005) {
        std::tm tm = Fields(t);
        int v[6] = {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
        return v[r - 19000];
    }
    // These two come from the trigger, so the record keeps the state at the time it was logged.
    if (r == 18002) return relay;
    if (r == 18004) return bits;
    return Measure::Value(*f, member, t, m_device.GetMeasureParams(), m_events);
}

// --- Overlays -------------------------------------------------------------------------------

bool LogMemory::Selects(const Fault& f, int log, uint32_t slot, size_t index) const {
    if (f.Has("log") && f.Num("log", -1) != log) return false;
    if (f.kind == "rec-gap") {
        long long from = f.Num("from", 0), count = f.Num("count", 1);
        // from=10 with count=3 empties slots 10, 11 and 12.
        return slot >= from && slot < from + count;
    }
    if (f.Has("rec")) return slot == f.Num("rec", -1);
    if (f.every > 0) {
        // Counts from 1 as Fire does: every=5 with count=2 picks slots 4 and 9.
        if ((slot + 1) % f.every != 0) return false;
        return f.count < 0 || (slot + 1) / f.every <= f.count;
    }
    if (f.p >= 0) {
        // Uses a generator made for this slot instead of f.rng, whose state would make the outcome
        // depend on the order of reads. The index keeps two rules of the same kind apart.
        SplitMix64 g(m_device.GetOptions().seed * 0xA24BAED4963EE407ULL ^ (uint64_t(log) << 40) ^
                     (uint64_t(index) << 48) ^ slot);
        return g.Uniform() < f.p;
    }
    if (f.count >= 0) return slot < f.count;
    return true;
}

// Gives the trigger a slot shows and the overlays on it, or false when the slot holds no record.
// It works on a copy, so the ring itself keeps its true values.
bool LogMemory::ViewOf(int log, uint32_t slot, View* v) const {
    const Ring& ring = m_rings[log];
    uint32_t recN = m_profile.logs[log].recN;
    if (slot >= recN) return false;
    bool have = slot < ring.slots.size();
    if (have) v->trig = ring.slots[slot];
    const auto& faults = m_device.GetFaults().All();
    for (const Fault& f : faults) {
        if (f.kind != "wrap" || (f.Has("log") && f.Num("log", -1) != log)) continue;
        // The ring has gone round once: the records seen are the second lap, the slots not
        // yet reached hold the end of the first lap, older by the log's cadence.
        uint64_t written = ring.next - 1;
        // Without a record there is nothing to derive the rest from, and past recN records the
        // ring has wrapped by itself.
        if (written == 0 || written > recN) break;
        if (have) {
            // With recN = 100 and 30 records written, slots 0 to 29 show numbers 101 to 130 and
            // slots 30 to 99 show 31 to 100.
            v->trig.seq += recN;
        } else {
            const Trigger& first = ring.slots[0];
            // The cadence is the gap between the first two records. A single record, or times that
            // do not increase, falls back to 600 seconds.
            int64_t step = ring.slots.size() >= 2 ? ring.slots[1].wall - first.wall : 600;
            if (step <= 0) step = 600;
            v->trig = first;
            v->trig.seq = slot + 1;
            // Times run up to the first real record: of 100 slots, slot 99 lies one step before
            // slot 0 and slot 30 lies 70 steps before it.
            v->trig.wall = first.wall - int64_t(recN - slot) * step;
            have = true;
        }
        break;
    }
    if (!have) return false;
    for (size_t i = 0; i < faults.size(); ++i) {
        const Fault& f = faults[i];
        bool wave = log == 8;
        // The waveform log takes wave-crc alone, and the rec- kinds are left to the other logs.
        // Several rules can mark the same record.
        if (!wave && (f.kind == "rec-empty" || f.kind == "rec-gap") && Selects(f, log, slot, i))
            v->empty = true;
        if (!wave && f.kind == "rec-crc" && Selects(f, log, slot, i)) v->badCrc = true;
        if (!wave && f.kind == "rec-date" && Selects(f, log, slot, i)) {
            v->badDate = true;
            v->day = int(f.Num("day", 0));
            v->month = int(f.Num("month", 0));
        }
        if (wave && f.kind == "wave-crc" && Selects(f, log, slot, i)) v->badCrc = true;
    }
    return true;
}

// --- Encoders -------------------------------------------------------------------------------

void LogMemory::Encode(int log, const View& v, std::vector<uint8_t>* out) const {
    if (log == 8)
        EncodeWave(v, out);
    else
        EncodeLog(log, v, out);
    // Done after encoding, when the buffer has its full size. It also covers the checksum, so an
    // empty record looks the same with or without a bad CRC.
    if (v.empty) std::fill(out->begin(), out->end(), uint8_t(0xFF));
}

// The record is a marker, four sequence words, the detector, three date words, recS data words
// from word 9 and the CRC, which makes recS + 10 words.
void LogMemory::EncodeLog(int log, const View& v, std::vector<uint8_t>* out) const {
    const SimLog& L = m_profile.logs[log];
    size_t words = size_t(L.recS) + 10;
    std::vector<uint8_t>& b = *out;
    b.assign(words * 2, 0);
    const Trigger& tr = v.trig;
    PutBe(b, 0, 0x5AA5);
    // The highest 16 bits of the sequence number go first, by shifts of 48, 32, 16 and 0.
    for (int k = 0; k < 4; ++k) PutBe(b, size_t(1 + k), uint16_t(tr.seq >> (48 - 16 * k)));
    PutBe(b, 5, tr.det);
    std::tm tm = Fields(tr.wall);
    int day = v.badDate ? v.day : tm.tm_mday, month = v.badDate ? v.month : tm.tm_mon + 1;
    PutBe(b, 6, uint16_t(tm.tm_year + 1900));
    // The masks keep a faulty day or month from spilling into its neighbours. A day of 40 is
    // stored as 8.
    PutBe(b, 7, uint16_t((tm.tm_hour & 0x1F) | ((day & 0x1F) << 5) | ((month & 0xF) << 10)));
    PutBe(b, 8, uint16_t((tm.tm_sec & 0x3F) | ((tm.tm_min & 0x3F) << 8)));
    // The step is set inside the loop, as a value takes one or two map positions.
    for (int k = 0; k < L.recS;) {
        int r = L.map[size_t(k)];
        int w = 0;
        int64_t val = RegisterValue(r, tr.wall, tr.relay, tr.bits, &w);
        uint32_t bits = static_cast<uint32_t>(val);
        int member = 0;
        const SimFamily* f = w ? FindSimFamily(r, &member) : nullptr;
        // The first register of a two-word value writes both halves and skips the next map entry,
        // whatever that entry names.
        if (w == 2 && f && r == f->Reg(member)) {
            PutBe(b, size_t(9 + k), uint16_t(bits >> 16));
            // A pair that begins at the last data word keeps just its high half, because the word
            // after it belongs to the CRC.
            if (k + 1 < L.recS) PutBe(b, size_t(10 + k), uint16_t(bits & 0xFFFF));
            k += 2;
        } else {
            // A second word taken alone holds the low half.
            PutBe(b, size_t(9 + k), uint16_t(bits & 0xFFFF));
            k += 1;
        }
    }
    // Must come after the data is in place, as it covers the record up to its own word.
    uint16_t crc = SimCrc16(b.data(), b.size() - 2);
    // Flipping all 16 bits makes sure that the stored value differs from the right one.
    if (v.badCrc) crc ^= 0xFFFF;
    PutBe(b, words - 1, crc);
}

// Builds a waveform record: six header words, 2045 groups of voltage and current for three phases,
// then range flags, date, frequency and CRC.
void LogMemory::EncodeWave(const View& v, std::vector<uint8_t>* out) const {
    std::vector<uint8_t>& b = *out;
    b.assign(size_t(kWaveWords) * 2, 0);
    const Trigger& tr = v.trig;
    PutLe(b, 0, 0x5AA5);
    for (int k = 0; k < 4; ++k) PutLe(b, size_t(1 + k), uint16_t(tr.seq >> (48 - 16 * k)));
    PutLe(b, 5, tr.det);
    bool u100 = m_device.Applied(25002) == 1, i5 = m_device.Applied(25003) == 1;
    double fu = u100 ? 0.008049495849609374 : 0.032214294433593756;
    double fi = i5 ? 0.0007232666015625 : 0.00018072509765625;
    MeasureParams p = m_device.GetMeasureParams();
    static const int kAngle[3] = {0, -2094, 2094};
    double ampU[3], ampI[3], angU[3], angI[3];
    for (int ph = 0; ph < 3; ++ph) {
        // Turns an effective value into a peak in sample counts. A PhaseU of 230 gives about 10097
        // with the coarser factor and about 40409 with the finer one, which clamp then cuts to
        // 32767.
        ampU[ph] = p.analyseOff ? 0 : std::sqrt(2.0) * Measure::PhaseU(ph, tr.wall, p) / fu;
        ampI[ph] = p.analyseOff ? 0 : std::sqrt(2.0) * Measure::PhaseI(ph, tr.wall, p) / fi;
        angU[ph] = kAngle[ph] / 1000.0;
        // The current lags its voltage by 0.314 rad, about 18 degrees.
        angI[ph] = (kAngle[ph] - 314) / 1000.0;
    }
    auto clamp = [](double x) {
        long v = std::lround(x);
        return uint16_t(int16_t(std::max(-32768L, std::min(32767L, v))));
    };
    for (int g = 0; g < 2045; ++g) {
        // The samples follow 50 Hz at 10240 per second, or 204.8 per period, and start at the same
        // angle in each record. The frequency written further down does not influence them.
        double wt = 2 * kPi * 50.0 * g / 10240.0;
        for (int ph = 0; ph < 3; ++ph) {
            PutLe(b, size_t(6 + 6 * g + 2 * ph), clamp(ampU[ph] * std::sin(wt + angU[ph])));
            PutLe(b, size_t(7 + 6 * g + 2 * ph), clamp(ampI[ph] * std::sin(wt + angI[ph])));
        }
    }
    PutLe(b, 12280, uint16_t((u100 ? 1 : 0) | (i5 ? 0x100 : 0)));
    std::tm tm = Fields(tr.wall);
    PutLe(b, 12281, uint16_t(tm.tm_year + 1900));
    PutLe(b, 12282, uint16_t(tm.tm_hour | (tm.tm_mday << 5) | ((tm.tm_mon + 1) << 10)));
    PutLe(b, 12283, uint16_t(tm.tm_sec | (tm.tm_min << 8)));
    int w = 0;
    int64_t freq = RegisterValue(16000, tr.wall, 0, 0, &w);  // Hz * 100000
    // The division makes the value fit 16 bits: 50 Hz arrives as 5000000 and is stored as 50000,
    // the same for the three words.
    for (int k = 0; k < 3; ++k) PutLe(b, size_t(12284 + k), uint16_t(freq / 100));
    uint16_t crc = SimCrc16(b.data(), size_t(kWaveWords) * 2 - 2);
    if (v.badCrc) crc ^= 0xFFFF;
    PutLe(b, size_t(kWaveWords - 1), crc);
}

// --- Reading --------------------------------------------------------------------------------

void LogMemory::EncodeBlock(uint64_t b, std::vector<uint8_t>* out) {
    // Slots without a record and space behind the last log stay at 0xFF.
    out->assign(1024, 0xFF);
    uint64_t lo = b * 1024, hi = lo + 1024;
    std::vector<uint8_t> rec;
    for (int n = 0; n < 9; ++n) {
        uint64_t rb = m_profile.RecordBytes(n);
        if (!rb || m_offset[n + 1] <= lo || m_offset[n] >= hi) continue;
        // First and last record that reach into this block. With 300-byte records from offset 0,
        // block 1 needs records 3 to 6, and record 3 has its first 124 bytes in block 0.
        uint64_t s0 = (std::max(lo, m_offset[n]) - m_offset[n]) / rb;
        uint64_t s1 = (std::min(hi, m_offset[n + 1]) - 1 - m_offset[n]) / rb;
        for (uint64_t s = s0; s <= s1; ++s) {
            View v;
            if (!ViewOf(n, uint32_t(s), &v)) continue;
            const std::vector<uint8_t>* bytes = &rec;
            if (n == 8) {
                // A wave record spreads over more than twenty blocks, so its bytes are kept for
                // the neighbouring ones instead of computing the sines again.
                auto it = m_waveCache.find(uint32_t(s));
                if (it == m_waveCache.end()) {
                    // Emptied before the new entry goes in, so the iterator taken afterwards stays
                    // valid for the copy below.
                    if (m_waveCache.size() > 8) m_waveCache.clear();
                    Encode(n, v, &m_waveCache[uint32_t(s)]);
                    it = m_waveCache.find(uint32_t(s));
                }
                bytes = &it->second;
            } else {
                Encode(n, v, &rec);
            }
            uint64_t at = m_offset[n] + s * rb;
            // Copies just the part of the record that lies in the block, as a record may begin
            // before it or run past it.
            uint64_t from = std::max(at, lo), to = std::min(at + rb, hi);
            std::memcpy(out->data() + (from - lo), bytes->data() + (from - at), size_t(to - from));
        }
    }
}

// The reference holds until the cache is dropped or, without a cache, until the next call on the
// same thread, which reuses the scratch buffer. Copy the bytes before either happens.
const std::vector<uint8_t>& LogMemory::Block(uint64_t b) {
    static thread_local std::vector<uint8_t> scratch;
    if (m_cacheBlocks && b < m_blocks.size()) {
        if (m_blocks[b].empty()) EncodeBlock(b, &m_blocks[b]);
        return m_blocks[b];
    }
    EncodeBlock(b, &scratch);
    return scratch;
}

// Bytes past the end of the memory stay 0xFF, so a range that runs over the end still fills len
// bytes.
void LogMemory::Read(uint64_t offset, size_t len, uint8_t* out) {
    std::memset(out, 0xFF, len);
    uint64_t end = std::min<uint64_t>(offset + len, m_size);
    for (uint64_t at = offset; at < end;) {
        uint64_t b = at / 1024;
        // Stops at the block border: 100 bytes from offset 1000 take 24 from block 0 and 76 from
        // block 1.
        uint64_t to = std::min<uint64_t>(end, (b + 1) * 1024);
        const std::vector<uint8_t>& blk = Block(b);
        std::memcpy(out + (at - offset), blk.data() + (at - b * 1024), size_t(to - at));
        at = to;
    }
}

// Lists the records as a reader should find them, in slot order. After a wrap this is not the
// order of age, so sort by seq where that matters.
std::vector<SimRecord> LogMemory::Records(int log) {
    std::vector<SimRecord> out;
    if (log < 0 || log > 8 || !m_profile.RecordBytes(log)) return out;
    uint64_t rb = m_profile.RecordBytes(log);
    uint32_t recN = m_profile.logs[log].recN;
    for (uint32_t s = 0; s < recN; ++s) {
        View v;
        if (!ViewOf(log, s, &v)) {
            // Slots fill from 0 without gaps, so the first one beyond the ring ends the list.
            if (s >= m_rings[log].slots.size()) {
                // Nothing further unless a wrap overlay fills the rest.
                bool wrap = false;
                for (const Fault& f : m_device.GetFaults().All())
                    if (f.kind == "wrap" && (!f.Has("log") || f.Num("log", -1) == log)) wrap = true;
                if (!wrap) break;
            }
            continue;
        }
        SimRecord r;
        r.log = log;
        r.slot = s;
        r.seq = v.trig.seq;
        r.wall = v.trig.wall;
        r.detector = v.trig.det;
        r.empty = v.empty;
        r.crcOk = !v.badCrc && !v.empty;
        r.bytes.resize(size_t(rb));
        Read(m_offset[log] + uint64_t(s) * rb, size_t(rb), r.bytes.data());
        // The bytes above carry the overlays as read, while data is taken from a second encoding
        // without the empty mark, so the values behind an erased record remain known.
        View plain = v;
        plain.empty = false;
        std::vector<uint8_t> bytes;
        Encode(log, plain, &bytes);
        std::tm tm = Fields(v.trig.wall);
        r.year = tm.tm_year + 1900;
        r.month = v.badDate ? v.month : tm.tm_mon + 1;
        r.day = v.badDate ? v.day : tm.tm_mday;
        r.hour = tm.tm_hour;
        r.minute = tm.tm_min;
        r.second = tm.tm_sec;
        if (log == 8) {
            // The samples take words 6 to 12275, which is 2045 groups of six, low byte first.
            for (int k = 6; k < 12276; ++k)
                r.data.push_back(uint16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
        } else {
            // Byte 18 is word 9, where the data of the other logs begins, high byte first.
            for (int k = 0; k < m_profile.logs[log].recS; ++k)
                r.data.push_back(uint16_t((bytes[18 + 2 * k] << 8) | bytes[19 + 2 * k]));
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace qelsim
