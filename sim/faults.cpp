// Fault parsing and matching.
#include "sim/faults.h"

#include "sim/c_number.h"

#include <cstdlib>

namespace qelsim {

namespace {

// Base 0 takes decimal, 0x hexadecimal and a leading 0 as octal, so 010 is 8. Text left after the
// number, as in 12x, makes it fail, and v may have been written by then.
bool ToNum(const std::string& s, long long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    return *end == 0;
}

}  // namespace

// Add accepts a kind only when it stands in this table, so a new kind needs a row here besides the
// code that acts on it. The row order is the order of the help text.
const std::vector<FaultKind>& FaultKinds() {
    // clang-format off
    static const std::vector<FaultKind> kinds = {
        {"mb-exc", "Modbus exception code=C (4) to requests touching reg=A[-B]; fc=3|16 narrows"},
        {"mb-drop", "no answer to the matching Modbus requests"},
        {"mb-delay", "the matching Modbus answers sent ms=T late (ms= required)"},
        {"mb-close", "connection closed at the matching request, or at every one after after=N"},
        {"tcp-refuse", "new Modbus/TCP connections refused"},
        {"tcp-mute", "Modbus/TCP connections accepted and never answered"},
        {"no-gps", "a read of the GPS state word 19006 rejected (exception 2)"},
        {"clock-invalid", "the clock registers read 0"},
        {"fw-no-nul", "the version text without its ending NUL"},
        {"commit", "settings commit done after reads=K read-backs (3), after ms=T, or never"},
        {"clock", "clock set done after reads=K read-backs (3), or never"},
        {"format", "format takes ms=T (2000), ends in error=E, never ends, or shows progress=65535"},
        {"password", "wrong password: settings=reject|stuck, profile=reject"},
        {"udp-drop", "UDP answer not sent (every=N, p=P or blocks=a,b)"},
        {"udp-crc", "UDP answer with its CRC flipped"},
        {"udp-type", "UDP answer with byte 0 set to type=X (0x04) instead of 0x03"},
        {"udp-other-block", "UDP answer carries a block already sent"},
        {"udp-dup", "UDP answer sent twice"},
        {"udp-delay", "UDP answer sent ms=T late (1500)"},
        {"udp-from", "UDP answer sent from addr=IP (127.0.0.2)"},
        {"udp-other-port", "UDP answer sent from another port"},
        {"udp-stop", "UDP answers stop after=N answers, for for-ms=T or for good"},
        {"udp-truncate", "UDP answer cut to len=L bytes (1030)"},
        {"rec-crc", "log records with a bad CRC (log=n, rec=i)"},
        {"rec-empty", "log records read all 0xFF (log=n, rec=i)"},
        {"rec-date", "log records with a bad day=/month= (log=n, rec=i)"},
        {"rec-gap", "empty records inside log=n from=i, count=c"},
        {"map-unknown", "map entry pos=k of log=n set to a register outside the catalogue (reg=R)"},
        {"wave-crc", "waveform records with a bad CRC (rec=i)"},
        {"wrap", "the ring of log=n (every log without log=) has wrapped"},
        {"tftp", "firmware fetch: none, fetches=N, wrq, mode=M, name=X, stale-ack=b, drop-ack=b, "
                 "error-after=b"},
    };
    // clang-format on
    return kinds;
}

std::string FaultHelpText() {
    std::string text =
        "fault rules: --fault KIND[:k=v,...]; every kind also takes reg=A[-B],\n"
        "count=N, every=N and p=P (seeded by --seed)\n";
    for (const FaultKind& k : FaultKinds()) {
        std::string name = std::string("  ") + k.kind;
        // Pads the names to a column of 20 and keeps one space after a longer name. The two
        // leading blanks count, so mb-exc gets 12 spaces.
        text += name + std::string(name.size() < 20 ? 20 - name.size() : 1, ' ') + k.meaning + "\n";
    }
    return text;
}

bool KnownFaultKind(const std::string& kind) {
    for (const FaultKind& k : FaultKinds())
        if (kind == k.kind) return true;
    return false;
}

std::string Fault::Str(const std::string& key, const std::string& def) const {
    auto it = params.find(key);
    return it == params.end() ? def : it->second;
}

// A value that does not parse gives def just like a missing key. A flag without a value therefore
// passes Has while Num still returns the default.
long long Fault::Num(const std::string& key, long long def) const {
    long long v;
    auto it = params.find(key);
    if (it == params.end() || !ToNum(it->second, &v)) return def;
    return v;
}

// The request covers first to first + n - 1, and one shared register is enough. With reg=10-20, a
// read of 4 from 7 touches it at 10. A negative first means no register, which matches just the
// rules without reg=.
bool Fault::Touches(int first, int n) const {
    if (regLo < 0) return true;
    if (first < 0) return false;
    return first <= regHi && first + n - 1 >= regLo;
}

// The order of the tests matters. The event is counted first, p is drawn for events that pass
// every, and count is looked at last, so the random stream moves on even after the hits are used
// up. With every=3 and count=2, events 3 and 6 are hit.
bool Fault::Fire() {
    ++events;
    if (every > 0 && events % every != 0) return false;
    if (p >= 0 && !(rng.Uniform() < p)) return false;
    if (count >= 0 && hits >= count) return false;
    ++hits;
    return true;
}

// Parses into a throwaway list, so it applies the same rules as Add and leaves no fault behind.
bool Faults::Validate(const std::string& rule, std::string* error) {
    Faults f;
    return f.Add(rule, error);
}

bool Faults::Add(const std::string& rule, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = "bad fault '" + rule + "': " + m;
        return false;
    };
    Fault f;
    size_t colon = rule.find(':');
    f.kind = rule.substr(0, colon);
    if (!KnownFaultKind(f.kind)) return fail("unknown kind (--fault help lists them)");
    if (colon != std::string::npos) {
        std::string rest = rule.substr(colon + 1);
        size_t start = 0;
        // The <= lets an empty remainder through once. Empty items are skipped, so a trailing or
        // doubled comma does no harm.
        while (start <= rest.size()) {
            size_t comma = rest.find(',', start);
            std::string item =
                rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!item.empty()) {
                size_t eq = item.find('=');
                std::string k = item.substr(0, eq);
                std::string v = eq == std::string::npos ? "" : item.substr(eq + 1);
                if (k.empty()) return fail("empty key");
                // A key given twice keeps its last value.
                f.params[k] = v;
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    long long v;
    if (f.Has("reg")) {
        std::string r = f.Str("reg");
        size_t dash = r.find('-');
        long long lo, hi;
        // A single register gives a range of one. A leading minus leaves nothing before the dash,
        // and the empty text is refused as a number.
        if (!ToNum(r.substr(0, dash), &lo)) return fail("bad reg");
        hi = lo;
        if (dash != std::string::npos && !ToNum(r.substr(dash + 1), &hi)) return fail("bad reg");
        if (lo < 0 || hi < lo || hi > 65536) return fail("bad reg range");
        f.regLo = int(lo);
        f.regHi = int(hi);
    }
    if (f.Has("count")) {
        // Zero is allowed and gives a rule that counts events but is not hit.
        if (!ToNum(f.Str("count"), &v) || v < 0) return fail("bad count");
        f.count = v;
    }
    if (f.Has("every")) {
        if (!ToNum(f.Str("every"), &v) || v < 1) return fail("bad every");
        f.every = v;
    }
    if (f.Has("p")) {
        char* end = nullptr;
        std::string ps = f.Str("p");
        double p = CStrtod(ps.c_str(), &end);
        if (ps.empty() || *end || p < 0 || p > 1) return fail("bad p");
        f.p = p;
    }
    // Checked for whatever kind carries them, because Num would otherwise turn a mistyped number
    // into its default without a word.
    for (const char* key : {"code", "fc", "ms", "after", "reads"}) {
        if (f.Has(key) && !ToNum(f.Str(key), &v)) return fail(std::string("bad ") + key);
    }
    if (f.kind == "mb-exc") {
        long long code = f.Num("code", 4);
        if (code < 1 || code > 11) return fail("bad code");
        // Zero stands for no fc= given and matches all function codes.
        long long fc = f.Num("fc", 0);
        if (fc != 0 && fc != 3 && fc != 6 && fc != 16) return fail("bad fc");
    }
    // The default of -1 makes a missing ms fail the same test as a negative one.
    if (f.kind == "mb-delay" && f.Num("ms", -1) < 0) return fail("ms= is required");
    // Each fault draws from its own stream, so adding one does not change another's hits.
    f.rng = SplitMix64(m_seed * 0x100000001B3ULL + m_faults.size() + 1);
    // Reached after all checks, so a refused rule leaves the list unchanged. The seed above uses
    // the position in the list, so reordering rules changes their random hits, and SetSeed affects
    // just the rules added after it.
    m_faults.push_back(f);
    return true;
}

// The pointer leads into the vector, so a later Add or Clear can leave it dangling.
Fault* Faults::Find(const std::string& kind) {
    for (Fault& f : m_faults)
        if (f.kind == kind) return &f;
    return nullptr;
}

const Fault* Faults::Find(const std::string& kind) const {
    for (const Fault& f : m_faults)
        if (f.kind == kind) return &f;
    return nullptr;
}

// Goes through the whole list without stopping at a match, so one request can collect several
// effects and each matching rule keeps its own counters.
ModbusAction Faults::MatchModbus(int fc, int first, int n) {
    ModbusAction a;
    for (Fault& f : m_faults) {
        if (f.kind == "mb-close") {
            if (f.Has("after")) {
                // Requests 1..after pass; from then on every request closes (count limits it).
                if (!f.Touches(first, n)) continue;
                // Counts by hand instead of through Fire, so every and p play no part with after=.
                // With after=2, requests 1 and 2 pass and request 3 is the first to close.
                ++f.events;
                if (f.events <= f.Num("after", 0)) continue;
                if (f.count >= 0 && f.hits >= f.count) continue;
                ++f.hits;
                a.close = true;
            } else if (f.Touches(first, n) && f.Fire()) {
                a.close = true;
            }
        } else if (f.kind == "mb-drop") {
            if (f.Touches(first, n) && f.Fire()) a.drop = true;
        } else if (f.kind == "mb-exc") {
            long long want = f.Num("fc", 0);
            // A rule for multiple writes (16) also covers the single write (6), while fc=6 matches
            // just the single write.
            bool fcOk = want == 0 || want == fc || (want == 16 && fc == 6);
            // Fire stands before the test of a.exception, so a later rule still counts the request
            // although the first exception is kept.
            if (fcOk && f.Touches(first, n) && f.Fire() && !a.exception)
                a.exception = int(f.Num("code", 4));
        } else if (f.kind == "mb-delay") {
            // Delays add up: rules with ms=100 and ms=50 hold the answer back by 150 ms.
            if (f.Touches(first, n) && f.Fire()) a.delayMs += int(f.Num("ms", 0));
        }
    }
    return a;
}

// With a negative first the register range is not looked at, so even a rule with reg= can hit. The
// loop does not end at the first hit, as the other rules of the kind must count the event too.
bool Faults::Hit(const std::string& kind, int first, int n) {
    bool any = false;
    for (Fault& f : m_faults) {
        if (f.kind != kind) continue;
        if (first >= 0 && !f.Touches(first, n)) continue;
        if (f.Fire()) any = true;
    }
    return any;
}

}  // namespace qelsim
