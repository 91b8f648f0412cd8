// Command-line parsing of qel-sim.
#include "sim/options.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sim/c_number.h"
#include "sim/profiles.h"

namespace qelsim {

namespace {

// Turns the command line into Options, driven by one table. Each row of OptionTable joins an
// option's spelling and help text to the function that applies it; ParseOptions looks up the row
// and calls that function with an OptionArg, and UsageText prints the same rows, so the parser and
// the help cannot list different options. The small parsers return false on bad text and OptionArg
// turns that into a message naming the option. Options take effect from left to right: a repeated
// setting replaces the earlier one, and an error leaves those before it applied.
bool ParseInt(const std::string& s, long long lo, long long hi, long long* out, int base = 10) {
    // strtoll reads empty text as 0 without an error, so it has to be refused here.
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, base);
    // errno catches overflow of long long and *end catches trailing text such as 12x. The result
    // is written only after every test has passed.
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part, so the
// result is never empty.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

bool ValidClockText(const std::string& s) {
    if (s == "now") return true;
    int y, mo, d, h, mi, se;
    char tail;
    // The seventh conversion catches trailing text: with anything after the seconds, even a blank,
    // sscanf returns 7 instead of 6. The ranges are tested only once all six numbers are set.
    return std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &se, &tail) == 6 &&
           y >= 1970 && y <= 2099 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 &&
           mi >= 0 && mi < 60 && se >= 0 && se < 60;
}

}  // namespace

// Reads a number and a unit into milliseconds, rounded to the nearest: "1.5h" gives 1.5 * 3600000
// = 5400000. defaultUnitMs applies to a bare number, so "2" with 86400000 is two days. On failure
// *ms is left as it was.
bool ParseDuration(const std::string& text, int64_t defaultUnitMs, int64_t* ms) {
    size_t i = 0;
    // Only digits and dots belong to the number, so a sign stops the scan at once and "-5s" is
    // refused, while "1e3s" leaves the unknown unit "e3s". The cast is needed because isdigit is
    // undefined for negative char values.
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    if (i == 0) return false;
    // The number is parsed from a named copy: end points into it.
    const std::string number = text.substr(0, i);
    char* end = nullptr;
    double v = CStrtod(number.c_str(), &end);
    // Digits and dots need not form one number, as in "1.2.3", so the whole text has to be used
    // up.
    if (*end) return false;
    std::string unit = text.substr(i);
    double mult;
    if (unit.empty())
        mult = static_cast<double>(defaultUnitMs);
    else if (unit == "ms")
        mult = 1;
    else if (unit == "s")
        mult = 1000;
    else if (unit == "m")
        mult = 60000;
    else if (unit == "h")
        mult = 3600000;
    else if (unit == "d")
        mult = 86400000;
    else
        return false;
    *ms = static_cast<int64_t>(v * mult + 0.5);
    return true;
}

// The value of one option as its row's apply() sees it.
struct OptionArg {
    // References to ParseOptions' locals: an OptionArg is good for one apply call and must not be
    // kept.
    const std::string& name;
    const std::string& value;
    std::string* error;
    HelpTopic* help;

    // The result is false every time, so a row can report and reject a value in one return
    // statement.
    bool Fail(const std::string& msg) {
        if (error) *error = msg;
        return false;
    }
    bool Bad() { return Fail("bad " + name + ": " + value); }
    bool Int(long long lo, long long hi, long long* out, int base = 10) {
        if (!ParseInt(value, lo, hi, out, base))
            return Fail("bad value for " + name + ": " + value);
        return true;
    }
    // Goes through long long so that the range is tested before narrowing; lo and hi must
    // themselves fit an int.
    bool Int(long long lo, long long hi, int* out, int base = 10) {
        long long n = 0;
        if (!Int(lo, hi, &n, base)) return false;
        *out = int(n);
        return true;
    }
    // unitMs is the unit of a number given without one: a day for the history options, 1 ms for
    // the firmware waits.
    bool Duration(int64_t unitMs, int64_t* out) {
        if (!ParseDuration(value, unitMs, out))
            return Fail("bad duration for " + name + ": " + value);
        return true;
    }
};

namespace {

// Takes comma-separated key=value items, of which a later duplicate wins. A bad item stops the
// parsing, but the items before it are already stored.
bool ApplyIdent(OptionArg& a, Options& o) {
    for (const std::string& kv : Split(a.value, ',')) {
        // Only the first '=' separates, so a text may contain further ones; a comma always starts
        // a new item.
        size_t p = kv.find('=');
        if (p == std::string::npos) return a.Fail("bad --ident item: " + kv);
        std::string k = kv.substr(0, p), v = kv.substr(p + 1);
        // Maps each text key to its member of Ident, so a new text key needs only a row here. The
        // mode key is a number and is handled below.
        static const std::pair<const char*, std::string Ident::*> kTexts[] = {
            {"name", &Ident::name},
            {"serial", &Ident::serial},
            {"fw", &Ident::fw},
            {"hw", &Ident::hw},
            {"opt", &Ident::opt}};
        bool known = false;
        for (const auto& t : kTexts)
            if (k == t.first) {
                o.ident.*t.second = v;
                known = true;
            }
        if (known) continue;
        if (k != "mode") return a.Fail("unknown --ident key: " + k);
        long long m;
        // Base 0 takes C notation: "0x10" is 16 and "010" is octal 8.
        if (!ParseInt(v, 0, 65535, &m, 0)) return a.Fail("bad --ident mode: " + v);
        o.ident.mode = uint16_t(m);
    }
    return true;
}

bool ApplyScale(OptionArg& a, Options& o) {
    auto p = Split(a.value, ',');
    long long u, iv, pw;
    // The size is tested first, which keeps p[0] to p[2] in range. All three exponents are parsed
    // before any is stored, so a bad one changes nothing.
    if (p.size() != 3 || !ParseInt(p[0], -9, 9, &u) || !ParseInt(p[1], -9, 9, &iv) ||
        !ParseInt(p[2], -9, 9, &pw))
        return a.Bad();
    o.scaleU = int(u);
    o.scaleI = int(iv);
    o.scaleP = int(pw);
    return true;
}

bool ApplyProfile(OptionArg& a, Options& o) {
    // The short form is expanded before the check, so o.profile holds "report:1" and never a bare
    // "report".
    std::string name = a.value == "report" ? "report:1" : a.value;
    if (!ValidStartupProfileName(name)) return a.Bad();
    o.profile = name;
    return true;
}

bool ApplyFault(OptionArg& a, Options& o) {
    if (a.value.empty()) return a.Fail("empty --fault");
    // Asking for help is a success, not an error: the topic tells the caller what to print. Other
    // rules are stored as text in the order given, without a check of their kind here.
    if (a.value == "help") {
        if (a.help) *a.help = HelpTopic::Faults;
        return true;
    }
    o.faults.push_back(a.value);
    return true;
}

}  // namespace

// Built once, on the first call, so references to rows stay valid afterwards. The row order is the
// order of the help text, and a null placeholder marks a flag that takes no value.
const std::vector<OptionRow>& OptionTable() {
    // clang-format off
    static const std::vector<OptionRow> rows = {
        {"--host", nullptr, "A", "IPv4 address the servers bind (127.0.0.1; localhost is 127.0.0.1)",
         [](OptionArg& a, Options& o) {
             // inet_pton takes dotted IPv4 addresses only and looks up no names, so localhost is
             // replaced by hand.
             in_addr addr{};
             std::string h = a.value == "localhost" ? "127.0.0.1" : a.value;
             if (inet_pton(AF_INET, h.c_str(), &addr) != 1)
                 return a.Fail("bad --host (IPv4 address): " + a.value);
             o.host = h;
             return true;
         }},
        {"--port", nullptr, "N", "Modbus/TCP port (502; 0 = a free port, given in the READY line)",
         [](OptionArg& a, Options& o) { return a.Int(0, 65535, &o.port); }},
        {"--udp-port", nullptr, "N", "UDP log-memory port (4000; 0 = a free port)",
         [](OptionArg& a, Options& o) { return a.Int(0, 65535, &o.udpPort); }},
        {"--tftp-port", nullptr, "N", "port of the TFTP server firmware is fetched from (69; 0 = 69)",
         [](OptionArg& a, Options& o) {
             if (!a.Int(0, 65535, &o.tftpPort)) return false;
             // Here 0 stands for the usual TFTP port, unlike the served ports, where it asks for a
             // free one.
             if (o.tftpPort == 0) o.tftpPort = 69;
             return true;
         }},
        {"--pty", nullptr, nullptr, "also serve Modbus/RTU on a pseudo-terminal (pty= in the READY line)",
         [](OptionArg&, Options& o) { return o.pty = true; }},
        {"--pty-link", nullptr, "NAME", "symlink NAME to the pseudo-terminal (implies --pty)",
         [](OptionArg& a, Options& o) {
             // Giving a link name turns the pseudo-terminal on as well. The assignment yields
             // true, which is also the success result.
             o.ptyLink = a.value;
             return o.pty = true;
         }},
        {"--rtu-addr", nullptr, "N", "Modbus/RTU address, 1-247 (10)",
         [](OptionArg& a, Options& o) { return a.Int(1, 247, &o.rtuAddr); }},
        {"--unit-id", nullptr, "N", "answer only this Modbus/TCP unit id, 0-255 (any)",
         [](OptionArg& a, Options& o) { return a.Int(0, 255, &o.unitId); }},
        {"--seed", nullptr, "N", "seed of the generated values and the p= faults (1)",
         [](OptionArg& a, Options& o) {
             // Parsed as a signed number and then widened, so a seed runs from 0 to INT64_MAX and
             // a negative one is refused.
             long long n = 0;
             if (!a.Int(0, INT64_MAX, &n)) return false;
             o.seed = uint64_t(n);
             return true;
         }},
        {"--lenient", nullptr, nullptr, "unknown registers read 0 and take writes (default: exception 2)",
         [](OptionArg&, Options& o) { return o.lenient = true; }},
        {"--password", nullptr, "N", "device password, 0-9999 (0)",
         [](OptionArg& a, Options& o) { return a.Int(0, 9999, &o.password); }},
        {"--ident", nullptr, "name=..,serial=..,fw=..,hw=..,opt=..,mode=..",
         "identification texts and mode word (QEL-500, 0123, 3.1.4, 2.0, 7, 0)", ApplyIdent},
        {"--sd", nullptr, "none|PAGES", "no SD card, or its size in 512-byte pages (7744512)",
         [](OptionArg& a, Options& o) {
             // "none" changes only the state and leaves sdPages alone. A later --sd with a page
             // count sets the state back to 2.
             if (a.value == "none") {
                 o.sdState = 0;
                 return true;
             }
             long long n = 0;
             // The upper limit is the largest uint32_t, so the cast below loses nothing; 0 pages
             // is refused, as "none" is the way to say no card.
             if (!a.Int(1, 0xFFFFFFFFLL, &n)) return false;
             o.sdState = 2;
             o.sdPages = uint32_t(n);
             return true;
         }},
        {"--sd-mode", nullptr, "0|1", "SD mode word (1)",
         [](OptionArg& a, Options& o) { return a.Int(0, 1, &o.sdMode); }},
        {"--ram-limit", nullptr, "N", "RAM bytes for one record of each of logs 0-7 (4096)",
         [](OptionArg& a, Options& o) { return a.Int(0, 65535, &o.ramLimit); }},
        {"--scale", nullptr, "u,i,p", "Modbus scale exponents of voltage, current, power (2,3,1)",
         ApplyScale},
        {"--profile", nullptr, "empty|simple|report:D|demo",
         "logging profile at start-up (report:1; report = report:1, D = 1-366 days)", ApplyProfile},
        {"--history", nullptr, "D", "records logged before start-up (1d; a bare number is days)",
         [](OptionArg& a, Options& o) { return a.Duration(86400000, &o.historyMs); }},
        {"--history-after-format", nullptr, "D", "records a format leaves at once (0; a bare number is days)",
         [](OptionArg& a, Options& o) { return a.Duration(86400000, &o.historyAfterFormatMs); }},
        {"--events-per-day", nullptr, "N", "dips, swells and interruptions per day (6)",
         [](OptionArg& a, Options& o) { return a.Int(0, 100000, &o.eventsPerDay); }},
        {"--live", nullptr, "drift|static", "live values drift and carry noise, or stay fixed (drift)",
         [](OptionArg& a, Options& o) {
             // Both words are tested before the flag is set, so a misspelt one is an error and
             // does not count as static.
             if (a.value != "drift" && a.value != "static") return a.Bad();
             o.liveDrift = a.value == "drift";
             return true;
         }},
        {"--clock", nullptr, "now|\"YYYY-MM-DD HH:MM:SS\"", "device clock at start-up, host local time (now)",
         [](OptionArg& a, Options& o) {
             // Only the form is checked here; the text itself is stored, "now" included.
             if (!ValidClockText(a.value)) return a.Bad();
             o.clock = a.value;
             return true;
         }},
        {"--time-scale", nullptr, "K", "device seconds per host second, above 0 up to 1e6 (1)",
         [](OptionArg& a, Options& o) {
             char* end = nullptr;
             double k = CStrtod(a.value.c_str(), &end);
             // Written as !(k > 0) so that NaN, for which every comparison is false, is refused
             // along with 0 and negatives. The upper limit also shuts out infinity. Empty text
             // needs its own test, since *end is then already the terminator.
             if (a.value.empty() || *end || !(k > 0) || k > 1e6) return a.Bad();
             o.timeScale = k;
             return true;
         }},
        {"--time-zone", nullptr, "MIN", "time-zone word in minutes (180)",
         [](OptionArg& a, Options& o) { return a.Int(-32768, 65535, &o.timeZone); }},
        {"--leap", nullptr, "N", "leap-second word (0)",
         [](OptionArg& a, Options& o) { return a.Int(0, 65535, &o.leap); }},
        {"--gps", nullptr, "HEX", "GPS state word 19006 (F = UART, ANT, PPS and SYNC_OK)",
         [](OptionArg& a, Options& o) { return a.Int(0, 0xFFFF, &o.gps, 16); }},
        {"--fw-fetches", nullptr, "N", "TFTP fetches of a firmware update (2)",
         [](OptionArg& a, Options& o) { return a.Int(0, 100, &o.fwFetches); }},
        {"--fw-start-ms", nullptr, "T", "wait before the first fetch (200 ms)",
         [](OptionArg& a, Options& o) { return a.Duration(1, &o.fwStartMs); }},
        {"--fw-gap-ms", nullptr, "T", "wait between fetches (300 ms)",
         [](OptionArg& a, Options& o) { return a.Duration(1, &o.fwGapMs); }},
        {"--fw-new-version", nullptr, "X", "version text after an update whose fetches all succeeded",
         [](OptionArg& a, Options& o) {
             o.fwNewVersion = a.value;
             return true;
         }},
        {"--fw-reboot-ms", nullptr, "T", "Modbus refused for T after an update (0 ms)",
         [](OptionArg& a, Options& o) { return a.Duration(1, &o.fwRebootMs); }},
        {"--fault", nullptr, "RULE", "inject a fault KIND[:k=v,...], repeatable; --fault help lists the kinds",
         ApplyFault},
        {"--journal", nullptr, "FILE", "write every request and its outcome to FILE",
         [](OptionArg& a, Options& o) {
             o.journalFile = a.value;
             return true;
         }},
        {"--ready-file", nullptr, "FILE", "also write the READY line to FILE, whole, once bound",
         [](OptionArg& a, Options& o) {
             o.readyFile = a.value;
             return true;
         }},
        {"--verbose", "-v", nullptr, "say on stderr where it serves",
         [](OptionArg&, Options& o) { return o.verbose = true; }},
        {"--help", "-h", nullptr, "print this text and exit",
         [](OptionArg& a, Options&) {
             // Parsing goes on after this, so a bad option further along still fails, and a later
             // --fault help changes the topic.
             if (a.help) *a.help = HelpTopic::Options;
             return true;
         }},
    };
    // clang-format on
    return rows;
}

std::string UsageText() {
    std::string text = "usage: qel-sim [OPTION]...\n";
    for (const OptionRow& r : OptionTable()) {
        // Builds the left column, such as "  --port N" or "  -v, --verbose".
        std::string left = "  ";
        if (r.alias) left += std::string(r.alias) + ", ";
        left += r.name;
        if (r.arg) left += std::string(" ") + r.arg;
        text += left;
        // Long placeholders get the meaning on the next line.
        text += left.size() < 28 ? std::string(30 - left.size(), ' ') : "\n" + std::string(30, ' ');
        text += std::string(r.meaning) + "\n";
    }
    text +=
        "Durations (D, T) take ms, s, m, h or d. Once bound, prints READY tcp=<port> udp=<port>\n"
        "[pty=<name>] and serves until SIGTERM or SIGINT (exit 0); a bad option gives 2, a port\n"
        "that cannot be bound 3.\n";
    return text;
}

// Accepts "--name=value" and "--name value". Returns false at the first error with its message in
// *error; error and help may both be null.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error,
                  HelpTopic* help) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    // Reset first, so the topic comes from this call alone.
    if (help) *help = HelpTopic::None;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string name = a, value;
        size_t eq = a.find('=');
        // Only arguments starting with "--" are split, and at the first '=': "--ident=name=X"
        // gives the name --ident and the value "name=X".
        bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlineValue) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        const OptionRow* row = nullptr;
        // Names must match in full; abbreviations are not tried.
        for (const OptionRow& r : OptionTable())
            if (name == r.name || (r.alias && name == r.alias)) row = &r;
        // Covers an unknown name and a flag given a value, as in --verbose=1. Anything without the
        // leading "--" is reported as an unexpected argument.
        if (!row || (!row->arg && inlineValue)) {
            if (a.rfind("--", 0) != 0) return fail("unexpected argument: " + a);
            if (!row) return fail("unknown option: " + name);
            return fail("no value is taken by " + name);
        }
        if (row->arg && !inlineValue) {
            if (i + 1 >= args.size()) return fail("missing value for " + a);
            // The next argument is taken whatever it looks like, which lets "--time-zone -60"
            // work; the loop then goes on behind it.
            value = args[++i];
        }
        OptionArg arg{name, value, error, help};
        if (!row->apply(arg, *o)) return false;
    }
    return true;
}

}  // namespace qelsim
