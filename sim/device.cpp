// The simulated device's state and its answers to register reads and writes.
#include "sim/device.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "sim/catalogue_sim.h"
#include "sim/wire.h"

namespace qelsim {

namespace {

const int64_t kNtpOffset = 2208988800LL;

struct Range {
    int first, count;
};

// Settings registers that the commit applies (and a refused commit restores).
const Range kSettingsRanges[] = {{24000, 1},  {24050, 3},  {24100, 16}, {24200, 8}, {24210, 8},
                                 {24300, 128}, {25002, 11}, {25500, 6},  {30005, 1}, {31100, 1},
                                 {19042, 1},  {19043, 1},  {30100, 1}};

bool ValidDate(int y, int mo, int d, int h, int mi, int s) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return false;
    int dim = kDays[mo - 1] + (mo == 2 && y % 4 == 0 ? 1 : 0);  // 2000-2099: every 4th year
    return d <= dim;
}

int64_t TimegmFields(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

Device::Device(const Options& opts)
    : m_opts(opts), m_faults(opts.seed), m_applied(65537, 0) {
    m_regs.setLenient(opts.lenient);
    m_fwVersion = opts.ident.fw;
    m_detectors = VersionNumber(m_fwVersion) < 0x30104 ? 8 : 16;
    m_steadyStart = std::chrono::steady_clock::now();

    // Wall clock: the host's local time (or the given one), its fields taken as UTC.
    if (opts.clock == "now") {
        auto now = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm lt{};
        localtime_r(&t, &lt);
        int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                         .count() % 1000;
        m_wallBaseMs = static_cast<int64_t>(timegm(&lt)) * 1000 + ms;
    } else {
        int y = 2024, mo = 1, d = 1, h = 0, mi = 0, s = 0;
        std::sscanf(opts.clock.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        m_wallBaseMs = TimegmFields(y, mo, d, h, mi, s) * 1000;
    }
    m_originWall = m_wallBaseMs / 1000;
    defineMap();
    loadDefaults();
    if (!opts.journalFile.empty()) m_regs.setJournalFile(opts.journalFile);
}

uint32_t Device::VersionNumber(const std::string& text) {
    unsigned a = 0, b = 0, c = 0;
    std::sscanf(text.c_str(), "%u.%u.%u", &a, &b, &c);
    return ((a & 0xFF) << 16) | ((b & 0xFF) << 8) | (c & 0xFF);
}

void Device::defineMap() {
    Registers& r = m_regs;
    r.define(1, 97, kRead);
    for (const SimBlock& b : SimBlocks())
        if (b.block != 4) r.define(b.first, b.count, kRead);
    r.define(19006, 1, kRead);
    r.define(19010, 6, kReadWrite);
    r.define(19020, 1, kReadWrite);
    r.define(19042, 2, kReadWrite);
    for (const Range& s : kSettingsRanges) r.define(s.first, s.count, kReadWrite);
    r.define(24990, 4, kReadWrite);
    r.define(25000, 1, kReadWrite);
    r.define(30000, 3, kRead);
    r.define(30004, 1, kRead);
    r.define(25800, 6, kRead);
    defineProfile();
    r.define(23205, 1, kReadWrite);
    r.define(23206, 1, kRead);
    r.define(23208, 1, kRead);
}

void Device::defineProfile() {
    Registers& r = m_regs;
    auto add = [&](int first, int count) {
        r.define(first, count, kReadWrite);
        for (int n = first; n < first + count; ++n) m_profileRegs.push_back(n);
    };
    for (int n = 0; n < 8; ++n) {
        add(22000 + 50 * n, 3);
        add(22400 + 100 * n, 54);
        add(32000 + 500 * n, 100);
        add(32100 + 500 * n, 92);
    }
    add(22380, 1);
    for (int d = 0; d < m_detectors; ++d) {
        int b = DetectorBase(d);
        for (int k = 0; k < 4; ++k) {
            add(b + 20 * k, 5);
            add(b + 100 + 20 * k, 5);
        }
        add(b + 80, 1);
        add(b + 90, 4);
        add(b + 180, 1);
        add(b + 190, 4);
        r.define(b + 199, 1, kRead);
    }
    m_busyGuard.assign(65537, 0);
    for (int n : m_profileRegs) m_busyGuard[n] = 1;
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_busyGuard[n] = 1;
    for (int n : {23205, 24990, 24991, 24992, 24993, 25000}) m_busyGuard[n] = 1;
    m_active.assign(65537, 0);
}

void Device::revertProfile() {
    for (int n : m_profileRegs) m_regs.set(n, m_active[n]);
}

void Device::activateProfile() {
    for (int n : m_profileRegs) m_active[n] = m_regs.get(n);
}

int Device::validateProfile(int command) {
    Registers& r = m_regs;
    if (command == 7 && r.get(30000) != 2) return 2;
    uint64_t recN[9], recBytes[9];
    for (int n = 0; n < 8; ++n) {
        int h = 22000 + 50 * n;
        int recS = r.get(h + 2);
        if (recS != 0 && recS != 6 && recS != 22 && recS != 54 && recS != 118 && recS != 246)
            return 3;
        recN[n] = recS ? r.u32(h) : 0;
        recBytes[n] = recS ? uint64_t(recS + 10) * 2 : 0;
    }
    recN[8] = r.get(22380);
    recBytes[8] = 24576;
    const uint64_t kPage = 4096;
    uint64_t total = 0;
    for (int n = 0; n < 9; ++n) {
        if (!recBytes[n]) continue;
        uint64_t bytes = recN[n] * recBytes[n];
        if (bytes % kPage) return 4;
        total += bytes;
    }
    uint64_t capacity = command == 7 ? uint64_t(512) * r.u32(30001) : uint64_t(372) * kPage;
    if (total > capacity) return 5;
    uint64_t ram = 0;
    for (int n = 0; n < 8; ++n) ram += recBytes[n];
    if (ram > r.get(30004)) return 6;
    return 0;
}

void Device::startFormat(int command) {
    const Fault* f = m_faults.find("format");
    m_format = Format();
    m_format.busy = true;
    m_format.command = command;
    m_format.startMs = simMs();
    m_format.durationMs = f ? f->num("ms", 2000) : 2000;
    m_format.error = f ? int(f->num("error", 0)) : 0;
    m_format.never = f && f->has("never");
    m_format.fullProgress = f && f->num("progress", 0) == 65535;
    m_regs.set(23205, uint16_t(command));
    m_regs.set(23206, 0);
    m_regs.set(23208, 0);
    m_regs.note("formatting started, command " + std::to_string(command));
}

void Device::updateFormat() {
    if (!m_format.busy) return;
    int64_t el = simMs() - m_format.startMs;
    int64_t dur = m_format.durationMs > 0 ? m_format.durationMs : 1;
    if (!m_format.never && el >= m_format.durationMs) {
        m_format.busy = false;
        m_regs.set(23205, 0);
        m_regs.set(23208, m_format.fullProgress ? 65535 : 65534);
        if (m_format.error) {
            m_regs.set(23206, uint16_t(m_format.error));
            revertProfile();
            m_regs.note("formatting failed");
        } else {
            m_regs.set(23206, 0);
            activateProfile();
            m_regs.note("formatting done");
            for (auto& f : m_formatted) f();
        }
        return;
    }
    int64_t p;
    if (m_format.fullProgress) {
        // Reaches the dialog's maximum while the device is still busy.
        p = std::min<int64_t>(65535, el * 65535 * 5 / (dur * 4));
    } else {
        p = std::min<int64_t>(65534, el * 65534 / dur);
    }
    m_regs.set(23208, uint16_t(p));
}

void Device::loadDefaults() {
    Registers& r = m_regs;
    writeIdentWords();
    r.set(24000, 2);
    r.set(24050, uint16_t(m_opts.rtuAddr));
    r.set(24051, 8);
    r.set(24052, 2);
    in_addr a{};
    uint32_t ip = inet_pton(AF_INET, m_opts.host.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0x7F000001;
    for (int k = 0; k < 4; ++k) r.set(24100 + k, uint16_t((ip >> (24 - 8 * k)) & 0xFF));
    r.set(24104, 255);
    r.set(24200, 10);
    r.set(24210, 10);
    r.set(25002, 0);
    r.set(25003, 1);
    r.set(25004, 9000);
    r.set(25005, 11000);
    r.set(25006, 0);
    r.setU32(25007, 5000000);
    r.set(25009, 10);
    r.set(25010, 1);
    r.setU32(25011, 220);
    r.set(25501, 1);
    r.set(30000, uint16_t(m_opts.sdState));
    r.setU32(30001, m_opts.sdPages);
    r.set(30004, uint16_t(m_opts.ramLimit));
    r.set(30005, uint16_t(m_opts.sdMode));
    r.set(31100, 0);
    r.set(30100, 1);
    r.set(19042, uint16_t(m_opts.timeZone));
    r.set(19043, uint16_t(m_opts.leap));
    r.setU32(25800, uint32_t(int32_t(m_opts.scaleU)));
    r.setU32(25802, uint32_t(int32_t(m_opts.scaleI)));
    r.setU32(25804, uint32_t(int32_t(m_opts.scaleP)));
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_applied[n] = r.get(n);
}

void Device::writeIdentWords() {
    Registers& r = m_regs;
    PutText(r.at(1), 16, m_opts.ident.name);
    PutText(r.at(17), 16, m_opts.ident.serial);
    if (m_faults.active("fw-no-nul")) {
        // 32 bytes without a NUL: the version, then blanks.
        std::string v = m_fwVersion;
        v.resize(32, ' ');
        PutText(r.at(33), 16, v, false);
    } else {
        PutText(r.at(33), 16, m_fwVersion);
    }
    PutText(r.at(49), 8, m_opts.ident.hw);
    PutText(r.at(57), 8, m_opts.ident.opt);
    r.set(97, m_opts.ident.mode);
}

void Device::setFirmwareVersion(const std::string& v) {
    m_fwVersion = v;
    writeIdentWords();
}

void Device::addHook(const RegisterHook& hook) { m_hooks.push_back(hook); }

// --- Time ---------------------------------------------------------------------------------

int64_t Device::simMs() const {
    auto el = std::chrono::steady_clock::now() - m_steadyStart;
    double ms = std::chrono::duration<double, std::milli>(el).count() * m_opts.timeScale;
    return static_cast<int64_t>(ms) + m_advanceMs;
}

int64_t Device::wallMs() const { return m_wallBaseMs + (simMs() - m_simBaseMs); }

uint32_t Device::ntpTime() const {
    // The zone is taken as a signed 16-bit number so that zones west of UTC work.
    int64_t tz = static_cast<int16_t>(m_applied[19042]);
    int64_t leap = m_applied[19043];
    int64_t v = wallSeconds() - tz * 60 - leap + kNtpOffset;
    return static_cast<uint32_t>(v & 0xFFFFFFFFLL);
}

void Device::advance(std::chrono::milliseconds span) { m_advanceMs += span.count(); }

int Device::rtuAddress() const {
    int a = m_applied[24050];
    return a >= 1 && a <= 247 ? a : m_opts.rtuAddr;
}

MeasureParams Device::measureParams() const {
    MeasureParams p;
    p.seed = m_opts.seed;
    p.drift = m_opts.liveDrift;
    p.udin = (uint32_t(m_applied[25011]) << 16) | m_applied[25012];
    p.fdin = (uint32_t(m_applied[25007]) << 16) | m_applied[25008];
    p.ktu = m_applied[25009];
    p.kti = m_applied[25010];
    p.analyseOff = m_applied[31100] != 0;
    p.scaleU = m_opts.scaleU;
    p.scaleI = m_opts.scaleI;
    p.scaleP = m_opts.scaleP;
    p.originWall = m_originWall;
    return p;
}

void Device::writeClockWords() {
    Registers& r = m_regs;
    if (m_faults.active("clock-invalid")) {
        for (int n = 19000; n <= 19005; ++n) r.set(n, 0);
    } else {
        std::time_t t = static_cast<std::time_t>(wallSeconds());
        std::tm tm{};
        gmtime_r(&t, &tm);
        r.set(19000, uint16_t(tm.tm_sec));
        r.set(19001, uint16_t(tm.tm_min));
        r.set(19002, uint16_t(tm.tm_hour));
        r.set(19003, uint16_t(tm.tm_mday));
        r.set(19004, uint16_t(tm.tm_mon + 1));
        r.set(19005, uint16_t(tm.tm_year + 1900));
    }
    r.set(19006, m_applied[30100] ? uint16_t(m_opts.gps) : 0);
    r.setU32(19040, ntpTime());
}

// --- Request path -------------------------------------------------------------------------

int Device::checkRead(int first, int n) {
    updateFormat();
    if (!m_regs.readable(first, n)) return 2;
    if (overlaps(first, n, 19006, 19006) && m_faults.hit("no-gps")) return 2;
    return 0;
}

bool Device::passwordMatches() const {
    int value = 0;
    for (int d : m_digits) {
        if (d < 0 || d > 9) return false;
        value = value * 10 + d;
    }
    return value == m_opts.password;
}

bool Device::passwordOk() {
    bool ok = passwordMatches();
    for (int& d : m_digits) d = -1;  // a command uses the latch up
    return ok;
}

void Device::commitSettings() {
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_applied[n] = m_regs.get(n);
}

void Device::revertSettings() {
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_regs.set(n, m_applied[n]);
}

int Device::checkWrite(int fc, int first, int n, const uint16_t* v, const Peer& peer) {
    (void)fc;
    updateFormat();
    if (!m_regs.writable(first, n)) return 2;
    if (m_format.busy)
        for (int reg = first; reg < first + n; ++reg)
            if (m_busyGuard[reg]) return 6;
    auto value = [&](int reg) { return v[reg - first]; };
    if (overlaps(first, n, 23205, 23205)) {
        uint16_t cmd = value(23205);
        if (cmd != 2 && cmd != 7) return 3;
        const Fault* pw = m_faults.find("password");
        if (pw && pw->str("profile") == "reject") {
            if (!passwordMatches()) {
                for (int& d : m_digits) d = -1;
                revertProfile();
                m_regs.note("profile command refused: wrong password");
                return 3;
            }
        }
    }
    if (overlaps(first, n, 19020, 19020)) {
        if (value(19020) != 63) return 3;
        // The fields may come in the same request or have been written before.
        int f[6];
        for (int k = 0; k < 6; ++k) {
            int reg = 19010 + k;
            f[k] = overlaps(first, n, reg, reg) ? value(reg) : m_regs.get(reg);
        }
        if (!ValidDate(f[5], f[4], f[3], f[2], f[1], f[0])) return 3;
    }
    if (overlaps(first, n, 25000, 25000)) {
        if (value(25000) != 170) return 3;
        // The latch stays for afterWrite when the password is right; a wrong one that the
        // device rejects is handled here.
        bool ok = passwordMatches();
        const Fault* pw = m_faults.find("password");
        bool stuck = pw && pw->str("settings") == "stuck";
        if (!ok && !stuck) {
            for (int& d : m_digits) d = -1;
            revertSettings();
            m_regs.note("commit refused: wrong password");
            return 3;
        }
    }
    for (const RegisterHook& h : m_hooks)
        if (h.checkWrite && overlaps(first, n, h.lo, h.hi)) {
            int e = h.checkWrite(first, n, v, peer);
            if (e) return e;
        }
    return 0;
}

void Device::afterWrite(int first, int n, const Peer& peer) {
    Registers& r = m_regs;
    for (int reg = 24990; reg <= 24993; ++reg)
        if (overlaps(first, n, reg, reg)) {
            m_digits[reg - 24990] = r.get(reg);
            r.set(reg, 0);  // the digits read back as 0
        }
    if (overlaps(first, n, 30005, 30005)) m_applied[30005] = r.get(30005);
    if (overlaps(first, n, 23205, 23205)) {
        int cmd = r.get(23205);
        int code = passwordOk() ? validateProfile(cmd) : 1;
        if (code) {
            r.set(23205, 0);
            r.set(23206, uint16_t(code));
            revertProfile();
            r.note("profile command " + std::to_string(cmd) + " failed with " +
                   std::to_string(code));
        } else {
            startFormat(cmd);
        }
    }
    if (overlaps(first, n, 19020, 19020)) {
        int64_t s = TimegmFields(r.get(19015), r.get(19014), r.get(19013), r.get(19012),
                                 r.get(19011), r.get(19010));
        m_wallBaseMs = s * 1000;
        m_simBaseMs = simMs();
        m_clockPending = true;
        m_clockReads = 0;
        r.note("clock set");
    }
    if (overlaps(first, n, 25000, 25000)) {
        if (passwordOk()) {
            commitSettings();
            m_commitPending = true;
            m_commitStuck = false;
            r.note("settings committed");
        } else {
            // password:settings=stuck: the register keeps 170 and nothing is applied.
            revertSettings();
            r.set(25000, 170);
            m_commitPending = true;
            m_commitStuck = true;
            r.note("commit stuck: wrong password");
        }
        m_commitReads = 0;
        m_commitStartMs = simMs();
    }
    for (const RegisterHook& h : m_hooks)
        if (h.afterWrite && overlaps(first, n, h.lo, h.hi)) h.afterWrite(first, n, peer);
}

void Device::beforeRead(int first, int n) {
    Registers& r = m_regs;
    if (m_clockPending && overlaps(first, n, 19020, 19020)) {
        ++m_clockReads;
        const Fault* f = m_faults.find("clock");
        bool never = f && f->has("never");
        long long k = f ? f->num("reads", 3) : 3;
        if (!never && m_clockReads >= k) {
            r.set(19020, 0);
            m_clockPending = false;
        }
    }
    if (m_commitPending && overlaps(first, n, 25000, 25000)) {
        ++m_commitReads;
        const Fault* f = m_faults.find("commit");
        bool done;
        if (m_commitStuck || (f && f->has("never"))) done = false;
        else if (f && f->has("ms")) done = simMs() - m_commitStartMs >= f->num("ms", 0);
        else done = m_commitReads >= (f ? f->num("reads", 3) : 3);
        if (done) {
            r.set(25000, 0);
            m_commitPending = false;
        }
    }
    for (const RegisterHook& h : m_hooks)
        if (h.beforeRead && overlaps(first, n, h.lo, h.hi)) h.beforeRead(first, n);
    refresh(first, n);
}

void Device::refresh(int first, int n) {
    updateFormat();
    if (overlaps(first, n, 33, 48)) writeIdentWords();
    if (overlaps(first, n, 19000, 19006) || overlaps(first, n, 19040, 19041)) writeClockWords();
    if (overlaps(first, n, 1000, 18004))
        Measure::Fill(m_regs.mapping()->tab_registers, first, n, wallSeconds(), measureParams(),
                      m_events);
}

}  // namespace qelsim
