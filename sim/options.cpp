// Command-line parsing of qel-sim.
#include "sim/options.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qelsim {

namespace {

bool ParseInt(const std::string& s, long long lo, long long hi, long long* out, int base = 10) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, base);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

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
    return std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &se, &tail) == 6 &&
           y >= 1970 && y <= 2099 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 &&
           mi >= 0 && mi < 60 && se >= 0 && se < 60;
}

}  // namespace

bool ParseDuration(const std::string& text, int64_t defaultUnitMs, int64_t* ms) {
    size_t i = 0;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    if (i == 0) return false;
    // The number is parsed from a named copy: end points into it.
    const std::string number = text.substr(0, i);
    char* end = nullptr;
    double v = std::strtod(number.c_str(), &end);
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

const char* UsageText() {
    return "usage: qel-sim [--host A] [--port N] [--udp-port N] [--tftp-port N] [--pty]\n"
           "        [--pty-link NAME] [--rtu-addr N] [--unit-id N] [--seed N] [--lenient]\n"
           "        [--password N] [--ident name=..,serial=..,fw=..,hw=..,opt=..,mode=..]\n"
           "        [--sd none|PAGES] [--sd-mode 0|1] [--ram-limit N] [--scale u,i,p]\n"
           "        [--profile empty|simple|report:D|demo] [--history D]\n"
           "        [--history-after-format D] [--events-per-day N] [--live drift|static]\n"
           "        [--clock now|\"YYYY-MM-DD HH:MM:SS\"] [--time-scale K] [--time-zone MIN]\n"
           "        [--leap N] [--gps HEX] [--fw-fetches N] [--fw-start-ms T] [--fw-gap-ms T]\n"
           "        [--fw-new-version X] [--fw-reboot-ms T] [--fault RULE]... [--journal FILE]\n"
           "        [--ready-file FILE] [-v]\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error,
                  bool* help) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    if (help) *help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Flags without a value.
        if (a == "--pty") {
            o->pty = true;
            continue;
        }
        if (a == "--lenient") {
            o->lenient = true;
            continue;
        }
        if (a == "-v" || a == "--verbose") {
            o->verbose = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            if (help) *help = true;
            continue;
        }
        std::string name = a, value;
        size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        } else {
            if (a.rfind("--", 0) != 0) return fail("unexpected argument: " + a);
            if (i + 1 >= args.size()) return fail("missing value for " + a);
            value = args[++i];
        }
        long long n = 0;
        auto num = [&](long long lo, long long hi, int base = 10) {
            if (!ParseInt(value, lo, hi, &n, base))
                return fail("bad value for " + name + ": " + value);
            return true;
        };
        auto dur = [&](int64_t unit, int64_t* out) {
            if (!ParseDuration(value, unit, out))
                return fail("bad duration for " + name + ": " + value);
            return true;
        };
        if (name == "--host") {
            // The servers bind one IPv4 address; "localhost" is the loopback one.
            in_addr a{};
            std::string h = value == "localhost" ? "127.0.0.1" : value;
            if (inet_pton(AF_INET, h.c_str(), &a) != 1)
                return fail("bad --host (IPv4 address): " + value);
            o->host = h;
        } else if (name == "--port") {
            if (!num(0, 65535)) return false;
            o->port = int(n);
        } else if (name == "--udp-port") {
            if (!num(0, 65535)) return false;
            o->udpPort = int(n);
        } else if (name == "--tftp-port") {
            if (!num(0, 65535)) return false;
            o->tftpPort = int(n == 0 ? 69 : n);
        } else if (name == "--pty-link") {
            o->ptyLink = value;
            o->pty = true;
        } else if (name == "--rtu-addr") {
            if (!num(1, 247)) return false;
            o->rtuAddr = int(n);
        } else if (name == "--unit-id") {
            if (!num(0, 255)) return false;
            o->unitId = int(n);
        } else if (name == "--seed") {
            if (!num(0, INT64_MAX)) return false;
            o->seed = uint64_t(n);
        } else if (name == "--password") {
            if (!num(0, 9999)) return false;
            o->password = int(n);
        } else if (name == "--ident") {
            for (const std::string& kv : Split(value, ',')) {
                size_t p = kv.find('=');
                if (p == std::string::npos) return fail("bad --ident item: " + kv);
                std::string k = kv.substr(0, p), v = kv.substr(p + 1);
                if (k == "name")
                    o->ident.name = v;
                else if (k == "serial")
                    o->ident.serial = v;
                else if (k == "fw")
                    o->ident.fw = v;
                else if (k == "hw")
                    o->ident.hw = v;
                else if (k == "opt")
                    o->ident.opt = v;
                else if (k == "mode") {
                    long long m;
                    if (!ParseInt(v, 0, 65535, &m, 0)) return fail("bad --ident mode: " + v);
                    o->ident.mode = uint16_t(m);
                } else
                    return fail("unknown --ident key: " + k);
            }
        } else if (name == "--sd") {
            if (value == "none")
                o->sdState = 0;
            else {
                if (!num(1, 0xFFFFFFFFLL)) return false;
                o->sdState = 2;
                o->sdPages = uint32_t(n);
            }
        } else if (name == "--sd-mode") {
            if (!num(0, 1)) return false;
            o->sdMode = int(n);
        } else if (name == "--ram-limit") {
            if (!num(0, 65535)) return false;
            o->ramLimit = int(n);
        } else if (name == "--scale") {
            auto p = Split(value, ',');
            long long u, iv, pw;
            if (p.size() != 3 || !ParseInt(p[0], -9, 9, &u) || !ParseInt(p[1], -9, 9, &iv) ||
                !ParseInt(p[2], -9, 9, &pw))
                return fail("bad --scale: " + value);
            o->scaleU = int(u);
            o->scaleI = int(iv);
            o->scaleP = int(pw);
        } else if (name == "--profile") {
            bool ok = value == "empty" || value == "simple" || value == "demo" || value == "report";
            if (value.rfind("report:", 0) == 0) ok = ParseInt(value.substr(7), 1, 366, &n);
            if (!ok) return fail("bad --profile: " + value);
            o->profile = value == "report" ? "report:1" : value;
        } else if (name == "--history") {
            if (!dur(86400000, &o->historyMs)) return false;
        } else if (name == "--history-after-format") {
            if (!dur(86400000, &o->historyAfterFormatMs)) return false;
        } else if (name == "--events-per-day") {
            if (!num(0, 100000)) return false;
            o->eventsPerDay = int(n);
        } else if (name == "--live") {
            if (value == "drift")
                o->liveDrift = true;
            else if (value == "static")
                o->liveDrift = false;
            else
                return fail("bad --live: " + value);
        } else if (name == "--clock") {
            if (!ValidClockText(value)) return fail("bad --clock: " + value);
            o->clock = value;
        } else if (name == "--time-scale") {
            char* end = nullptr;
            double k = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !(k > 0) || k > 1e6)
                return fail("bad --time-scale: " + value);
            o->timeScale = k;
        } else if (name == "--time-zone") {
            if (!num(-32768, 65535)) return false;
            o->timeZone = int(n);
        } else if (name == "--leap") {
            if (!num(0, 65535)) return false;
            o->leap = int(n);
        } else if (name == "--gps") {
            if (!num(0, 0xFFFF, 16)) return false;
            o->gps = int(n);
        } else if (name == "--fw-fetches") {
            if (!num(0, 100)) return false;
            o->fwFetches = int(n);
        } else if (name == "--fw-start-ms") {
            if (!dur(1, &o->fwStartMs)) return false;
        } else if (name == "--fw-gap-ms") {
            if (!dur(1, &o->fwGapMs)) return false;
        } else if (name == "--fw-new-version") {
            o->fwNewVersion = value;
        } else if (name == "--fw-reboot-ms") {
            if (!dur(1, &o->fwRebootMs)) return false;
        } else if (name == "--fault") {
            if (value.empty()) return fail("empty --fault");
            o->faults.push_back(value);
        } else if (name == "--journal") {
            o->journalFile = value;
        } else if (name == "--ready-file") {
            o->readyFile = value;
        } else
            return fail("unknown option: " + name);
    }
    return true;
}

}  // namespace qelsim
