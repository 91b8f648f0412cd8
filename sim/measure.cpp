// Measurement model of the live registers.
#include "sim/measure.h"

#include <cmath>
#include <cstring>
#include <string>

#include "sim/faults.h"

namespace qelsim {

namespace {

// Computes what the live registers show at a given second. Nothing is kept between calls: a value
// follows from the family, the member, the second and the parameters, so registers can be read in
// any order and still agree. Fill picks the families that overlap a register range and stores what
// Value returns for each member. Value finds the quantity by its tag and builds voltages,
// currents, powers and energies on PhaseU and PhaseI, whose drift is seeded. Tags it does not know
// go to the event source, and read 0 if that has no word for them.
const double kPi = 3.14159265358979323846;
const double kCos = 0.95;    // power factor
const double kCos1 = 0.952;  // cos phi of the fundamental
const double kBaseU[3] = {220.50, 219.80, 221.10};
const double kBaseI[3] = {5.000, 4.800, 5.200};
// Milliradians: 2094 is a third of a turn.
const int kAngleU[3] = {0, -2094, 2094};

bool EndsWith(const char* s, const char* tail) {
    size_t a = std::strlen(s), b = std::strlen(tail);
    return a >= b && std::strcmp(s + a - b, tail) == 0;
}

bool StartsWith(const char* s, const char* head) {
    return std::strncmp(s, head, std::strlen(head)) == 0;
}

double Pow10(int e) {
    double r = 1;
    for (int i = 0; i < (e < 0 ? -e : e); ++i) r *= 10;
    return e < 0 ? 1 / r : r;
}

// Relative drift: a 10-minute sine of 0.3 % plus seeded noise of 0.05 %.
double Drift(const MeasureParams& p, int64_t t, uint64_t key) {
    if (!p.drift) return 1.0;
    // Seeded from the run's seed, the quantity's key and the second, so a repeated read gives the
    // same noise while different quantities get different noise.
    SplitMix64 g(p.seed * 0x9E3779B97F4A7C15ULL ^ (key << 32) ^ static_cast<uint64_t>(t));
    double noise = (g.Uniform() * 2 - 1) * 0.0005;
    // The sine depends on the time alone, so all quantities swing together; with the noise the
    // factor stays within 0.35 % of 1.
    return 1.0 + 0.003 * std::sin(2 * kPi * static_cast<double>(t) / 600.0) + noise;
}

int64_t Round(double v) { return static_cast<int64_t>(std::llround(v)); }

int WrapAngle(long v) {
    // Into (-3142, 3142] milliradians.
    const long full = 6284;
    // The remainder keeps the sign of v, hence a correction on both sides: 4188 becomes -2096 and
    // -4188 becomes 2096.
    v %= full;
    if (v > 3142) v -= full;
    if (v <= -3142) v += full;
    return static_cast<int>(v);
}

// Phase of a three-member family from its tag ("_L2") or the member index.
int PhaseOfTag(const char* tag) {
    if (std::strstr(tag, "_L1")) return 0;
    if (std::strstr(tag, "_L2")) return 1;
    if (std::strstr(tag, "_L3")) return 2;
    // Value uses the phase as an array index, so each harmonic family's tag must name one.
    return -1;
}

}  // namespace

// Averaging time in seconds, read from the end of the tag. The underscore is part of the match, so
// "_10M" is not taken for "_1M".
int Measure::Interval(const SimFamily& f) {
    const char* t = f.tag;
    if (EndsWith(t, "_3S")) return 3;
    if (EndsWith(t, "_10S")) return 10;
    if (EndsWith(t, "_20S")) return 20;
    if (EndsWith(t, "_1M")) return 60;
    if (EndsWith(t, "_10M")) return 600;
    return 1;
}

double Measure::PhaseU(int phase, int64_t t, const MeasureParams& p) {
    // A ktu of 10 stands for a ratio of 1, whereas kti is applied as it is.
    return kBaseU[phase] * p.ktu / 10.0 * Drift(p, t, 100 + phase);
}

double Measure::PhaseI(int phase, int64_t t, const MeasureParams& p) {
    return kBaseI[phase] * p.kti * Drift(p, t, 200 + phase);
}

int64_t Measure::Value(const SimFamily& f, int k, int64_t t, const MeasureParams& p,
                       const EventSource* events) {
    const std::string tag = f.tag;
    const char* tg = f.tag;
    int iv = Interval(f);
    // Start of the averaging interval, which holds the value steady throughout it: 605 with 600 s
    // gives 600. Adding iv makes it round down for negative times too: -5 with 3 s gives -6.
    int64_t tq = t - ((t % iv) + iv) % iv;
    if (f.service == 0 && p.analyseOff) return 0;
    double su = Pow10(p.scaleU), si = Pow10(p.scaleI), sp = Pow10(p.scaleP);

    auto du = [&](int ph) {
        if (p.udin == 0) return 0.0;
        // Deviation in millionths of udin: 220.5 against 220 gives about 2273.
        return 1e6 * (PhaseU(ph, tq, p) - double(p.udin)) / double(p.udin);
    };
    auto power = [&](int ph, double factor) {
        return PhaseU(ph, tq, p) * PhaseI(ph, tq, p) * factor;
    };
    auto powerFamily = [&](double factor) -> int64_t {
        // Member 3 is the total. It is rounded once after summing, so it can differ slightly from
        // the sum of the rounded phases.
        if (k == 3) {
            double s = 0;
            for (int ph = 0; ph < 3; ++ph) s += power(ph, factor);
            return Round(s * sp);
        }
        return Round(power(k, factor) * sp);
    };
    const double sinPhi = std::sqrt(1 - kCos * kCos);

    // Voltages and currents by phase.
    if (tag == "URMS" || tag == "URMS_3S" || tag == "URMS_10M") return Round(PhaseU(k, tq, p) * su);
    // Line voltage from the phase voltage: 220.5 gives about 381.9 before scaling.
    if (tag == "IURMS" || tag == "IURMS_3S" || tag == "IURMS_10M")
        return Round(std::sqrt(3.0) * PhaseU(k, tq, p) * su);
    if (tag == "DU" || tag == "DU_3S" || tag == "DU_1M" || tag == "DU_10M") return Round(du(k));
    // Under- and overdeviation split one signed value, so at least one of them is 0: a deviation
    // of 2273 reads 0 here and 2273 in URMSOVER_10M.
    if (tag == "URMSUNDER_10M") return std::max<int64_t>(0, -Round(du(k)));
    if (tag == "URMSOVER_10M") return std::max<int64_t>(0, Round(du(k)));
    if (tag == "DURMS_MAX") return Round(PhaseU(k, tq, p) * su) + Round(0.60 * su);
    if (tag == "DURMS_MIN") return Round(PhaseU(k, tq, p) * su) - Round(0.60 * su);
    if (tag == "IRMS" || tag == "IRMS_3S" || tag == "IRMS_10M") return Round(PhaseI(k, tq, p) * si);
    if (tag == "IN") return Round(0.250 * p.kti * Drift(p, tq, 300) * si);
    if (StartsWith(tg, "UTHD")) return Round(2300 * Drift(p, tq, 400 + k));
    if (tag == "ITHD") return Round(6500 * Drift(p, tq, 410 + k));
    if (tag == "UUNBALANCE_U0" || tag == "U0UNBALANCE_3S" || tag == "U0UNBALANCE_10M")
        return Round(150 * Drift(p, tq, 420));
    if (tag == "UUNBALANCE_U2" || tag == "U2UNBALANCE_3S" || tag == "U2UNBALANCE_10M")
        return Round(420 * Drift(p, tq, 421));
    if (tag == "KU1_1M") return 0;
    if (tag == "UKCR") return 1414;
    if (tag == "KFACTOR") return 1150;
    if (tag == "IKCR") return 1600;
    if (tag == "ACTPWR_PHASE") return powerFamily(kCos);
    if (tag == "REACTPWR_PHASE") return powerFamily(sinPhi);
    if (tag == "FULLPWR_PHASE") return powerFamily(1.0);
    if (tag == "COEFPWR_PHASE") return 950;
    if (tag == "P1") return powerFamily(kCos1);
    if (tag == "COSPHI") return 952;

    // Harmonic families: member k is order k + 1.
    int order = k + 1;
    if (StartsWith(tg, "UHARMSUBGROUP_")) {
        int ph = PhaseOfTag(tg);
        if (order == 1) return Round(PhaseU(ph, tq, p) * su);
        // Odd orders fall off with the order, so the third gives 1333; even ones stay at 100.
        return order % 2 ? Round(4000.0 / order) : 100;
    }
    if (StartsWith(tg, "IHARMSUBGROUP_")) {
        int ph = PhaseOfTag(tg);
        if (order == 1) return Round(PhaseI(ph, tq, p) * si);
        return order % 2 ? Round(15000.0 / order) : 300;
    }
    if (StartsWith(tg, "UIHARMSUBGROUP_") || StartsWith(tg, "IIHARMSUBGROUP_")) return 50;
    if (StartsWith(tg, "UPHASEHARM_") || StartsWith(tg, "IPHASEHARM_")) {
        int ph = PhaseOfTag(tg);
        // Currents lag their voltage by 314 mrad, whose cosine is about 0.95, in line with kCos.
        long h1 = kAngleU[ph] - (tg[0] == 'I' ? 314 : 0);
        // Order 2 of the second voltage phase is -4188, wrapped to 2096.
        return WrapAngle(h1 * order);
    }

    // Frequency and flicker.
    const int64_t freq =
        p.analyseOff ? 0 : Round(5001200 * (1 + (Drift(p, t - t % 10, 500) - 1) * 0.1));
    // The frequency is held for 10 s and takes only a tenth of the drift, so it stays within about
    // 1750 of 5001200.
    if (tag == "FREQ_10S") return freq;
    if (tag == "DFREQ_10S") return freq - int64_t(p.fdin);
    if (tag == "DFREQ_20S") {
        int64_t f20 = Round(5001200 * (1 + (Drift(p, tq, 500) - 1) * 0.1));
        return f20 - int64_t(p.fdin);
    }
    if (tag == "DFREQ_MAX") return 5002500 - int64_t(p.fdin);
    if (tag == "DFREQ_MIN") return 4998200 - int64_t(p.fdin);
    if (tag == "FLICKER_10M") {
        static const int kFlicker[3] = {350, 410, 380};
        return Round(kFlicker[k] * Drift(p, tq, 510 + k));
    }
    if (tag == "T_AIR") return 24;
    if (tag == "U_POWER") return 1200;

    // Counters and data-ready words.
    if (tag == "COUNTER_3S") return t % 3;
    if (tag == "COUNTER_20S") return t % 20;
    static const struct {
        const char* tag;
        int seconds;
    } kReady[] = {{"DATARDY_3S", 3},
                  {"DATARDY_10S", 10},
                  {"DATARDY_20S", 20},
                  {"DATARDY_1M", 60},
                  {"DATARDY_10M", 600}};
    for (const auto& r : kReady)
        if (tag == r.tag) return t % r.seconds == 0 ? 2 : 0;

    // Energies in kWh since the origin.
    if (StartsWith(tg, "W")) {
        // Clamped so that a clock set before the origin does not take energy away.
        double hours = std::max<double>(0, double(t - p.originWall)) / 3600.0;
        double pw = 0;
        auto sumOrPhase = [&](double factor) {
            if (k < 3) return power(k, factor);
            double s = 0;
            for (int ph = 0; ph < 3; ++ph) s += power(ph, factor);
            return s;
        };
        if (tag == "WPIMP")
            pw = sumOrPhase(kCos);
        else if (tag == "WQIMP")
            pw = sumOrPhase(sinPhi);
        else if (tag == "WS")
            pw = sumOrPhase(1.0);
        // Watts times hours over 1000: 3000 W for 2 h adds 6 to the starting count of 12345.
        return 12345 + Round(pw * hours / 1000.0);
    }

    // Event words come from the event model.
    if (events) {
        uint16_t v = 0;
        if (events->EventWord(f.Reg(k), t, &v)) return v;
    }
    return 0;
}

void Measure::Fill(uint16_t* tab, int first, int count, int64_t t, const MeasureParams& p,
                   const EventSource* events) {
    const auto& fams = SimFamilies();
    int last = first + count - 1;
    for (size_t i = 1; i < fams.size(); ++i) {
        const SimFamily& f = fams[i];
        // Includes the second word of a 32-bit last member.
        int fLast = f.Reg(f.members - 1) + f.Words() - 1;
        if (fLast < first || f.first > last) continue;
        if (f.block >= 52) continue;  // clock and NTP words belong to the device's clock
        if (f.tag == std::string("RELAY") || f.tag == std::string("BIT_VECT")) continue;
        for (int k = 0; k < f.members; ++k) {
            int r = f.Reg(k);
            // A 32-bit member that is only half in the range is still written whole, so tab must
            // have room for the word just outside it.
            if (r + f.Words() - 1 < first || r > last) continue;
            int64_t v = Value(f, k, t, p, events);
            uint32_t bits = static_cast<uint32_t>(v);
            if (f.Words() == 2) {
                // High word first, and register r sits at tab[r - 1]: 70000 is stored as 1 and
                // 4464. Negative values go in as two's complement.
                tab[r - 1] = static_cast<uint16_t>(bits >> 16);
                tab[r] = static_cast<uint16_t>(bits & 0xFFFF);
            } else {
                tab[r - 1] = static_cast<uint16_t>(bits & 0xFFFF);
            }
        }
    }
}

}  // namespace qelsim
