// The warning/error level table of the main page: its default rows and the rule that
// turns a value into a level state.
#pragma once

#include <cstdint>
#include <vector>

// One level row.
struct LevelRec {
    int32_t reg;       // family-head row of the catalogue
    int32_t relative;  // 1: deviation in percent of base; otherwise absolute
    double base;       // reference value of the deviation
    double warn;       // warning limit of the deviation
    double err;        // error limit of the deviation
};

constexpr int kLevelRowCount = 7;

// Family-head rows the default table watches.
constexpr int32_t kLevelRowURms3s = 959;      // URMS_3S
constexpr int32_t kLevelRowLineURms3s = 962;  // IURMS_3S
constexpr int32_t kLevelRowDu1m = 1126;       // DU_1M
constexpr int32_t kLevelRowUThd3s = 968;      // UTHD_3S
constexpr int32_t kLevelRowFreq10s = 1453;    // FREQ_10S
constexpr int32_t kLevelRowDFreq10s = 1454;   // DFREQ_10S
constexpr int32_t kLevelRowU0Unb3s = 971;     // U0UNBALANCE_3S
constexpr int32_t kLevelRowU2Unb3s = 972;     // U2UNBALANCE_3S

// 1 when the wiring scheme makes row 0 watch the line voltages (schemes 4, 5, 6), else 0.
int32_t LineVoltageLevelsFor(int wiringScheme);

// Clears *levels and appends the seven default rows; row 0 has base = nominal voltage and
// watches IURMS_3S or URMS_3S as the wiring scheme says. Returns the line-voltage flag.
int32_t FillDefaultLevels(std::vector<LevelRec>* levels, double nominalVoltage, int wiringScheme);

// 0 normal, 1 warning, 2 error for value against the first row watching familyHead.
// A family the table does not hold, and a deviation that is not a number, give 0.
int LevelStateOf(const std::vector<LevelRec>& levels, int familyHead, double value);

// The table as the device link holds it.
class LevelTable {
  public:
    std::vector<LevelRec> m_levels;
    int32_t m_lineVoltageLevels = 0;

    LevelTable() { SetDefaultLevels(&m_levels, 220.0, 0); }

    // Fills *levels (this table's or another copy) and sets m_lineVoltageLevels here.
    void SetDefaultLevels(std::vector<LevelRec>* levels, double nominalVoltage, int wiringScheme) {
        m_lineVoltageLevels = FillDefaultLevels(levels, nominalVoltage, wiringScheme);
    }
    int GetLevelState(int familyHead, double value) const {
        return LevelStateOf(m_levels, familyHead, value);
    }
};
