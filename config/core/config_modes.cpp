// The disable masks of the mode dialog.
#include "config/core/config_modes.h"

int NewConfigDisableMask(bool fwReportOk) { return fwReportOk ? 0 : kModeReport; }

int ChangeConfigDisableMask(bool simpleProfile, bool reportProfile, bool fwReportOk) {
    if (simpleProfile) return kModeReport;
    if (fwReportOk && reportProfile) return kModeSimple;
    return kModeSimple | kModeReport;
}
