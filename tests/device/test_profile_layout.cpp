// Memory check and the simple/report layout checks of device profiles.
#include <gtest/gtest.h>

#include "device/device_profile.h"

namespace {

// Builds device profiles in memory and tests the functions that judge them, with no device
// involved. Fresh() gives an empty profile for a chosen card and memory limit; Simple() and
// Report() turn it into layouts for the matching check. The tables then change copies, often in a
// single place, and state the expected answer. In Fresh() the settings have to be in place before
// ApplyFreshLayout(), since mode, page count and page size follow from them.
DeviceProfile Fresh(uint16_t sdMode = 0, uint32_t sdSize = 0, uint16_t ramLimit = 65535) {
    DeviceProfile p;
    p.settings.sd_mode = sdMode;
    p.settings.sd_size = sdSize;
    p.settings.ram_limit = ramLimit;
    ApplyFreshLayout(&p);
    return p;
}

// Spans include both ends and are laid one after the other from position 0, so {16240, 16245}
// fills positions 0 to 5. Later positions keep what they held. Together the spans must fit the
// map.
void SetMap(LogSetup& l, std::initializer_list<std::pair<int, int>> spans) {
    int i = 0;
    for (auto [a, b] : spans)
        for (int r = a; r <= b; ++r) l.reg[i++] = uint16_t(r);
}

// The other conditions, the off actions and the delays stay as Fresh() left them.
void SetDet(DetectorSetup& d, DetCondition on0, DetCondition off0, std::array<uint16_t, 4> act) {
    d.on[0] = on0;
    d.off[0] = off0;
    for (int k = 0; k < 4; ++k) d.on_act[k] = act[k];
}

// Logs 0 and 1 get their size but no map, as the check accepts any content there. The data-ready
// register goes into both conditions of detector 0, which have to name the same one.
DeviceProfile Simple(uint32_t recN = 0, uint16_t dataReady = 16124) {
    DeviceProfile p = Fresh();
    for (int n = 0; n < 2; ++n) {
        p.logs[n].rec_s = 246;
        p.logs[n].rec_n = recN;
    }
    p.logs[7].rec_s = 6;
    SetMap(p.logs[7], {{16240, 16245}});
    p.logs[8].rec_n = 0;
    SetDet(p.detectors[0], {0, 5, dataReady, 1}, {0, 1, dataReady, 2}, {1, 2, 0, 0});
    SetDet(p.detectors[1], {0, 6, 16125, 0}, {0, 3, 16125, 0}, {8, 0, 0, 0});
    return p;
}

DeviceProfile Report(uint32_t days, uint32_t start = 3900000000u) {
    DeviceProfile p = Fresh(1, 7744512);
    LogSetup* L = p.logs;
    // 144 records a day is one every ten minutes and 8640 one every ten seconds, so seven days
    // take 1008 and 60480.
    L[0].rec_n = L[1].rec_n = L[2].rec_n = L[4].rec_n = days * 144;
    L[3].rec_n = days * 8640;
    L[0].rec_s = L[1].rec_s = 246;
    L[2].rec_s = 22;
    L[3].rec_s = 6;
    L[4].rec_s = 118;
    SetMap(L[0], {{12000, 12079},
                  {12450, 12529},
                  {12900, 12979},
                  {16004, 16006},
                  {11024, 11025},
                  {16155, 16155}});
    SetMap(L[1], {{12150, 12229}, {12600, 12679}, {13050, 13129}, {11018, 11023}});
    SetMap(L[2], {{11028, 11039}, {11026, 11027}, {16013, 16014}});
    SetMap(L[3], {{16002, 16003}, {16152, 16152}});
    SetMap(L[4], {{1000, 1117}});  // the user's choice: not examined
    L[7].rec_n = 3840;
    L[7].rec_s = 6;
    SetMap(L[7], {{16240, 16245}});
    SetDet(p.detectors[0], {0, 5, 16124, 1}, {0, 1, 16124, 2}, {1, 2, 3, 5});
    SetDet(p.detectors[1], {0, 5, 16121, 1}, {0, 1, 16121, 2}, {4, 0, 0, 0});
    SetDet(p.detectors[2], {0, 6, 16125, 0}, {0, 3, 16125, 0}, {8, 0, 0, 0});
    // The second on condition has to be equal in all three detectors. The default start is above
    // 2^31, so it has to be handled as unsigned.
    for (int d = 0; d < 3; ++d) p.detectors[d].on[1] = {0, 2, 19040, start};
    return p;
}

}  // namespace

TEST(ProfileMemory, FreshProfileLayout) {
    DeviceProfile p = Fresh();
    EXPECT_EQ(p.mode, 0u);
    // 372 pages of 4096 bytes are 1488 KB, the room that the internal memory rows of the next test
    // work against.
    EXPECT_EQ(p.pages, 372u);
    EXPECT_EQ(p.pageSize, 4096u);
    EXPECT_EQ(p.logs[8].rec_s, 12288);
    DeviceProfile card = Fresh(1, 7744512);
    EXPECT_EQ(card.mode, 1u);
    EXPECT_EQ(card.pages, 7744512u);
    EXPECT_EQ(card.pageSize, 512u);
}

TEST(ProfileMemory, CodesAndSizes) {
    struct Case {
        const char* what;
        DeviceProfile p;
        int code;
        uint32_t kb;
    };
    auto with = [](DeviceProfile p, int log, uint16_t recS, uint32_t recN) {
        p.logs[log].rec_s = recS;
        p.logs[log].rec_n = recN;
        return p;
    };
    // That is 2^32 bytes, one more than the largest 32-bit number, so a 32-bit byte count would
    // wrap to 0 for the full card.
    const uint32_t k4GiBPages = 1u << 23;  // 2^23 pages of 512 bytes
    // A record of 246 registers takes 512 bytes: 4096 of them need 2048 KB and exceed the internal
    // 1488 KB, while 2048 need 1024 KB and fit. The waveform row asks for 200000 * 24576 =
    // 4915200000 bytes; cut to 32 bits that would be 620232704 and would seem to fit.
    std::vector<Case> cases = {
        {"empty", Fresh(), 0, 0},
        {"too large for internal memory", with(Fresh(), 0, 246, 4096), 4, 0},
        {"fits internal memory", with(Fresh(), 0, 246, 2048), 0, 1024},
        {"not page aligned", with(Fresh(), 0, 100, 10), 6, 0},
        {"ram exceeded at log 1", with(with(Fresh(0, 0, 1000), 0, 246, 8), 1, 246, 8), 5, 0},
        {"4 GiB card, exactly full", with(Fresh(1, k4GiBPages), 0, 246, k4GiBPages), 0, 4194304},
        {"4 GiB card, one record too many",
         with(with(Fresh(1, k4GiBPages), 0, 246, k4GiBPages), 1, 246, 1), 4, 0},
        {"waveform log above 4 GiB", with(Fresh(1, k4GiBPages), 8, 12288, 200000), 4, 0},
    };
    for (auto& c : cases) {
        // 77 is none of the expected sizes, so it shows whether the call wrote to kb.
        uint32_t kb = 77, ram = 77;
        int code = CheckProfileMemory(&c.p, &kb, &ram);
        EXPECT_EQ(code, c.code) << c.what;
        if (c.code == 0)
            EXPECT_EQ(kb, c.kb) << c.what;
        else
            EXPECT_EQ(kb, 77u) << c.what << ": sizes untouched on failure";
    }
}

TEST(ProfileLayout, SimpleMode) {
    struct Case {
        const char* what;
        DeviceProfile p;
        int detectors;
        bool ok;
    };
    auto mod = [](DeviceProfile p, auto f) {
        f(p);
        return p;
    };
    // With 2048 records the answer turns on mode alone: refused at 0, accepted at 1 with the page
    // count unchanged. Log 3 has to be unused, and log 7 must hold its six registers and nothing
    // after them.
    std::vector<Case> cases = {
        {"canonical", Simple(), 16, true},
        {"1024 records internal", Simple(1024), 16, true},
        {"2048 records internal", Simple(2048), 16, false},
        {"2048 records on card", mod(Simple(2048), [](DeviceProfile& p) { p.mode = 1; }), 16, true},
        {"300 records", Simple(300), 16, false},
        {"rec_s 245", mod(Simple(), [](DeviceProfile& p) { p.logs[0].rec_s = 245; }), 16, false},
        {"log 0 map content ignored", mod(Simple(), [](DeviceProfile& p) { p.logs[0].reg[3] = 9; }),
         16, true},
        {"detector 0 on DATARDY_EVT", Simple(0, 16125), 16, false},
        {"detector 0 on DATARDY_3S", Simple(0, 16120), 16, true},
        {"off condition names another register",
         mod(Simple(0, 16120), [](DeviceProfile& p) { p.detectors[0].off[0].reg = 16121; }), 16,
         false},
        {"log 3 used", mod(Simple(), [](DeviceProfile& p) { p.logs[3].reg[100] = 1; }), 16, false},
        {"event log map wrong", mod(Simple(), [](DeviceProfile& p) { p.logs[7].reg[6] = 1; }), 16,
         false},
        {"waveform in use", mod(Simple(), [](DeviceProfile& p) { p.logs[8].rec_n = 1; }), 16,
         false},
        {"detector 5 not empty (value and delay)",
         mod(Simple(),
             [](DeviceProfile& p) {
                 // 4294967295 + 1 is 0 in 32 bits, so a test for emptiness that added up the
                 // fields would take this detector for an empty one.
                 p.detectors[5].off[3].val = 4294967295u;
                 p.detectors[5].on_delay = 1;
             }),
         16, false},
        {"detector 12 set, 16 detectors",
         mod(Simple(), [](DeviceProfile& p) { p.detectors[12].on_act[0] = 1; }), 16, false},
        {"detector 12 set, 8 detectors",
         mod(Simple(), [](DeviceProfile& p) { p.detectors[12].on_act[0] = 1; }), 8, true},
        {"state not examined", mod(Simple(), [](DeviceProfile& p) { p.detectors[0].state = 3; }),
         16, true},
    };
    // The detector count bounds the check: a set detector 12 matters with 16 detectors and is
    // passed over with 8.
    for (auto& c : cases) EXPECT_EQ(IsSimpleModeLayout(c.p, c.detectors), c.ok) << c.what;
}

TEST(ProfileLayout, ReportMode) {
    struct Case {
        const char* what;
        DeviceProfile p;
        int detectors;
        bool ok;
    };
    auto mod = [](DeviceProfile p, auto f) {
        f(p);
        return p;
    };
    auto setN = [](DeviceProfile p, uint32_t n0, uint32_t n3) {
        p.logs[0].rec_n = p.logs[1].rec_n = p.logs[2].rec_n = p.logs[4].rec_n = n0;
        p.logs[3].rec_n = n3;
        return p;
    };
    // Counts are judged in whole days, and both have to give the same number: 1151 / 144 and 69119
    // / 8640 are both 7, but 60479 / 8640 is 6. The rows accept 2 and 32 days and refuse 1 and 33.
    // Log 4 has 118 registers, so position 117 is the last free one and 118 has to be empty.
    std::vector<Case> cases = {
        {"7 days", Report(7), 16, true},
        {"7 days, upper ends", setN(Report(7), 8 * 144 - 1, 8 * 8640 - 1), 16, true},
        {"log 3 one record short of 7 days", setN(Report(7), 7 * 144, 7 * 8640 - 1), 16, false},
        {"1 day", Report(1), 16, false},
        {"1 day upper end", setN(Report(1), 287, 8640), 16, false},
        {"2 days", Report(2), 16, true},
        {"32 days", Report(32), 16, true},
        {"33 days", Report(33), 16, false},
        {"detector 2 starts apart",
         mod(Report(7), [](DeviceProfile& p) { p.detectors[2].on[1].val += 1; }), 16, false},
        {"log 4 position 118 used",
         mod(Report(7), [](DeviceProfile& p) { p.logs[4].reg[118] = 1; }), 16, false},
        {"log 4 position 117 free choice",
         mod(Report(7), [](DeviceProfile& p) { p.logs[4].reg[117] = 0; }), 16, true},
        {"event log count", mod(Report(7), [](DeviceProfile& p) { p.logs[7].rec_n = 3841; }), 16,
         false},
        {"log 0 map changed", mod(Report(7), [](DeviceProfile& p) { p.logs[0].reg[245] = 16154; }),
         16, false},
        {"detector 3 set", mod(Report(7), [](DeviceProfile& p) { p.detectors[3].off_delay = 1; }),
         16, false},
        {"detector 12 set, 8 detectors",
         mod(Report(7), [](DeviceProfile& p) { p.detectors[12].on_act[0] = 1; }), 8, true},
        {"detector 12 set, 16 detectors",
         mod(Report(7), [](DeviceProfile& p) { p.detectors[12].on_act[0] = 1; }), 16, false},
    };
    for (auto& c : cases) EXPECT_EQ(IsReportModeLayout(c.p, c.detectors), c.ok) << c.what;
}
