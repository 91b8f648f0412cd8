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

// Seconds from the NTP epoch, 1900, to the Unix epoch, 1970.
const int64_t kNtpOffset = 2208988800LL;

struct Range {
    int first, count;
};

// Settings registers that the commit applies (and a refused commit restores).
const Range kSettingsRanges[] = {{24000, 1},   {24050, 3},  {24100, 16}, {24200, 8}, {24210, 8},
                                 {24300, 128}, {25002, 11}, {25500, 6},  {30005, 1}, {31100, 1},
                                 {19042, 1},   {19043, 1},  {30100, 1}};

// The month is checked before it indexes kDays. The day's upper limit comes last: 29 February 2024
// passes because 28 + 1 days are allowed, while 2023 stops at 28.
bool ValidDate(int y, int mo, int d, int h, int mi, int s) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return false;
    int dim = kDays[mo - 1] + (mo == 2 && y % 4 == 0 ? 1 : 0);  // 2000-2099: every 4th year
    return d <= dim;
}

// timegm reads the fields as UTC, so the result does not depend on the host's time zone. std::tm
// counts years from 1900 and months from 0.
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

Device::Device(const Options& opts) : m_opts(opts), m_faults(opts.seed), m_applied(65537, 0) {
    m_regs.SetLenient(opts.lenient);
    m_fwVersion = opts.ident.fw;
    // 0x30104 is version 3.1.4; older versions have 8 detectors. This must be known before
    // DefineMap, which defines the registers of each detector. A later SetFirmwareVersion leaves
    // the count as it is.
    m_detectors = VersionNumber(m_fwVersion) < 0x30104 ? 8 : 16;
    m_steadyStart = std::chrono::steady_clock::now();

    // Wall clock: the host's local time (or the given one), its fields taken as UTC.
    if (opts.clock == "now") {
        auto now = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm lt{};
        localtime_r(&t, &lt);
        int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        // Local fields read back as UTC make the wall clock count local time; NtpTime takes the
        // zone off again.
        m_wallBaseMs = static_cast<int64_t>(timegm(&lt)) * 1000 + ms;
    } else {
        // Fields missing from the text keep these values, so a date alone starts at midnight.
        int y = 2024, mo = 1, d = 1, h = 0, mi = 0, s = 0;
        std::sscanf(opts.clock.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        m_wallBaseMs = TimegmFields(y, mo, d, h, mi, s) * 1000;
    }
    // The start time is kept apart from m_wallBaseMs, which a clock set changes, so the
    // measurement model keeps one origin for the whole run.
    m_originWall = m_wallBaseMs / 1000;
    DefineMap();
    LoadDefaults();
    if (!opts.journalFile.empty()) m_regs.SetJournalFile(opts.journalFile);
}

uint32_t Device::VersionNumber(const std::string& text) {
    unsigned a = 0, b = 0, c = 0;
    std::sscanf(text.c_str(), "%u.%u.%u", &a, &b, &c);
    // Each part takes 8 bits so that versions compare as numbers: "3.1.4" gives 0x030104. Missing
    // parts count as 0, and parts above 255 lose their high bits.
    return ((a & 0xFF) << 16) | ((b & 0xFF) << 8) | (c & 0xFF);
}

void Device::DefineMap() {
    Registers& r = m_regs;
    r.Define(1, 97, kRead);
    for (const SimBlock& b : SimBlocks())
        if (b.block != 4) r.Define(b.first, b.count, kRead);
    r.Define(19006, 1, kRead);
    r.Define(19010, 6, kReadWrite);
    r.Define(19020, 1, kReadWrite);
    r.Define(19042, 2, kReadWrite);
    // These registers can be written at any time outside a formatting, but the write is only
    // staged: the device works with m_applied, which CommitSettings fills.
    for (const Range& s : kSettingsRanges) r.Define(s.first, s.count, kReadWrite);
    r.Define(24990, 4, kReadWrite);
    r.Define(25000, 1, kReadWrite);
    r.Define(30000, 3, kRead);
    r.Define(30004, 1, kRead);
    r.Define(25800, 6, kRead);
    DefineProfile();
    r.Define(23205, 1, kReadWrite);
    r.Define(23206, 1, kRead);
    r.Define(23208, 1, kRead);
}

void Device::DefineProfile() {
    Registers& r = m_regs;
    // Defining and recording in one step keeps m_profileRegs complete, so RevertProfile and
    // ActivateProfile copy exactly the writable profile registers.
    auto add = [&](int first, int count) {
        r.Define(first, count, kReadWrite);
        for (int n = first; n < first + count; ++n) m_profileRegs.push_back(n);
    };
    for (int n = 0; n < 8; ++n) {
        add(22000 + 50 * n, 3);
        add(22400 + 100 * n, 54);
        // The last of these blocks ends at 35691, just below 36000, where detector 8 begins.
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
        // The detector's state is read-only and not recorded as a profile register, so reverting a
        // profile does not overwrite it.
        r.Define(b + 199, 1, kRead);
    }
    // The size lets register numbers up to 65536 be used as indexes without an offset.
    m_busyGuard.assign(65537, 0);
    for (int n : m_profileRegs) m_busyGuard[n] = 1;
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_busyGuard[n] = 1;
    // The command and password registers are guarded too, so no second command can start while a
    // formatting is running.
    for (int n : {23205, 24990, 24991, 24992, 24993, 25000}) m_busyGuard[n] = 1;
    m_active.assign(65537, 0);
}

// Discards staged writes after a refused or failed command, so that reads show the profile in
// force again.
void Device::RevertProfile() {
    for (int n : m_profileRegs) m_regs.Set(n, m_active[n]);
}

void Device::ActivateProfile() {
    for (int n : m_profileRegs) m_active[n] = m_regs.Get(n);
}

// Checks the staged profile and returns 0 or the code that AfterWrite puts into 23206. The first
// failed check decides: 2 card state, 3 record size, 4 page alignment, 5 total size, 6 record
// buffers.
int Device::ValidateProfile(int command) {
    Registers& r = m_regs;
    if (command == 7 && r.Get(30000) != 2) return 2;
    uint64_t recN[9], recBytes[9];
    for (int n = 0; n < 8; ++n) {
        int h = 22000 + 50 * n;
        int recS = r.Get(h + 2);
        // A size of 0 marks an unused memory. The others give (size + 10) * 2 bytes, a power of
        // two from 32 for 6 up to 512 for 246, which divides a page evenly.
        if (recS != 0 && recS != 6 && recS != 22 && recS != 54 && recS != 118 && recS != 246)
            return 3;
        recN[n] = recS ? r.U32(h) : 0;
        recBytes[n] = recS ? uint64_t(recS + 10) * 2 : 0;
    }
    recN[8] = r.Get(22380);
    // The ninth memory has records of 6 whole pages, so its alignment check passes for any count.
    recBytes[8] = 24576;
    const uint64_t kPage = 4096;
    uint64_t total = 0;
    for (int n = 0; n < 9; ++n) {
        if (!recBytes[n]) continue;
        // 64 bits are needed: a 32-bit count times 512 bytes would wrap and could pass for a small
        // memory.
        uint64_t bytes = recN[n] * recBytes[n];
        // Each memory must fill whole pages: with 32-byte records the count has to be a multiple
        // of 128.
        if (bytes % kPage) return 4;
        total += bytes;
    }
    // Command 7 measures against the card, in units of 512 bytes; command 2 has 372 pages, 1523712
    // bytes.
    uint64_t capacity = command == 7 ? uint64_t(512) * r.U32(30001) : uint64_t(372) * kPage;
    if (total > capacity) return 5;
    uint64_t ram = 0;
    // One record of each of the eight memories has to fit at the same time; the ninth does not
    // count here.
    for (int n = 0; n < 8; ++n) ram += recBytes[n];
    if (ram > r.Get(30004)) return 6;
    return 0;
}

void Device::StartFormat(int command) {
    // The fault is read once at the start, so a change to it during the formatting has no effect
    // on this run.
    const Fault* f = m_faults.Find("format");
    m_format = Format();
    m_format.busy = true;
    m_format.command = command;
    m_format.startMs = SimMs();
    m_format.durationMs = f ? f->Num("ms", 2000) : 2000;
    m_format.error = f ? int(f->Num("error", 0)) : 0;
    m_format.never = f && f->Has("never");
    m_format.fullProgress = f && f->Num("progress", 0) == 65535;
    // The register keeps the command while the device is busy; UpdateFormat sets it to 0 at the
    // end.
    m_regs.Set(23205, uint16_t(command));
    m_regs.Set(23206, 0);
    m_regs.Set(23208, 0);
    m_regs.Note("formatting started, command " + std::to_string(command));
}

// No timer drives the formatting: each check or refresh of a request calls this, and the elapsed
// simulated time decides how far it has come. The end therefore takes effect at the first request
// after the duration has passed.
void Device::UpdateFormat() {
    if (!m_format.busy) return;
    int64_t el = SimMs() - m_format.startMs;
    // Keeps the divisions below valid for a duration of 0 with a formatting that never ends.
    int64_t dur = m_format.durationMs > 0 ? m_format.durationMs : 1;
    if (!m_format.never && el >= m_format.durationMs) {
        // Busy is cleared before the callbacks, so Formatting() is already false for them and a
        // nested call of this function returns at once.
        m_format.busy = false;
        m_regs.Set(23205, 0);
        m_regs.Set(23208, m_format.fullProgress ? 65535 : 65534);
        if (m_format.error) {
            m_regs.Set(23206, uint16_t(m_format.error));
            RevertProfile();
            m_regs.Note("formatting failed");
        } else {
            m_regs.Set(23206, 0);
            // The new profile must be in force before the callbacks run, since they may read it
            // through ActiveProfile.
            ActivateProfile();
            m_regs.Note("formatting done");
            for (auto& f : m_formatted) f();
        }
        return;
    }
    int64_t p;
    if (m_format.fullProgress) {
        // Reaches the dialog's maximum while the device is still busy.
        p = std::min<int64_t>(65535, el * 65535 * 5 / (dur * 4));
    } else {
        // With 2000 ms, 1000 ms show 32767. The cap holds a formatting that never ends at 65534.
        p = std::min<int64_t>(65534, el * 65534 / dur);
    }
    m_regs.Set(23208, uint16_t(p));
}

void Device::LoadDefaults() {
    Registers& r = m_regs;
    WriteIdentWords();
    r.Set(24000, 2);
    r.Set(24050, uint16_t(m_opts.rtuAddr));
    r.Set(24051, 8);
    r.Set(24052, 2);
    in_addr a{};
    // A host that is not a dotted IPv4 address, such as a name, falls back to loopback. ntohl puts
    // the first octet into the top byte, which the loop below takes out first.
    uint32_t ip = inet_pton(AF_INET, m_opts.host.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0x7F000001;
    for (int k = 0; k < 4; ++k) r.Set(24100 + k, uint16_t((ip >> (24 - 8 * k)) & 0xFF));
    r.Set(24104, 255);
    r.Set(24200, 10);
    r.Set(24210, 10);
    r.Set(25002, 0);
    r.Set(25003, 1);
    r.Set(25004, 9000);
    r.Set(25005, 11000);
    r.Set(25006, 0);
    r.SetU32(25007, 5000000);
    r.Set(25009, 10);
    r.Set(25010, 1);
    r.SetU32(25011, 220);
    r.Set(25501, 1);
    r.Set(30000, uint16_t(m_opts.sdState));
    r.SetU32(30001, m_opts.sdPages);
    r.Set(30004, uint16_t(m_opts.ramLimit));
    r.Set(30005, uint16_t(m_opts.sdMode));
    r.Set(31100, 0);
    r.Set(30100, 1);
    r.Set(19042, uint16_t(m_opts.timeZone));
    r.Set(19043, uint16_t(m_opts.leap));
    // The cast through int32_t keeps the bit pattern of a negative scale.
    r.SetU32(25800, uint32_t(int32_t(m_opts.scaleU)));
    r.SetU32(25802, uint32_t(int32_t(m_opts.scaleI)));
    r.SetU32(25804, uint32_t(int32_t(m_opts.scaleP)));
    // Runs after all defaults are set: the getters read m_applied, which would otherwise hold 0
    // until the first commit.
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_applied[n] = r.Get(n);
}

void Device::WriteIdentWords() {
    Registers& r = m_regs;
    PutText(r.At(1), 16, m_opts.ident.name);
    PutText(r.At(17), 16, m_opts.ident.serial);
    if (m_faults.Active("fw-no-nul")) {
        // 32 bytes without a NUL: the version, then blanks.
        std::string v = m_fwVersion;
        // 32 characters fill all 16 registers; a longer version is cut to fit.
        v.resize(32, ' ');
        PutText(r.At(33), 16, v, false);
    } else {
        PutText(r.At(33), 16, m_fwVersion);
    }
    PutText(r.At(49), 8, m_opts.ident.hw);
    PutText(r.At(57), 8, m_opts.ident.opt);
    r.Set(97, m_opts.ident.mode);
}

// The words are rewritten at once, and Refresh repeats it for reads of 33 to 48, so a changed
// fw-no-nul fault shows without another call.
void Device::SetFirmwareVersion(const std::string& v) {
    m_fwVersion = v;
    WriteIdentWords();
}

// Hooks run in the order they were added, and the first one that refuses a write ends the check.
void Device::AddHook(const RegisterHook& hook) { m_hooks.push_back(hook); }

// --- Time ---------------------------------------------------------------------------------

int64_t Device::SimMs() const {
    auto el = std::chrono::steady_clock::now() - m_steadyStart;
    // A time scale of 60 turns one host second into a simulated minute. Spans from Advance are
    // added unscaled, and the steady clock keeps changes of the host's clock out.
    double ms = std::chrono::duration<double, std::milli>(el).count() * m_opts.timeScale;
    return static_cast<int64_t>(ms) + m_advanceMs;
}

// Both bases change together when the clock is set, so the wall clock jumps while simulated time
// runs on.
int64_t Device::WallMs() const { return m_wallBaseMs + (SimMs() - m_simBaseMs); }

uint32_t Device::NtpTime() const {
    // The zone is taken as a signed 16-bit number so that zones west of UTC work.
    int64_t tz = static_cast<int16_t>(m_applied[19042]);
    int64_t leap = m_applied[19043];
    // The wall clock holds local time, so the zone in minutes comes off: 60 takes away 3600
    // seconds, and a stored 65476 is read as -60 and adds 3600.
    int64_t v = WallSeconds() - tz * 60 - leap + kNtpOffset;
    // NTP seconds have 32 bits and wrap to 0 in 2036.
    return static_cast<uint32_t>(v & 0xFFFFFFFFLL);
}

void Device::Advance(std::chrono::milliseconds span) { m_advanceMs += span.count(); }

int Device::RtuAddress() const {
    int a = m_applied[24050];
    // Modbus unit addresses run from 1 to 247; any other committed value falls back to the one
    // from the options.
    return a >= 1 && a <= 247 ? a : m_opts.rtuAddr;
}

MeasureParams Device::GetMeasureParams() const {
    MeasureParams p;
    p.seed = m_opts.seed;
    p.drift = m_opts.liveDrift;
    // Two-word settings hold the high word first. All values come from m_applied, so staged ones
    // do not reach the measurements before a commit.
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

void Device::WriteClockWords() {
    Registers& r = m_regs;
    if (m_faults.Active("clock-invalid")) {
        // Only the six date and time words are blanked; the NTP time below stays valid.
        for (int n = 19000; n <= 19005; ++n) r.Set(n, 0);
    } else {
        std::time_t t = static_cast<std::time_t>(WallSeconds());
        std::tm tm{};
        // The wall clock already holds local fields taken as UTC, so gmtime_r gives them back
        // without a second zone shift.
        gmtime_r(&t, &tm);
        r.Set(19000, uint16_t(tm.tm_sec));
        r.Set(19001, uint16_t(tm.tm_min));
        r.Set(19002, uint16_t(tm.tm_hour));
        r.Set(19003, uint16_t(tm.tm_mday));
        r.Set(19004, uint16_t(tm.tm_mon + 1));
        r.Set(19005, uint16_t(tm.tm_year + 1900));
    }
    r.Set(19006, m_applied[30100] ? uint16_t(m_opts.gps) : 0);
    r.SetU32(19040, NtpTime());
}

// --- Request path -------------------------------------------------------------------------

int Device::CheckRead(int first, int n) {
    UpdateFormat();
    if (!m_regs.Readable(first, n)) return 2;
    // The fault is consulted only for reads that cover 19006, so other reads do not count as hits.
    if (Overlaps(first, n, 19006, 19006) && m_faults.Hit("no-gps")) return 2;
    return 0;
}

bool Device::PasswordMatches() const {
    int value = 0;
    for (int d : m_digits) {
        // A digit not written since the last command is -1, so all four must be sent again for
        // each command. The digits form one decimal number: 0, 0, 1, 2 give 12.
        if (d < 0 || d > 9) return false;
        value = value * 10 + d;
    }
    return value == m_opts.password;
}

bool Device::PasswordOk() {
    bool ok = PasswordMatches();
    for (int& d : m_digits) d = -1;  // a command uses the latch up
    return ok;
}

// Makes the staged settings effective; RevertSettings is the opposite copy.
void Device::CommitSettings() {
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_applied[n] = m_regs.Get(n);
}

void Device::RevertSettings() {
    for (const Range& s : kSettingsRanges)
        for (int n = s.first; n < s.first + s.count; ++n) m_regs.Set(n, m_applied[n]);
}

int Device::CheckWrite(int fc, int first, int n, const uint16_t* v, const Peer& peer) {
    (void)fc;
    // A formatting whose time is up must end first, or the busy check would refuse this write.
    UpdateFormat();
    if (!m_regs.Writable(first, n)) return 2;
    if (m_format.busy)
        for (int reg = first; reg < first + n; ++reg)
            if (m_busyGuard[reg]) return 6;
    // The values have not reached the registers yet, so they are taken from the request. The index
    // is valid only for registers inside it, hence the Overlaps test before each use.
    auto value = [&](int reg) { return v[reg - first]; };
    if (Overlaps(first, n, 23205, 23205)) {
        uint16_t cmd = value(23205);
        if (cmd != 2 && cmd != 7) return 3;
        const Fault* pw = m_faults.Find("password");
        // Only this fault answers a wrong password with an exception. Otherwise the write is
        // accepted and AfterWrite reports code 1 in 23206.
        if (pw && pw->Str("profile") == "reject") {
            if (!PasswordMatches()) {
                for (int& d : m_digits) d = -1;
                RevertProfile();
                m_regs.Note("profile command refused: wrong password");
                return 3;
            }
        }
    }
    if (Overlaps(first, n, 19020, 19020)) {
        if (value(19020) != 63) return 3;
        // The fields may come in the same request or have been written before.
        int f[6];
        for (int k = 0; k < 6; ++k) {
            int reg = 19010 + k;
            // A field in the request wins over the stored one, which the write would replace
            // anyway.
            f[k] = Overlaps(first, n, reg, reg) ? value(reg) : m_regs.Get(reg);
        }
        if (!ValidDate(f[5], f[4], f[3], f[2], f[1], f[0])) return 3;
    }
    if (Overlaps(first, n, 25000, 25000)) {
        if (value(25000) != 170) return 3;
        // The latch stays for afterWrite when the password is right; a wrong one that the
        // device rejects is handled here.
        bool ok = PasswordMatches();
        const Fault* pw = m_faults.Find("password");
        bool stuck = pw && pw->Str("settings") == "stuck";
        // With the stuck fault the write goes through, and AfterWrite plays the commit that does
        // not finish.
        if (!ok && !stuck) {
            for (int& d : m_digits) d = -1;
            RevertSettings();
            m_regs.Note("commit refused: wrong password");
            return 3;
        }
    }
    // Hooks are asked after the built-in checks, so they see only requests that passed those.
    for (const RegisterHook& h : m_hooks)
        if (h.checkWrite && Overlaps(first, n, h.lo, h.hi)) {
            int e = h.checkWrite(first, n, v, peer);
            if (e) return e;
        }
    return 0;
}

void Device::AfterWrite(int first, int n, const Peer& peer) {
    Registers& r = m_regs;
    // Digits are latched before the commands below are handled, because these compare the latch
    // and use it up.
    for (int reg = 24990; reg <= 24993; ++reg)
        if (Overlaps(first, n, reg, reg)) {
            m_digits[reg - 24990] = r.Get(reg);
            r.Set(reg, 0);  // the digits read back as 0
        }
    // This setting takes effect at once. Copying it to m_applied also keeps a later refused commit
    // from undoing it.
    if (Overlaps(first, n, 30005, 30005)) m_applied[30005] = r.Get(30005);
    if (Overlaps(first, n, 23205, 23205)) {
        int cmd = r.Get(23205);
        // The profile is validated only after the right password; the latch is used up either way.
        int code = PasswordOk() ? ValidateProfile(cmd) : 1;
        if (code) {
            // The command register returns to 0 at once and 23206 tells the reason, so a refused
            // command does not go through the busy state.
            r.Set(23205, 0);
            r.Set(23206, uint16_t(code));
            RevertProfile();
            r.Note("profile command " + std::to_string(cmd) + " failed with " +
                   std::to_string(code));
        } else {
            StartFormat(cmd);
        }
    }
    if (Overlaps(first, n, 19020, 19020)) {
        int64_t s = TimegmFields(r.Get(19015), r.Get(19014), r.Get(19013), r.Get(19012),
                                 r.Get(19011), r.Get(19010));
        // The new time starts at a full second. Detectors::CatchUp notices the changed offset and
        // skips the gap if it exceeds its tolerance.
        m_wallBaseMs = s * 1000;
        m_simBaseMs = SimMs();
        // The command word stays in 19020 until BeforeRead has counted enough read-backs.
        m_clockPending = true;
        m_clockReads = 0;
        r.Note("clock set");
    }
    if (Overlaps(first, n, 25000, 25000)) {
        // CheckWrite has already refused a wrong password unless the stuck fault is set, so the
        // else branch belongs to that fault.
        if (PasswordOk()) {
            CommitSettings();
            m_commitPending = true;
            m_commitStuck = false;
            r.Note("settings committed");
        } else {
            // password:settings=stuck: the register keeps 170 and nothing is applied.
            RevertSettings();
            r.Set(25000, 170);
            m_commitPending = true;
            m_commitStuck = true;
            r.Note("commit stuck: wrong password");
        }
        // Both the read count and the start time are reset, since either may decide in BeforeRead
        // when the commit is done.
        m_commitReads = 0;
        m_commitStartMs = SimMs();
    }
    for (const RegisterHook& h : m_hooks)
        if (h.afterWrite && Overlaps(first, n, h.lo, h.hi)) h.afterWrite(first, n, peer);
}

void Device::BeforeRead(int first, int n) {
    Registers& r = m_regs;
    if (m_clockPending && Overlaps(first, n, 19020, 19020)) {
        ++m_clockReads;
        const Fault* f = m_faults.Find("clock");
        bool never = f && f->Has("never");
        long long k = f ? f->Num("reads", 3) : 3;
        // By default the third read that covers the register already returns 0, because the word
        // is cleared before the answer is built; the first two still show the command.
        if (!never && m_clockReads >= k) {
            r.Set(19020, 0);
            m_clockPending = false;
        }
    }
    if (m_commitPending && Overlaps(first, n, 25000, 25000)) {
        ++m_commitReads;
        const Fault* f = m_faults.Find("commit");
        bool done;
        // A stuck or never-ending commit comes first, then a time limit from the fault, and only
        // without one the number of reads.
        if (m_commitStuck || (f && f->Has("never")))
            done = false;
        else if (f && f->Has("ms"))
            done = SimMs() - m_commitStartMs >= f->Num("ms", 0);
        else
            done = m_commitReads >= (f ? f->Num("reads", 3) : 3);
        if (done) {
            r.Set(25000, 0);
            m_commitPending = false;
        }
    }
    for (const RegisterHook& h : m_hooks)
        if (h.beforeRead && Overlaps(first, n, h.lo, h.hi)) h.beforeRead(first, n);
    // Refreshing comes last, so the answer reflects what the hooks and the pending commands have
    // just changed.
    Refresh(first, n);
}

void Device::Refresh(int first, int n) {
    // Brings the progress and result words up to date, and ends a formatting that is due, before
    // they are read.
    UpdateFormat();
    if (Overlaps(first, n, 33, 48)) WriteIdentWords();
    // Date, GPS and NTP words are rewritten together, even if the read covers only some of them.
    if (Overlaps(first, n, 19000, 19006) || Overlaps(first, n, 19040, 19041)) WriteClockWords();
    if (Overlaps(first, n, 1000, 18004))
        Measure::Fill(m_regs.Mapping()->tab_registers, first, n, WallSeconds(), GetMeasureParams(),
                      m_events);
}

}  // namespace qelsim
