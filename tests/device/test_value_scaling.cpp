// Value scaling: divisors by scale code, the scale table of a settings block, and the
// values of a family read out of a live snapshot.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "device/register_table.h"
#include "device/settings_block.h"

namespace {

// Checks how raw register words become scaled values. Settings turns three exponents into a scale
// table; the tests then put words into a zeroed snapshot at positions found through the register
// table and let ReadFamilyValues join, sign-extend and divide them. Reading into doubles gives the
// scaled values, reading into uint32_t the undivided bits. The register table is shared static
// state, so the one test that alters a row puts it back before reading on.
SettingsBlock Settings(int32_t u, int32_t i, int32_t p) {
    SettingsBlock s;
    std::memset(&s, 0, sizeof(s));
    s.valid = true;
    s.mbscale_u = u;
    s.mbscale_i = i;
    s.mbscale_p = p;
    // A non-fatal check, because ASSERT_EQ needs a function that returns void and this one returns
    // the block.
    EXPECT_EQ(s.ComputeScales(), 0);
    return s;
}

// Puts words into the snapshot at the register of per-register row `row`.
void Put(LiveSnapshot* snap, int row, std::initializer_list<uint16_t> words) {
    const RegisterInfo& r = RegisterTable::m_regRows[row];
    // The snapshot stores registers by block, so the register number becomes an offset from the
    // start of the row's block.
    int pos = r.reg - r.blockStart;
    for (uint16_t w : words) snap->blocks[r.block].data[pos++] = w;
}

}  // namespace

TEST(ValueScaling, DivisorsByScaleCode) {
    // Three different exponents show which code each one drives: u = 2 gives code 1 the divisor
    // 10^2, i = -2 gives code 2 0.01, and p = 3 gives code 3 1000.
    const ScaleTable t = Settings(2, -2, 3).scales;
    struct Case {
        int code;
        double divisor;
    };
    // Code 7 is 1000 * pi / 180, which turns thousandths of a radian into degrees. Codes without a
    // divisor of their own, negative and extreme ones included, must give 1 and leave the value as
    // it is.
    const Case cases[] = {
        {0, 1.0},       {1, 100.0},   {2, 0.01},     {3, 1000.0},
        {4, 100000.0},  {5, 1000.0},  {6, 100.0},    {7, 17.453292519943293},
        {8, 1000.0},    {9, 1000.0},  {10, 1000.0},  {11, 1000.0},
        {12, 1000.0},   {13, 1000.0}, {14, 10000.0}, {15, 1.0},
        {16, 1.0},      {100, 1.0},   {-1, 1.0},     {INT_MIN, 1.0},
        {INT_MAX, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_DOUBLE_EQ(t.GetDivisor(c.code), c.divisor);
    }
}

TEST(ValueScaling, ComputeScales) {
    // An invalid block keeps its previous table.
    SettingsBlock s = Settings(2, 0, 0);
    // With the block invalid, the new exponent 5 must not reach the table: code 1 still divides by
    // 10^2, not 10^5.
    s.valid = false;
    s.mbscale_u = 5;
    EXPECT_EQ(s.ComputeScales(), 1);
    EXPECT_DOUBLE_EQ(s.scales.GetDivisor(1), 100.0);

    EXPECT_DOUBLE_EQ(Settings(-1, 0, 0).scales.GetDivisor(1), 0.1);
    EXPECT_DOUBLE_EQ(Settings(0, -2, 0).scales.GetDivisor(2), 0.01);
    EXPECT_DOUBLE_EQ(Settings(0, 0, 0).scales.GetDivisor(3), 1.0);
    // Exponents far outside any device's range end at infinity or zero, without a long loop.
    EXPECT_TRUE(std::isinf(Settings(INT_MAX, 0, 0).scales.GetDivisor(1)));
    EXPECT_EQ(Settings(INT_MIN, 0, 0).scales.GetDivisor(1), 0.0);
    EXPECT_DOUBLE_EQ(PowerOfTen(3), 1000.0);
    EXPECT_DOUBLE_EQ(PowerOfTen(-3), 0.001);
}

TEST(ValueScaling, FamilyValuesFromWords) {
    struct Case {
        const char* what;
        int row;
        int32_t u, i, p;  // scale exponents
        std::vector<uint16_t> words;
        std::vector<double> values;  // the first members
        std::vector<uint32_t> raw;
    };
    // A 32-bit value takes two words, high word first: 0xFFFF, 0xFC18 is -1000, and divided by
    // 10000 gives -0.1. FREQ_10S is 76 * 65536 + 20464 = 5001200, over 100000 gives 50.012. Raw
    // 16-bit members are not sign-extended: 0xFC18 stays 0xFC18 although its value is -1.0.
    const Case cases[] = {
        {"URMS with u = 2",
         1,
         2,
         0,
         0,
         {0, 23012, 0, 23100, 0, 0},
         {230.12, 231.0, 0.0},
         {23012, 23100, 0}},
        {"URMS with u = -1", 1, -1, 0, 0, {0, 23012}, {230120.0}, {23012}},
        {"DU_L1 negative 32-bit", 7, 0, 0, 0, {0xFFFF, 0xFC18}, {-0.1}, {4294966296u}},
        {"FREQ_10S", 1453, 0, 0, 0, {76, 20464}, {50.012}, {5001200}},
        {"DFREQ_10S negative", 1454, 0, 0, 0, {0xFFFF, 0xFFF6}, {-0.0001}, {0xFFFFFFF6u}},
        {"UPHASEHARM_L1_H1 angle", 159, 0, 0, 0, {0, 3142}, {180.0226}, {3142}},
        {"IRMS with i = -2", 24, 0, -2, 0, {0, 5}, {500.0}, {5}},
        {"ACTPWR_PHASE signed, p = 3",
         37,
         0,
         0,
         3,
         {0xFFFF, 0xFFFE, 0, 1500, 0, 0, 0x0001, 0x0000},
         {-0.002, 1.5, 0.0, 65.536},
         {0xFFFFFFFEu, 1500, 0, 65536}},
        {"COEFPWR_PHASE signed 16-bit",
         49,
         0,
         0,
         0,
         {0xFC18, 1000, 0x8000, 0x7FFF},
         {-1.0, 1.0, -32.768, 32.767},
         {0xFC18, 1000, 0x8000, 0x7FFF}},
        {"KFACTOR unsigned 16-bit",
         30,
         0,
         0,
         0,
         {0xFFFF, 1000, 0},
         {65.535, 1.0, 0.0},
         {0xFFFF, 1000, 0}},
        {"T_AIR signed, no divisor", 1461, 0, 0, 0, {0xFFF6}, {-10.0}, {0xFFF6}},
        {"WPIMP energy", 1497, 0, 0, 0, {0x0001, 0x86A0}, {100000.0}, {100000}},
        {"NTP_TIME", 1527, 0, 0, 0, {0xE000, 0x0001}, {3758096385.0}, {0xE0000001u}},
        {"EVT_DATA six words",
         1491,
         0,
         0,
         0,
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSnapshot snap;
        // Registers a case does not list must read as zero.
        std::memset(&snap, 0, sizeof(snap));
        const RegisterInfo& r = RegisterTable::m_regRows[c.row];
        int pos = r.reg - r.blockStart;
        for (uint16_t w : c.words) snap.blocks[r.block].data[pos++] = w;
        const ScaleTable scales = Settings(c.u, c.i, c.p).scales;

        std::vector<double> values;
        std::vector<uint32_t> raw;
        ASSERT_EQ(ReadFamilyValues(values, c.row, snap, scales), 0);
        ASSERT_EQ(ReadFamilyValues(raw, c.row, snap, scales), 0);
        // The sizes are asserted before the loops below index into the results; a case may list
        // fewer members than the family has.
        ASSERT_EQ(values.size(), static_cast<size_t>(r.size));
        ASSERT_EQ(raw.size(), static_cast<size_t>(r.size));
        for (size_t k = 0; k < c.values.size(); ++k) {
            EXPECT_NEAR(values[k], c.values[k], 1e-4 * std::max(1.0, std::fabs(c.values[k])))
                << "member " << k;
        }
        for (size_t k = 0; k < c.raw.size(); ++k) EXPECT_EQ(raw[k], c.raw[k]) << "member " << k;
    }
}

TEST(ValueScaling, HarmonicHeadInVoltsMembersInPercent) {
    LiveSnapshot snap;
    std::memset(&snap, 0, sizeof(snap));
    // Each harmonic has its own table row, so the family is filled through rows 59 to 108, one
    // 32-bit value per row.
    for (int k = 0; k < 50; ++k) Put(&snap, 59 + k, {0, static_cast<uint16_t>(23000 + k)});
    std::vector<double> values = {7.0};  // appended to, not cleared
    ASSERT_EQ(ReadFamilyValues(values, 59, snap, Settings(2, 0, 0).scales), 0);
    ASSERT_EQ(values.size(), 51u);
    EXPECT_DOUBLE_EQ(values[0], 7.0);
    EXPECT_DOUBLE_EQ(values[1], 230.0);
    // The head uses the voltage exponent, 23000 / 100 = 230, while the members after it divide by
    // a fixed 1000: member 1 is 23001 / 1000 = 23.001.
    for (int k = 1; k < 50; ++k) EXPECT_DOUBLE_EQ(values[1 + k], (23000 + k) / 1000.0);

    // Started at a member, the row's own scale code applies to the first value.
    values.clear();
    ASSERT_EQ(ReadFamilyValues(values, 60, snap, Settings(2, 0, 0).scales), 0);
    EXPECT_DOUBLE_EQ(values[0], 23.001);
}

TEST(ValueScaling, BadTypeAndBadRows) {
    LiveSnapshot snap;
    std::memset(&snap, 0, sizeof(snap));
    Put(&snap, 1, {0, 100, 0, 200, 0, 300});
    // Zero exponents make every configurable divisor 1.
    const ScaleTable scales = Settings(0, 0, 0).scales;

    // A member of unknown type contributes 0; the others are still appended.
    const int saved = RegisterTable::m_regRows[1].type;
    RegisterTable::m_regRows[1].type = 3;
    std::vector<double> values;
    std::vector<uint32_t> raw;
    // These checks must stay non-fatal: an ASSERT would leave the test before the row's type is
    // restored, and later reads of the shared table would fail too.
    EXPECT_EQ(ReadFamilyValues(values, 1, snap, scales), -1);
    EXPECT_EQ(ReadFamilyValues(raw, 1, snap, scales), -1);
    EXPECT_EQ(values, std::vector<double>({0.0, 0.0, 0.0}));
    EXPECT_EQ(raw, std::vector<uint32_t>({0, 0, 0}));
    RegisterTable::m_regRows[1].type = saved;

    values.clear();
    EXPECT_EQ(ReadFamilyValues(values, 1, snap, scales), 0);
    EXPECT_EQ(values, std::vector<double>({100.0, 200.0, 300.0}));

    // Rows outside the table are refused and append nothing.
    values.clear();
    EXPECT_EQ(ReadFamilyValues(values, -1, snap, scales), -1);
    // Row 1527 is read in the family cases above, so 1528 is the first index past the end.
    EXPECT_EQ(ReadFamilyValues(values, 1528, snap, scales), -1);
    EXPECT_EQ(ReadFamilyValues(raw, INT_MAX, snap, scales), -1);
    EXPECT_TRUE(values.empty());
}

TEST(ValueScaling, LookupNameWords) {
    SettingsBlock s;
    std::memset(&s, 0, sizeof(s));
    s.SetLookupNameWord(0, 0x4241);  // "AB": first character in the low byte
    EXPECT_EQ(s.udp1_lookup_name[0], 'A');
    EXPECT_EQ(s.udp1_lookup_name[1], 'B');
    EXPECT_EQ(s.LookupNameWord(0), 0x4241);
    s.udp1_lookup_name[255] = '\xFF';
    // Word 127 covers bytes 254 and 255; the last byte is the high half, and byte 254 is still
    // zero.
    EXPECT_EQ(s.LookupNameWord(127), 0xFF00);
    // Word 128 would begin at byte 256, past the name, so it reads as 0, as a negative index does.
    EXPECT_EQ(s.LookupNameWord(128), 0);
    EXPECT_EQ(s.LookupNameWord(-1), 0);
}
