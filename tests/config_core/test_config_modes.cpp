// The disable mask of the mode dialog, for a new configuration and for a change of the
// device's profile.
#include <gtest/gtest.h>

#include "config/core/config_modes.h"

namespace {

TEST(ConfigModes, DisableMaskRule) {
    EXPECT_EQ(NewConfigDisableMask(true), 0);
    EXPECT_EQ(NewConfigDisableMask(false), kModeReport);

    struct Case {
        bool simple, report, fwReportOk;
        int mask;
    };
    const Case cases[] = {
        // A simple profile is never offered as a report, whatever else holds.
        {true, false, true, 4},
        {true, true, true, 4},
        {true, true, false, 4},
        // A report-shaped profile, but the modified report needs firmware 2.2.17.
        {false, true, true, 1},
        {false, true, false, 5},
        // Neither shape: full mode only.
        {false, false, true, 5},
        {false, false, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeConfigDisableMask(c.simple, c.report, c.fwReportOk), c.mask)
            << c.simple << c.report << c.fwReportOk;
    // Full mode is never disabled.
    for (const Case& c : cases)
        EXPECT_EQ(ChangeConfigDisableMask(c.simple, c.report, c.fwReportOk) & kModeFull, 0);
}

}  // namespace
