// The level table: default rows and the rule that turns a value into a level state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device/levels.h"
#include "device/register_table.h"

// Checks the default level table and the rule that grades a reading as 0 (normal), 1 (warning) or
// 2 (error). A nominal voltage and a scheme number fill seven rows, and a lookup by register then
// compares the value's deviation with that row's two limits. LevelTable joins both steps and also
// holds a flag telling whether the voltage row is the line one.
TEST(Levels, DefaultRows) {
    for (int scheme = -1; scheme <= 8; ++scheme) {
        SCOPED_TRACE(scheme);
        // Starts with a junk row, so a size of 7 shows that filling replaces the contents instead
        // of appending.
        std::vector<LevelRec> levels = {{1, 1, 1, 1, 1}};
        // Only schemes 4 to 6 select the line row 962; the loop also covers both edges and a
        // negative scheme.
        const bool line = scheme >= 4 && scheme <= 6;
        EXPECT_EQ(FillDefaultLevels(&levels, 230.0, scheme), line ? 1 : 0);
        ASSERT_EQ(levels.size(), 7u);
        EXPECT_EQ(levels[0].reg, line ? 962 : 959);
        EXPECT_EQ(levels[0].relative, 1);
        EXPECT_EQ(levels[0].base, 230.0);
    }
    std::vector<LevelRec> levels;
    FillDefaultLevels(&levels, 220.0, 0);
    struct Row {
        const wchar_t* tag;
        int relative;
        double base, warn, err;
    };
    const Row rows[] = {
        {L"URMS_3S_L1", 1, 220.0, 5, 10}, {L"DU_1M_L1", 0, 0, 5, 10},
        {L"UTHD_3S_L1", 0, 0, 8, 12},     {L"FREQ_10S", 0, 50.0, 0.2, 0.4},
        {L"DFREQ_10S", 0, 0, 0.2, 0.4},   {L"U0UNBALANCE_3S", 0, 0, 2, 4},
        {L"U2UNBALANCE_3S", 0, 0, 2, 4},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(levels[i].reg, RegisterTable::RowOfTag(rows[i].tag));
        // The register must be the head of a catalogue family, not merely some row of it.
        EXPECT_GE(RegisterTable::FamilyOfHead(levels[i].reg), 0);
        EXPECT_EQ(levels[i].relative, rows[i].relative);
        EXPECT_EQ(levels[i].base, rows[i].base);
        EXPECT_EQ(levels[i].warn, rows[i].warn);
        EXPECT_EQ(levels[i].err, rows[i].err);
    }
}

TEST(Levels, StateRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double nominal;
        int scheme;
        int head;
        double value;
        int state;
    };
    // Limits are inclusive and work in both directions. A relative row compares percent of base:
    // 231 against 220 is 11 / 220 = 5 %, a warning. Other rows compare the plain difference: 49.5
    // against 50 is 0.5, past the error limit 0.4. NaN and registers without a row give 0.
    const Case cases[] = {
        {"230 V of 220", 220, 0, 959, 230.0, 0},
        {"231 V is exactly 5 %", 220, 0, 959, 231.0, 1},
        {"242 V is exactly 10 %", 220, 0, 959, 242.0, 2},
        {"209 V is 5 % below", 220, 0, 959, 209.0, 1},
        {"198 V is 10 % below", 220, 0, 959, 198.0, 2},
        {"line row with scheme 5", 380, 5, 962, 400.0, 1},
        {"phase row absent with scheme 5", 380, 5, 959, 1000.0, 0},
        {"50.25 Hz", 220, 0, 1453, 50.25, 1},
        {"49.5 Hz", 220, 0, 1453, 49.5, 2},
        {"49.875 Hz", 220, 0, 1453, 49.875, 0},
        {"frequency deviation -0.3", 220, 0, 1454, -0.3, 1},
        {"DU_1M -5 %", 220, 0, 1126, -5.0, 1},
        {"DU_1M 4.99 %", 220, 0, 1126, 4.99, 0},
        {"UTHD 12", 220, 0, 968, 12.0, 2},
        {"U2 unbalance 3", 220, 0, 972, 3.0, 1},
        {"NaN value", 220, 0, 959, nan, 0},
        {"NaN absolute", 220, 0, 1126, nan, 0},
        {"nominal 0, voltage 1", 0, 0, 959, 1.0, 2},
        {"nominal 0, voltage 0", 0, 0, 959, 0.0, 0},
        {"family not in the table", 220, 0, 1, 1000.0, 0},
        {"row outside the catalogue", 220, 0, -7, 1000.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelTable t;
        t.SetDefaultLevels(&t.m_levels, c.nominal, c.scheme);
        EXPECT_EQ(t.m_lineVoltageLevels, (c.scheme >= 4 && c.scheme <= 6) ? 1 : 0);
        EXPECT_EQ(t.GetLevelState(c.head, c.value), c.state);
    }
}

TEST(Levels, WarningAboveErrorAndFirstMatchingRow) {
    // The first row has its error limit 4 below its warning limit 8. The second would turn 3.0
    // into an error, so the 0 expected for it proves that the search stops at the first match.
    std::vector<LevelRec> levels = {{1126, 0, 0, 8, 4}, {1126, 0, 0, 1, 2}};
    EXPECT_EQ(LevelStateOf(levels, 1126, 5.0), 2);  // between the two: error first
    EXPECT_EQ(LevelStateOf(levels, 1126, 3.0), 0);  // only the first row counts
    EXPECT_EQ(LevelStateOf(levels, 1126, 9.0), 2);
    EXPECT_EQ(LevelStateOf({}, 1126, 9.0), 0);  // empty table

    // Filling a dialog's copy still sets the holder's flag.
    LevelTable t;
    // A new table already holds the defaults for 220 V with the phase row.
    EXPECT_EQ(t.m_lineVoltageLevels, 0);
    ASSERT_EQ(t.m_levels.size(), 7u);
    EXPECT_EQ(t.m_levels[0].base, 220.0);
    std::vector<LevelRec> copy;
    t.SetDefaultLevels(&copy, 400.0, 6);
    EXPECT_EQ(t.m_lineVoltageLevels, 1);
    EXPECT_EQ(copy[0].reg, 962);
    // The holder's own rows stay as they were, so its flag now describes the copy, not m_levels.
    EXPECT_EQ(t.m_levels[0].reg, 959);
}
