// Detector evaluation and its actions.
#include "sim/detectors.h"

#include <cstdlib>
#include <string>

#include "sim/device.h"
#include "sim/catalogue_sim.h"
#include "sim/log_memory.h"
#include "sim/measure.h"

namespace qelsim {

namespace {

// Catching up further than this (a clock set years ahead) skips the older seconds.
const int64_t kMaxCatchUp = 40LL * 86400;

// The codes 1 to 6 stand for <, <=, ==, >=, > and !=. Any other code compares as false, so such a
// condition can pass only through an OR with another one.
bool Compare(int64_t v, int64_t ref, int fun) {
    switch (fun) {
        case 1:
            return v < ref;
        case 2:
            return v <= ref;
        case 3:
            return v == ref;
        case 4:
            return v >= ref;
        case 5:
            return v > ref;
        case 6:
            return v != ref;
        default:
            return false;
    }
}

// Seconds a condition must hold for a delay in ms: the delay rounded up, plus the second
// in which it first holds.
int64_t Needed(uint16_t delayMs) { return (int64_t(delayMs) + 999) / 1000 + 1; }

}  // namespace

Detectors::Detectors(Device& device, LogMemory& memory)
    : m_device(device), m_memory(memory), m_profile(device.DetectorCount()) {}

void Detectors::Activate(const SimProfile& profile, int64_t from) {
    m_profile = profile;
    m_state.assign(m_profile.detectors.size(), State());
    m_active.clear();
    // Empty detectors keep their slot in m_state, so a detector number indexes both vectors
    // directly, while Step walks only the numbers listed here.
    for (size_t d = 0; d < m_profile.detectors.size(); ++d)
        if (!m_profile.detectors[d].Empty()) m_active.push_back(int(d));
    m_relay = 0;
    m_bits = 0;
    m_last = from;
    // Wall time minus simulated time stays the same until the clock is set, so CatchUp can
    // recognise a clock set by a change in this difference.
    m_clockOffset = m_device.WallMs() - m_device.SimMs();
    // This needs m_active and m_last, so it has to follow their assignment.
    PrepareSources();
    Publish();
}

void Detectors::PrepareSources() {
    // Data-ready words and counters repeat with their interval; one period of their values
    // stands for all (checked against a second period).
    static const struct {
        int reg;
        int64_t period;
    } kPeriodic[] = {{16100, 3},  {16101, 20}, {16120, 3},  {16121, 10},
                     {16122, 20}, {16123, 60}, {16124, 600}};
    m_sources.clear();
    MeasureParams p = m_device.GetMeasureParams();
    for (int d : m_active)
        for (const SimCondition* set :
             {m_profile.detectors[size_t(d)].on, m_profile.detectors[size_t(d)].off})
            for (int k = 0; k < 4; ++k) {
                int reg = set[k].reg;
                if (!set[k].fun) continue;
                for (const auto& pr : kPeriodic) {
                    if (pr.reg != reg) continue;
                    bool known = false;
                    // Several conditions may name the same register; they share one table.
                    for (const Source& s : m_sources) known = known || s.reg == reg;
                    if (known) break;
                    int member = 0;
                    const SimFamily* f = FindSimFamily(reg, &member);
                    Source s;
                    s.reg = reg;
                    s.period = pr.period;
                    // The table starts on a multiple of the period: with m_last 1000007 and period
                    // 20 the base is 1000000.
                    s.base = m_last - m_last % pr.period;
                    bool periodic = true;
                    // The first period fills the table and the second is compared with it. A
                    // mismatch drops the source, and Value then asks the models for each second
                    // instead.
                    for (int64_t i = 0; i < 2 * pr.period && periodic; ++i) {
                        int64_t v = Measure::Value(*f, member, s.base + i, p, nullptr);
                        if (i < pr.period)
                            s.table.push_back(v);
                        else
                            periodic = s.table[size_t(i - pr.period)] == v;
                    }
                    if (periodic) m_sources.push_back(s);
                }
            }
}

int64_t Detectors::Value(int reg, int64_t t, int* words, bool* isSigned) const {
    for (const Source& s : m_sources)
        if (s.reg == reg) {
            *words = 1;
            *isSigned = false;
            // C++ remainders take the sign of the dividend, so a second before the base gives a
            // negative index. With period 3, t = base - 1 gives -1, which becomes entry 2.
            int64_t i = (t - s.base) % s.period;
            return s.table[size_t(i < 0 ? i + s.period : i)];
        }
    if (reg == 16125 || (reg >= 16150 && reg <= 16155) || (reg >= 16200 && reg <= 16245)) {
        // The measurement model hands its 16-bit event words to the event model.
        int member = 0;
        const SimFamily* f = FindSimFamily(reg, &member);
        if (f && f->Words() == 1 && m_memory.Events()) {
            *words = 1;
            *isSigned = false;
            uint16_t w = 0;
            return m_memory.Events()->EventWord(reg, t, &w) ? w : 0;
        }
    }
    // Relay and bits are passed along because the registers receive them only when Publish runs at
    // the end of a stretch.
    return m_memory.RegisterValue(reg, t, m_relay, m_bits, words, isSigned);
}

// Slots are combined strictly left to right without precedence: A OR B AND C means (A OR B) AND C.
// Slots with fun 0 are skipped, the cop of the first used slot is ignored, and a set with no used
// slot is false, so it cannot switch a detector.
bool Detectors::Condition(const SimCondition* conds, int64_t t) const {
    bool any = false, res = false;
    for (int k = 0; k < 4; ++k) {
        const SimCondition& c = conds[k];
        if (c.fun == 0) continue;
        // Left to right: an AND after a false or an OR after a true cannot change the result.
        if (any && ((c.cop == 0 && !res) || (c.cop == 1 && res))) continue;
        int words = 0;
        bool isSigned = false;
        int64_t v = Value(c.reg, t, &words, &isSigned);
        int member = 0;
        const SimFamily* f = words ? FindSimFamily(c.reg, &member) : nullptr;
        // A condition may name the low half of a 32-bit value: 0x00012345 is then compared as
        // 0x2345.
        if (words == 2 && f && c.reg != f->Reg(member)) {
            v &= 0xFFFF;  // the second word of a pair alone
            isSigned = false;
        }
        // The reference is stored as raw bits and must be read like the register: for a signed
        // one-word register 0xFFFF means -1, for an unsigned one 65535.
        int64_t ref;
        if (isSigned)
            ref = words == 2 ? int64_t(int32_t(c.val)) : int64_t(int16_t(c.val & 0xFFFF));
        else
            ref = int64_t(c.val);
        if (!isSigned) v = words == 2 ? int64_t(uint32_t(v)) : int64_t(uint16_t(v));
        bool r = Compare(v, ref, c.fun);
        if (!any)
            res = r;
        else
            res = c.cop == 0 ? (res && r) : (res || r);
        any = true;
    }
    return any && res;
}

// Codes 1 to 9 append a record to memory 0 to 8, 10 and 11 switch the relay off and on, and 16 to
// 31 set bit 0 to 15. Bits are not cleared here but in Activate. Records carry the relay and bits
// of that moment, so the order of a detector's actions matters.
void Detectors::Act(int det, uint16_t a, int64_t t, bool live) {
    if (a >= 1 && a <= 8) {
        m_memory.Append(a - 1, t, det, m_relay, m_bits);
    } else if (a == 9) {
        m_memory.Append(8, t, det, m_relay, m_bits);
    } else if (a == 10 || a == 11) {
        m_relay = a == 11 ? 1 : 0;
    } else if (a >= 16 && a <= 31) {
        m_bits = uint16_t(m_bits | (1u << (a - 16)));
    } else if (a != 0 && live) {
        m_device.Regs().Note("detector " + std::to_string(det) + " action " + std::to_string(a));
    }
}

// Detectors run in ascending order within a second, so a later one already sees the relay and bits
// set by an earlier one.
void Detectors::Step(int64_t t, bool live) {
    for (int d : m_active) {
        const SimDetector& det = m_profile.detectors[size_t(d)];
        State& s = m_state[size_t(d)];
        const SimCondition* conds = s.on ? det.off : det.on;
        if (!Condition(conds, t)) {
            // One second without the condition restarts the delay from zero.
            s.held = 0;
            continue;
        }
        // A delay of 0 ms needs 1 second and acts at once; 1500 ms rounds up to 2 and needs 3
        // consecutive seconds.
        if (++s.held < Needed(s.on ? det.offDelay : det.onDelay)) continue;
        s.held = 0;
        s.on = !s.on;
        // The state has already flipped here, so these are the actions of the state just entered.
        const uint16_t* acts = s.on ? det.onAct : det.offAct;
        for (int k = 0; k < 4; ++k) Act(d, acts[k], t, live);
    }
}

void Detectors::Run(int64_t from, int64_t to, bool live) {
    if (m_active.empty() || m_device.Applied(31100) != 0) {
        // No detectors, or analysis stopped: nothing is evaluated.
        if (to > m_last) m_last = to;
        return;
    }
    for (int64_t t = from; t <= to; ++t) Step(t, live);
    // A run over older history must not move the last second backwards.
    if (to > m_last) m_last = to;
    Publish();
}

void Detectors::CatchUp() {
    int64_t now = m_device.WallSeconds();
    int64_t offset = m_device.WallMs() - m_device.SimMs();
    // Device::Advance moves both clocks alike and leaves the offset unchanged, so advanced time is
    // evaluated second by second. The 2000 ms tolerance covers the two separate clock readings and
    // small corrections.
    if (std::llabs(offset - m_clockOffset) > 2000 || now < m_last) {
        // The clock was set: the device goes on from the new time without living the gap.
        m_clockOffset = offset;
        m_last = now;
        return;
    }
    if (now == m_last) return;
    int64_t from = m_last + 1;
    // Both ends count, so the longest catch-up evaluates 3456001 seconds.
    if (now - from > kMaxCatchUp) from = now - kMaxCatchUp;
    Run(from, now, true);
}

void Detectors::Publish() {
    Registers& r = m_device.Regs();
    r.Set(18002, m_relay);
    r.Set(18004, m_bits);
    // All detectors are written, so an empty one reads as off.
    for (size_t d = 0; d < m_state.size(); ++d)
        r.Set(SimDetectorBase(int(d)) + 199, m_state[d].on ? 1 : 0);
}

}  // namespace qelsim
