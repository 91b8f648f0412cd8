// Seeded voltage events (dips, swells, interruptions) as a pure function of the wall clock,
// and the event-related words they give: markers, dip and swell data, event data, the
// event data-ready word.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/measure.h"

namespace qelsim {

struct SimEvent {
    int kind = 0;         // 0 dip, 1 swell, 2 interruption
    int64_t startMs = 0;  // wall clock, ms
    int64_t durMs = 0;
    uint16_t magnitude = 0;  // dip and interruption: depth in 0.01 %; swell: U/Un in 0.001
    uint16_t phases = 7;     // bit 0 phase A, 1 B, 2 C
    int64_t EndMs() const { return startMs + durMs; }
    int64_t EndSecond() const;  // the second in which the event ends
};

class EventModel : public EventSource {
  public:
    EventModel(uint64_t seed, int perDay);

    // The event of slot i, or false when the slot has none.
    bool EventOfSlot(int64_t slot, SimEvent* ev) const;
    // Events that overlap [fromMs, toMs).
    std::vector<SimEvent> Overlapping(int64_t fromMs, int64_t toMs) const;
    // The last event that ended in or before second t (kinds in kindMask: bit k = kind k).
    bool LastEnded(int64_t t, SimEvent* ev, int kindMask = 7) const;
    // The event that ends in second t.
    bool EndingIn(int64_t t, SimEvent* ev) const;
    int64_t SlotMs() const { return m_slotMs; }

    bool EventWord(int reg, int64_t t, uint16_t* value) const override;

  private:
    static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    uint64_t m_seed;
    int m_perDay;
    int64_t m_slotMs = 0;
};

}  // namespace qelsim
