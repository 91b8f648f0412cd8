// The arithmetic of the full profile editor without its controls: record counts in whole
// pages within the free memory, the count buttons, the gauges (square-root FLASH scale,
// clamped values), large cards in 64 bits, and the setpoint texts and entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "config/core/log_sizes.h"
#include "config/core/setpoint_scale.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/register_table.h"
#include "support/test_support.h"

namespace {

// Internal memory: 372 pages of 4096 bytes, RAM 4096 bytes, waveform record 12288 registers.
DeviceProfile Internal() {
    DeviceProfile p;
    p.pages = 372;
    p.pageSize = 4096;
    p.settings.ram_limit = 4096;
    p.logs[kWaveLog].rec_s = kWaveRecordRegs;
    return p;
}

DeviceProfile Card(uint32_t pages) {
    DeviceProfile p = Internal();
    p.mode = 1;
    p.pages = pages;
    p.pageSize = 512;
    return p;
}

enum class Op { Enter, Down, Up, TimesTen };

uint32_t Apply(DeviceProfile* p, int log, Op op, uint64_t entered = 0) {
    uint64_t request = entered;
    switch (op) {
        case Op::Enter:
            break;
        case Op::Down:
            request = CountDownRequest(*p, log);
            break;
        case Op::Up:
            request = CountUpRequest(*p, log);
            break;
        case Op::TimesTen:
            request = CountTimesTenRequest(*p, log);
            break;
    }
    p->logs[log].rec_n = RecordCountFor(*p, log, request);
    return p->logs[log].rec_n;
}

TEST(LogSizes, RecordLengthsAndPositions) {
    const uint64_t lengths[] = {0, 32, 64, 128, 256, 512};
    for (int i = 0; i < kOfferedRecordSizes; ++i) {
        EXPECT_EQ(RecordLength(0, kRecordSizes[i]), lengths[i]);
        EXPECT_EQ(RecordSizePosition(kRecordSizes[i]), i);
    }
    EXPECT_EQ(RecordSizePosition(30), -1);
    EXPECT_EQ(RecordLength(3, 30), 80u);  // not offered: the formula still counts it
    EXPECT_EQ(RecordLength(kWaveLog, kWaveRecordRegs), 24576u);
}

// The count buttons, each row one step from a start state.
TEST(LogSizes, CountButtons) {
    struct Case {
        const char* what;
        int log;
        uint16_t recS;
        uint32_t start;
        Op op;
        uint64_t entered;
        uint32_t expected;
    };
    const Case cases[] = {
        {"512 B, enter 1", 0, 246, 0, Op::Enter, 1, 8},
        {"512 B, enter 10", 0, 246, 0, Op::Enter, 10, 16},
        {"512 B, + from 8", 0, 246, 8, Op::Up, 0, 16},
        {"512 B, - from 8", 0, 246, 8, Op::Down, 0, 0},
        {"512 B, - from 0", 0, 246, 0, Op::Down, 0, 0},
        {"512 B, x10 from 8", 0, 246, 8, Op::TimesTen, 0, 80},
        {"32 B, + from 0", 2, 6, 0, Op::Up, 0, 128},
        {"32 B, + from 128", 2, 6, 128, Op::Up, 0, 256},
        {"32 B, - from 256", 2, 6, 256, Op::Down, 0, 128},
        {"size 0, enter", 4, 0, 500, Op::Enter, 1000, 0},
        {"size 0, +", 4, 0, 500, Op::Up, 0, 0},
        {"size 0, x10", 4, 0, 500, Op::TimesTen, 0, 0},
        {"wave, + from 0", kWaveLog, kWaveRecordRegs, 0, Op::Up, 0, 1},
        {"wave, + from 61", kWaveLog, kWaveRecordRegs, 61, Op::Up, 0, 62},
        {"wave, + from 62", kWaveLog, kWaveRecordRegs, 62, Op::Up, 0, 62},
        {"wave, enter 100", kWaveLog, kWaveRecordRegs, 0, Op::Enter, 100, 62},
        {"wave, - from 62", kWaveLog, kWaveRecordRegs, 62, Op::Down, 0, 61},
    };
    for (const Case& c : cases) {
        DeviceProfile p = Internal();
        p.logs[c.log].rec_s = c.recS;
        p.logs[c.log].rec_n = c.start;
        EXPECT_EQ(Apply(&p, c.log, c.op, c.entered), c.expected) << c.what;
    }
    DeviceProfile p = Internal();
    p.logs[0].rec_s = 6;
    EXPECT_EQ(RecordCountStep(p, 0), 128u);
    EXPECT_EQ(RecordCountStep(p, kWaveLog), 1u);
    p.logs[0].rec_s = 0;
    EXPECT_EQ(RecordCountStep(p, 0), 0u);
}

TEST(LogSizes, FullMemoryAndOverfullProfiles) {
    // Log 1 fills everything log 0 leaves: 372 pages = 2976 records of 512 B in all.
    DeviceProfile p = Internal();
    p.logs[0].rec_s = 246;
    p.logs[1].rec_s = 246;
    p.logs[0].rec_n = 80;
    EXPECT_EQ(Apply(&p, 1, Op::Enter, 1u << 30), 2976u - 80u);
    EXPECT_EQ(FlashUse(p), MemoryBytes(p));
    for (Op op : {Op::Up, Op::TimesTen}) EXPECT_EQ(Apply(&p, 0, op), 80u);
    EXPECT_EQ(Apply(&p, 0, Op::Enter, 1000), 80u);
    EXPECT_EQ(Apply(&p, 0, Op::Enter, 40), 40u);
    EXPECT_EQ(Apply(&p, 0, Op::Down), 32u);
    EXPECT_EQ(Apply(&p, 0, Op::Up), 40u);
    EXPECT_EQ(Apply(&p, 0, Op::Up), 48u);  // the pages freed above are free again
    EXPECT_EQ(Apply(&p, 0, Op::Enter, 1000), 80u);

    // Other logs already beyond the memory: every request gives 0.
    DeviceProfile q = Internal();
    q.logs[0].rec_s = 246;
    q.logs[1].rec_s = 246;
    q.logs[1].rec_n = 5000;
    EXPECT_EQ(FreePagesFor(q, 0), 0u);
    EXPECT_EQ(Apply(&q, 0, Op::Enter, 8), 0u);
    EXPECT_EQ(Apply(&q, kWaveLog, Op::Enter, 1), 0u);
}

// A record size changed keeps the records in whole pages of the new length.
TEST(LogSizes, SizeChangeKeepsWholePages) {
    DeviceProfile p = Internal();
    p.logs[0].rec_s = 246;
    p.logs[0].rec_n = 8;
    p.logs[0].rec_s = 6;
    EXPECT_EQ(RecordCountFor(p, 0, p.logs[0].rec_n), 128u);  // still one page
    p.logs[0].rec_n = 128;
    p.logs[0].rec_s = 246;
    EXPECT_EQ(RecordCountFor(p, 0, p.logs[0].rec_n), 128u);  // 16 pages, all free
    p.logs[1].rec_s = 246;
    p.logs[1].rec_n = 8 * 362;  // leaves 10 pages
    EXPECT_EQ(RecordCountFor(p, 0, 128), 80u);
}

TEST(LogSizes, GaugesAndLargeCards) {
    DeviceProfile p = Internal();
    MemoryGauges g = ComputeMemoryGauges(p);
    EXPECT_EQ(g.flashTotalKb, 1488u);
    EXPECT_EQ(g.flashRange, 38);
    EXPECT_EQ(g.flashUsedKb, 0u);
    EXPECT_EQ(g.ramRange, 4096);
    EXPECT_EQ(g.ramUsed, 0u);
    p.logs[0].rec_s = 246;
    p.logs[0].rec_n = 2048;  // 1024 KB
    g = ComputeMemoryGauges(p);
    EXPECT_EQ(g.flashUsedKb, 1024u);
    EXPECT_EQ(g.flashValue, 32);
    EXPECT_EQ(g.ramValue, 512);

    // Overfull loaded profile: values clamped to the ranges, the numbers real.
    for (int i = 0; i < 8; ++i) p.logs[i].rec_s = 246;
    p.logs[1].rec_n = 100000;
    p.settings.ram_limit = 2048;
    g = ComputeMemoryGauges(p);
    EXPECT_EQ(g.ramUsed, 4096u);
    EXPECT_EQ(g.ramValue, 2048);
    EXPECT_GT(g.flashUsedKb, g.flashTotalKb);
    EXPECT_EQ(g.flashValue, g.flashRange);
    p.settings.ram_limit = 0;
    g = ComputeMemoryGauges(p);
    EXPECT_EQ(g.ramRange, 0);
    EXPECT_EQ(g.ramValue, 0);

    struct Case {
        uint32_t pages;
        uint16_t recS;
        uint64_t request;
        uint32_t expected;
        uint64_t totalKb;
        int range;
    };
    const uint32_t u32max = std::numeric_limits<uint32_t>::max();
    const Case cards[] = {
        // 4 GiB: 2^32 bytes would be 0 in 32 bits.
        {1u << 23, 246, 2147483647u, 1u << 23, 1u << 22, 2048},
        // 64 GiB of 32-byte records: 2^31 records.
        {1u << 27, 6, uint64_t(1) << 33, 1u << 31, 1u << 26, 8192},
        // 2 TiB: the count stops at the whole pages the 32-bit rec_n holds.
        {u32max, 6, uint64_t(u32max) * 10, 4294967280u, uint64_t(u32max) / 2, 46340},
    };
    for (const Case& c : cards) {
        DeviceProfile d = Card(c.pages);
        d.logs[0].rec_s = c.recS;
        const uint32_t n = RecordCountFor(d, 0, c.request);
        EXPECT_EQ(n, c.expected) << c.pages;
        EXPECT_EQ(uint64_t(n) * RecordLength(d, 0) % 512, 0u) << c.pages;
        const MemoryGauges cg = ComputeMemoryGauges(d);
        EXPECT_EQ(cg.flashTotalKb, c.totalKb) << c.pages;
        EXPECT_EQ(cg.flashRange, c.range) << c.pages;
    }
    EXPECT_EQ(FloorSqrt(0), 0u);
    EXPECT_EQ(FloorSqrt(1487), 38u);
    EXPECT_EQ(FloorSqrt(1521), 39u);
    EXPECT_EQ(FloorSqrt(std::numeric_limits<uint64_t>::max()), 4294967295u);

    // A page size of 0 (a damaged file) gives no records instead of a division by zero.
    DeviceProfile z = Internal();
    z.pageSize = 0;
    z.logs[0].rec_s = 6;
    EXPECT_EQ(RecordCountFor(z, 0, 100), 0u);
}

class Setpoints : public testing::Test {
  protected:
    void SetUp() override {
        RegisterTable::Build();
        m_link.m_settings.time_zone = 0;
        m_link.m_settings.leep_seconds = 0;
        m_scales = ScalesOf(2, 3, 1);
    }
    static ScaleTable ScalesOf(int u, int i, int p) {
        SettingsBlock s{};
        s.valid = true;
        s.mbscale_u = u;
        s.mbscale_i = i;
        s.mbscale_p = p;
        s.ComputeScales();
        return s.scales;
    }
    static int Reg(const wchar_t* tag) {
        const int row = RegisterTable::RowOfTag(tag);
        return row < 0 ? -1 : RegisterTable::m_regRows[size_t(row)].reg;
    }
    qeltest::ScopedTz m_tz{"UTC"};
    DeviceLink m_link;
    ScaleTable m_scales{};
};

TEST_F(Setpoints, Texts) {
    const uint32_t jan2026 = 2208988800u + 1767225600u;  // 2026-01-01 00:00:00 UTC
    struct Case {
        int reg;
        uint32_t raw;
        const wchar_t* text;
    };
    const Case cases[] = {
        {11028, 2300, L"0.2300"},  // URMSUNDER_L1_10M, scale 14
        {Reg(L"DFREQ_10S"), uint32_t(-20000), L"-0.20000"},
        {Reg(L"T_AIR"), uint32_t(-10), L"-10"},
        {Reg(L"U_POWER"), 29, L"0.29"},
        {Reg(L"NTP_TIME"), jan2026, L"01-01-2026 00:00:00"},
        {Reg(L"NTP_TIME"), jan2026 + 86400 * 31 + 3723, L"01-02-2026 01:02:03"},
        {Reg(L"URMS_L1"), 23000, L"230.00"},         // 10^2
        {Reg(L"UPHASEHARM_L1_H1"), 1745, L"100.0"},  // angle: raw / 17.45...
        {Reg(L"UPHASEHARM_L1_H1"), uint32_t(-873), L"-50.0"},
        {65000, 0xFFFFFFFFu, L"-1"},  // unknown: divisor 1, no decimals, signed
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.reg, 0) << c.text;
        // Screen texts: the locale's decimal separator.
        EXPECT_EQ(SetpointText(c.reg, c.raw, m_scales, m_link),
                  qeltest::LocaleNumber(wxString(c.text).utf8_string()))
            << c.reg;
    }
    EXPECT_EQ(RegisterTable::GetRegisterLabel(65000), wxS("(65000) Unknown register"));

    // A negative exponent: divisor 0.1, no decimals, the text raw / 0.1.
    const ScaleTable neg = ScalesOf(-1, 3, 1);
    EXPECT_EQ(SetpointText(Reg(L"URMS_L1"), 23, neg, m_link), wxS("230"));
    const SetpointScale s = ScaleOfSetpoint(Reg(L"URMS_L1"), ScalesOf(-2, 3, 1));
    EXPECT_EQ(s.decimals, 0);  // trunc(log10(0.01) + 0.5) = -1, never below 0
    EXPECT_DOUBLE_EQ(s.factor, 0.01);
}

TEST_F(Setpoints, Entries) {
    // 0.29 with two decimals gives 29.
    const SetpointScale power = ScaleOfSetpoint(Reg(L"U_POWER"), m_scales);
    EXPECT_EQ(power.decimals, 2);
    EXPECT_EQ(SetpointFromEntry(power, 0, 0.29), 29u);
    EXPECT_EQ(SetpointFromEntry(power, 0, 1000.0), 65535u);  // u16 limit

    // Angle: the entry uses the text's divisor, so 10.0 degrees is 175 raw, not 100.
    const SetpointScale angle = ScaleOfSetpoint(Reg(L"UPHASEHARM_L1_H1"), m_scales);
    EXPECT_EQ(angle.decimals, 1);
    EXPECT_NEAR(angle.factor, 17.453292519943293, 1e-12);
    EXPECT_EQ(SetpointFromEntry(angle, 0, 10.0), 175u);
    EXPECT_EQ(SetpointFromEntry(angle, 0, -10.0), uint32_t(-175));
    EXPECT_NEAR(SetpointEntryValue(angle, 1745), 99.98, 0.01);

    // A divisor below 1: the entry is raw / 0.1 and back.
    const SetpointScale neg = ScaleOfSetpoint(Reg(L"URMS_L1"), ScalesOf(-1, 3, 1));
    EXPECT_DOUBLE_EQ(SetpointEntryValue(neg, 23), 230.0);
    EXPECT_EQ(SetpointFromEntry(neg, 23, 240.0), 24u);

    // i32 negative, two's complement.
    const SetpointScale freq = ScaleOfSetpoint(Reg(L"DFREQ_10S"), m_scales);
    EXPECT_EQ(SetpointFromEntry(freq, 0, -0.2), uint32_t(-20000));
}

// For every register of the catalogue, with the exponents of the settings positive and
// negative: the entry opened on a raw value and applied unchanged gives that raw value.
TEST_F(Setpoints, UnchangedEntryKeepsTheRaw) {
    const ScaleTable tables[] = {m_scales, ScalesOf(-1, -2, -3), ScalesOf(0, 5, 4)};
    const uint32_t raws[] = {0,
                             1,
                             7,
                             29,
                             1745,
                             12345,
                             99999,
                             65535,
                             0x7FFFFFFFu,
                             0x80000000u,
                             uint32_t(-1),
                             uint32_t(-10),
                             uint32_t(-20000),
                             4000000000u};
    int checked = 0;
    for (const ScaleTable& t : tables)
        for (const RegisterInfo& r : RegisterTable::m_regRows) {
            const SetpointScale s = ScaleOfSetpoint(r.reg, t);
            if (s.code == 0 || s.code == kTimeStampScale) continue;
            for (uint32_t raw : raws) {
                // What the entry shows with its decimals (in the screen's locale) and gives back
                // on OK.
                double shown = 0;
                ASSERT_TRUE(wxString::Format("%.*f", s.decimals, SetpointEntryValue(s, raw))
                                .ToDouble(&shown));
                ASSERT_EQ(SetpointFromEntry(s, raw, shown), raw) << r.reg << " " << raw;
                // ... and the entry's bounds accept that text.
                double lo = 0, hi = 0;
                FloatEntryRange(s.type, s.decimals, &lo, &hi, s.factor);
                if (s.type == -2 || s.type == 2) {
                    const bool fits16 = s.type == 2
                                            ? raw <= 65535u
                                            : int32_t(raw) >= -32768 && int32_t(raw) <= 32767;
                    if (!fits16) continue;
                }
                ASSERT_TRUE(shown >= lo && shown <= hi) << r.reg << " " << raw;
                ++checked;
            }
        }
    EXPECT_GT(checked, 3 * 1000);

    // A changed entry on a power-of-ten scale moves by one raw unit per last decimal.
    const SetpointScale u = ScaleOfSetpoint(Reg(L"URMS_L1"), m_scales);
    EXPECT_EQ(SetpointFromEntry(u, 23000, 230.01), 23001u);
}

}  // namespace
