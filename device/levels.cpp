// Default warning/error levels and the level-state rule.
#include "device/levels.h"

#include <cmath>

int32_t LineVoltageLevelsFor(int wiringScheme) {
    return (wiringScheme == 4 || wiringScheme == 5 || wiringScheme == 6) ? 1 : 0;
}

int32_t FillDefaultLevels(std::vector<LevelRec>* levels, double nominalVoltage, int wiringScheme) {
    const int32_t line = LineVoltageLevelsFor(wiringScheme);
    levels->clear();
    // This is the one row with relative set to 1: with a base of 220, a value of 231 deviates by 5
    // percent and warns, and 242 deviates by 10 percent and is an error.
    levels->push_back({line ? kLevelRowLineURms3s : kLevelRowURms3s, 1, nominalVoltage, 5, 10});
    levels->push_back({kLevelRowDu1m, 0, 0, 5, 10});
    levels->push_back({kLevelRowUThd3s, 0, 0, 8, 12});
    levels->push_back({kLevelRowFreq10s, 0, 50.0, 0.2, 0.4});
    levels->push_back({kLevelRowDFreq10s, 0, 0, 0.2, 0.4});
    levels->push_back({kLevelRowU0Unb3s, 0, 0, 2, 4});
    levels->push_back({kLevelRowU2Unb3s, 0, 0, 2, 4});
    return line;
}

int LevelStateOf(const std::vector<LevelRec>& levels, int familyHead, double value) {
    for (const LevelRec& row : levels) {
        // The first row of the family decides, so a later duplicate has no effect.
        if (row.reg != familyHead) continue;
        double d = std::fabs(value - row.base);
        // A base of 0 gives infinity here, or NaN when value is 0 too.
        if (row.relative == 1) d = d * 100.0 / row.base;
        // Comparisons with NaN are false, so a NaN deviation falls through to normal.
        if (d >= row.err) return 2;
        // Tested after the error limit, because a deviation past both limits must give 2.
        if (d >= row.warn) return 1;
        return 0;
    }
    return 0;
}
