// Profile modes of the configuration commands and the rule that makes the mode dialog's
// disable mask. No controls.
#pragma once

// Profile modes: the mode dialog's result and, as bits, its disable mask.
enum ProfileMode : int {
    kModeSimple = 1,
    kModeFull = 2,
    kModeReport = 4,
};

// Modes a new configuration offers disabled: the modified report needs firmware 2.2.17.
int NewConfigDisableMask(bool fwReportOk);
// Modes a change of the device's profile offers disabled: full mode always stays; simple
// mode only for a profile of that shape, the modified report only for a report-shaped one
// that is not also simple, with firmware 2.2.17 or newer.
int ChangeConfigDisableMask(bool simpleProfile, bool reportProfile, bool fwReportOk);
