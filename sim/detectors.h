// The detector evaluator: runs the active profile's detectors once per simulated second, live
// and over a stretch of history, and writes the records their actions ask for.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/profiles.h"

namespace qelsim {
class EventSource;
}

namespace qelsim {

class Device;
class LogMemory;

class Detectors {
  public:
    Detectors(Device& device, LogMemory& memory);

    // Starts the profile's detectors switched off; the next second evaluated is after `from`.
    void Activate(const SimProfile& profile, int64_t from);
    // Evaluates every second of [from, to] (history: nothing is journalled).
    void Run(int64_t from, int64_t to, bool live);
    // Evaluates every second up to the device's wall clock.
    void CatchUp();

    uint16_t Relay() const { return m_relay; }
    uint16_t Bits() const { return m_bits; }
    bool IsOn(int d) const { return d >= 0 && d < int(m_state.size()) && m_state[d].on; }
    int64_t LastSecond() const { return m_last; }

  private:
    struct State {
        bool on = false;
        int64_t held = 0;  // consecutive seconds the awaited condition has held
    };
    // How a condition's register is read: periodic words from a table of one period of
    // the measurement model's own values, event words from the event model, others as is.
    struct Source {
        int reg = 0;
        std::vector<int64_t> table;
        int64_t period = 0, base = 0;
    };
    bool Condition(const SimCondition* conds, int64_t t) const;
    int64_t Value(int reg, int64_t t, int* words, bool* isSigned) const;
    void PrepareSources();
    void Act(int det, uint16_t action, int64_t t, bool live);
    void Step(int64_t t, bool live);
    void Publish();

    Device& m_device;
    LogMemory& m_memory;
    SimProfile m_profile;
    std::vector<int> m_active;  // detectors that are not empty
    std::vector<State> m_state;
    std::vector<Source> m_sources;
    uint16_t m_relay = 0, m_bits = 0;
    int64_t m_last = 0;
    int64_t m_clockOffset = 0;  // wall clock minus simulated time, moved by a clock set
};

}  // namespace qelsim
