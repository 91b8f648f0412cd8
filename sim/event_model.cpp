// Event model: one event per slot of a day / events-per-day, the kinds in turn.
#include "sim/event_model.h"

#include <cmath>
#include <ctime>

#include "sim/faults.h"

namespace qelsim {

namespace {

// Date words as the dip and swell registers hold them.
void TimeWords(int64_t ms, uint16_t* sm, uint16_t* hdm, uint16_t* y) {
    // Rounds towards the earlier second before the epoch as well: -1 ms gives second -1, where
    // plain division would give 0.
    std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    std::tm tm{};
    gmtime_r(&t, &tm);
    *sm = uint16_t(tm.tm_sec | (tm.tm_min << 8));
    *hdm = uint16_t(tm.tm_hour | (tm.tm_mday << 5) | ((tm.tm_mon + 1) << 10));
    *y = uint16_t(tm.tm_year + 1900);
}

// Draws evenly on a logarithmic scale, so short durations are as common as long ones: for 20 to
// 50000, half of the draws fall below 1000. Both bounds must be above zero. Takes one value from
// g.
double LogUniform(SplitMix64& g, double lo, double hi) {
    return std::exp(std::log(lo) + g.Uniform() * (std::log(hi) - std::log(lo)));
}

}  // namespace

int64_t SimEvent::EndSecond() const {
    int64_t e = EndMs();
    return e >= 0 ? e / 1000 : -((-e + 999) / 1000);
}

// A count of zero or less leaves the slot length at 0, which the methods below treat as no events.
// 24 a day gives slots of 3600000 ms.
EventModel::EventModel(uint64_t seed, int perDay) : m_seed(seed), m_perDay(perDay) {
    if (perDay > 0) m_slotMs = 86400000LL / perDay;
}

bool EventModel::EventOfSlot(int64_t slot, SimEvent* ev) const {
    // Below 4000 ms the two 1000 ms margins and a duration of half a slot would no longer fit.
    // That limit is reached above 21600 events a day.
    if (m_slotMs < 4000) return false;
    // The generator starts from the seed and the slot number alone, so slots can be asked for in
    // any order and repeatedly with the same answer.
    SplitMix64 g(m_seed * 0xD1B54A32D192ED03ULL ^
                 static_cast<uint64_t>(slot) * 0x9E3779B97F4A7C15ULL);
    // The order of draws is part of the result. An extra or moved draw changes the events that a
    // given seed yields.
    g.Next();
    SimEvent e;
    // The remainder keeps the sign of the slot, so slot -1 gives -1 and is moved up to kind 2.
    int64_t kind = slot % 3;
    e.kind = int(kind < 0 ? kind + 3 : kind);
    double durMs;
    if (e.kind == 0) {
        durMs = LogUniform(g, 20, 50000);
        e.magnitude = uint16_t(1500 + g.Next() % 8001);  // 15-95 % deep
        e.phases = uint16_t(1 + g.Next() % 7);
    } else if (e.kind == 1) {
        durMs = LogUniform(g, 20, 5000);
        e.magnitude = uint16_t(1120 + g.Next() % 431);  // 1.12-1.55 x Un
        e.phases = uint16_t(1 + g.Next() % 7);
    } else {
        durMs = LogUniform(g, 300, 200000);
        e.magnitude = uint16_t(9900 + g.Next() % 101);
        e.phases = 7;
    }
    // With at most half a slot of duration and 1000 ms kept free at both ends, an event stays
    // inside its slot. In a 4000 ms slot a 2000 ms event runs from 1000 to 3000. Overlapping and
    // LastEnded rely on this.
    e.durMs = std::min<int64_t>(static_cast<int64_t>(durMs), m_slotMs / 2);
    if (e.durMs < 1) e.durMs = 1;
    int64_t room = m_slotMs - e.durMs - 2000;
    e.startMs =
        slot * m_slotMs + 1000 + static_cast<int64_t>(g.Next() % uint64_t(room > 1 ? room : 1));
    *ev = e;
    return true;
}

std::vector<SimEvent> EventModel::Overlapping(int64_t fromMs, int64_t toMs) const {
    std::vector<SimEvent> out;
    if (m_slotMs < 4000 || toMs <= fromMs) return out;
    // Looking at the slots the range touches is enough, as events do not cross slots. The -1
    // leaves out the slot that begins exactly at toMs. Results come in order of start.
    for (int64_t s = FloorDiv(fromMs, m_slotMs); s <= FloorDiv(toMs - 1, m_slotMs); ++s) {
        SimEvent e;
        if (EventOfSlot(s, &e) && e.startMs < toMs && e.EndMs() > fromMs) out.push_back(e);
    }
    return out;
}

bool EventModel::LastEnded(int64_t t, SimEvent* ev, int kindMask) const {
    if (m_slotMs < 4000) return false;
    int64_t slot = FloorDiv(t * 1000 + 999, m_slotMs);
    // Kinds repeat after three slots and just the newest slot can hold an unfinished event, so a
    // kind in the mask turns up within four steps.
    for (int back = 0; back < 8; ++back, --slot) {
        SimEvent e;
        if (EventOfSlot(slot, &e) && e.EndSecond() <= t && (kindMask >> e.kind & 1)) {
            *ev = e;
            return true;
        }
    }
    return false;
}

bool EventModel::EndingIn(int64_t t, SimEvent* ev) const {
    SimEvent e;
    // Ends of neighbouring events lie more than 2000 ms apart, so the last ended event is the sole
    // candidate for second t.
    if (!LastEnded(t, &e)) return false;
    if (e.EndSecond() != t) return false;
    *ev = e;
    return true;
}

// Returns false, with value untouched, for a register not handled here or when a word needs a past
// event and there is none.
bool EventModel::EventWord(int reg, int64_t t, uint16_t* value) const {
    if (m_slotMs < 4000) return false;
    SimEvent e;
    if (reg == 16125) {  // DATARDY_EVT
        *value = EndingIn(t, &e) ? 1 : 0;
        return true;
    }
    if (reg >= 16150 && reg <= 16155) {  // markers of the last interval
        static const int kLen[6] = {1, 3, 10, 20, 60, 600};
        int64_t len = kLen[reg - 16150];
        // Start of the running interval, also for negative t. With t = 1234 and len = 600, q is
        // 1200 and the markers cover 600 to 1200.
        int64_t q = t - (((t % len) + len) % len);
        uint16_t bits = 0;
        for (const SimEvent& o : Overlapping((q - len) * 1000, q * 1000))
            for (int ph = 0; ph < 3; ++ph)
                if (o.phases >> ph & 1) bits |= uint16_t(1u << (o.kind + 4 * ph));
        *value = bits;
        return true;
    }
    if (reg >= 16240 && reg <= 16245) {  // the last event
        if (!LastEnded(t, &e)) return false;
        // The duration goes high word first: 70000 ms gives 1 and 4464.
        uint16_t w[6] = {uint16_t(e.kind),           0,           uint16_t(uint64_t(e.durMs) >> 16),
                         uint16_t(e.durMs & 0xFFFF), e.magnitude, e.phases};
        *value = w[reg - 16240];
        return true;
    }
    bool dip = reg >= 16200 && reg <= 16208, swell = reg >= 16220 && reg <= 16227;
    if (!dip && !swell) return false;
    int base = dip ? 16200 : 16220;
    int mask = dip ? 5 : 2;  // interruptions count as dips
    if (reg == base) {       // detect: an event of the kind is in progress
        uint16_t on = 0;
        for (const SimEvent& o : Overlapping(t * 1000, t * 1000 + 1000))
            if (mask >> o.kind & 1) on = 1;
        *value = on;
        return true;
    }
    if (!LastEnded(t, &e, mask)) return false;
    uint16_t sm, hdm, y;
    TimeWords(e.startMs, &sm, &hdm, &y);
    // Count of such events that ended since midnight.
    int64_t day0 = t - (((t % 86400) + 86400) % 86400);
    uint16_t count = 0;
    // The end second decides, so an event under way at midnight counts for the new day and one
    // still running at t does not.
    for (const SimEvent& o : Overlapping(day0 * 1000, (t + 1) * 1000))
        if ((mask >> o.kind & 1) && o.EndSecond() <= t && o.EndSecond() >= day0) ++count;
    uint32_t dur = uint32_t(e.durMs);
    if (dip) {
        uint32_t depth = uint32_t(e.magnitude) * 10;  // 0.001 %
        uint16_t w[9] = {0,
                         uint16_t(dur >> 16),
                         uint16_t(dur & 0xFFFF),
                         uint16_t(depth >> 16),
                         uint16_t(depth & 0xFFFF),
                         sm,
                         hdm,
                         y,
                         count};
        *value = w[reg - base];
    } else {
        uint16_t w[8] = {0,    uint16_t(dur >> 16), uint16_t(dur & 0xFFFF), e.magnitude, sm, hdm, y,
                         count};
        *value = w[reg - base];
    }
    return true;
}

}  // namespace qelsim
