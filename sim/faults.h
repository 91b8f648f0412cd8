// Fault injection: the parser of `KIND[:k=v,...]` fault texts, the seeded generator that
// makes a run repeat with the same seed, and the matching of Modbus requests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qelsim {

// splitmix64: small, seedable and the same on every platform.
class SplitMix64 {
  public:
    explicit SplitMix64(uint64_t seed = 0) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

  private:
    uint64_t m_state;
};

// A kind of fault the parser knows, with what it does; `--fault help` prints the table.
struct FaultKind {
    const char* kind;
    const char* meaning;  // one line
};
const std::vector<FaultKind>& FaultKinds();
bool KnownFaultKind(const std::string& kind);
std::string FaultHelpText();

// One parsed fault.
struct Fault {
    std::string kind;
    std::map<std::string, std::string> params;  // flags have an empty value
    int regLo = -1, regHi = -1;                 // reg=A[-B]; -1 = any register
    long long count = -1;                       // hits allowed; -1 = unlimited
    long long every = 0;                        // every Nth event
    double p = -1;                              // probability per event; -1 = always
    long long events = 0;                       // events seen in scope
    long long hits = 0;
    SplitMix64 rng;

    bool Has(const std::string& key) const { return params.count(key) != 0; }
    std::string Str(const std::string& key, const std::string& def = "") const;
    long long Num(const std::string& key, long long def) const;
    bool Touches(int first, int n) const;
    // Counts an event in scope and says whether it is hit (every / p / count).
    bool Fire();
};

// What a Modbus request meets.
struct ModbusAction {
    bool close = false;
    bool drop = false;
    int exception = 0;
    int delayMs = 0;
};

class Faults {
  public:
    explicit Faults(uint64_t seed = 1) : m_seed(seed) {}
    void SetSeed(uint64_t seed) { m_seed = seed; }

    // Parses and adds a fault text; false with a message for an unknown kind or value.
    bool Add(const std::string& rule, std::string* error = nullptr);
    void Clear() { m_faults.clear(); }
    static bool Validate(const std::string& rule, std::string* error);

    // The first fault of this kind, or nullptr.
    Fault* Find(const std::string& kind);
    const Fault* Find(const std::string& kind) const;
    bool Active(const std::string& kind) const { return Find(kind) != nullptr; }

    // Matches one Modbus request against mb-exc, mb-drop, mb-delay and mb-close.
    ModbusAction MatchModbus(int fc, int first, int n);

    // A fault of this kind that hits the event (register range, every, p, count); for the
    // simple kinds such as no-gps.
    bool Hit(const std::string& kind, int first = -1, int n = 0);

    const std::vector<Fault>& All() const { return m_faults; }
    std::vector<Fault>& All() { return m_faults; }

  private:
    uint64_t m_seed;
    std::vector<Fault> m_faults;
};

}  // namespace qelsim
