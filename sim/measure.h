// The measurement model: every live register value as a pure function of the seed, the
// register and the simulated second, moved by the applied settings.
#pragma once

#include <cstdint>

#include "sim/catalogue_sim.h"

namespace qelsim {

// What of the applied settings and the start-up options the values depend on.
struct MeasureParams {
    uint64_t seed = 1;
    bool drift = true;
    uint32_t udin = 220;      // V
    uint32_t fdin = 5000000;  // Hz * 100000
    int ktu = 10;             // voltage ratio * 10
    int kti = 1;
    bool analyseOff = false;
    int scaleU = 2, scaleI = 3, scaleP = 1;
    int64_t originWall = 0;  // energies count from here
};

// Event-related words (markers, dip, swell, event data) that another model supplies.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Raw value of an event-related register at simulated second t, or false to leave it 0.
    virtual bool EventWord(int reg, int64_t t, uint16_t* value) const = 0;
};

class Measure {
  public:
    // Raw value (as the register bits, sign-extended for signed types) of member k of family f
    // at simulated wall second t.
    static int64_t Value(const SimFamily& f, int k, int64_t t, const MeasureParams& p,
                         const EventSource* events = nullptr);

    // Writes family values into tab (tab[n-1] = register n) for every family that has a word
    // in [first, first + count).
    static void Fill(uint16_t* tab, int first, int count, int64_t t, const MeasureParams& p,
                     const EventSource* events = nullptr);

    // Seconds over which a family's value is held (3 s, 1 min, 10 min quantities ...).
    static int Interval(const SimFamily& f);

    // Phase voltage and current in volts and amperes at second t (phase 0..2).
    static double PhaseU(int phase, int64_t t, const MeasureParams& p);
    static double PhaseI(int phase, int64_t t, const MeasureParams& p);
};

}  // namespace qelsim
