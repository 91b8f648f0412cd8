// Field-by-field comparison of two profiles (header, logs, detectors without their read-only
// state word), naming the first difference.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "device/device_profile.h"

namespace qeltest {

// Compares one detector condition by its four fields, all of which must match. On a mismatch the
// message carries both sides in full but not where the condition sits; SameProfile appends that,
// since only it knows the detector and slot.
inline ::testing::AssertionResult SameCondition(const DetCondition& a, const DetCondition& b) {
    if (a.cop == b.cop && a.fun == b.fun && a.reg == b.reg && a.val == b.val)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "cop/fun/reg/val " << a.cop << "/" << a.fun << "/" << a.reg << "/" << a.val << " vs "
           << b.cop << "/" << b.fun << "/" << b.reg << "/" << b.val;
}

// detectorCount: how many detectors to compare; withHeader: also mode, pages and page size.
inline ::testing::AssertionResult SameProfile(const DeviceProfile& a, const DeviceProfile& b,
                                              int detectorCount = kMaxDetectors,
                                              bool withHeader = true) {
    // With withHeader false, profiles that differ in mode, pages or page size can still compare
    // equal.
    if (withHeader && (a.mode != b.mode || a.pages != b.pages || a.pageSize != b.pageSize))
        return ::testing::AssertionFailure()
               << "header " << a.mode << "/" << a.pages << "/" << a.pageSize << " vs " << b.mode
               << "/" << b.pages << "/" << b.pageSize;
    for (int n = 0; n < kLogCount; ++n) {
        const LogSetup &x = a.logs[n], &y = b.logs[n];
        // Stands ahead of the waveform skip below, so rec_n and rec_s are compared for that log
        // too.
        if (x.rec_n != y.rec_n || x.rec_s != y.rec_s)
            return ::testing::AssertionFailure() << "log " << n << " rec_n/rec_s " << x.rec_n << "/"
                                                 << x.rec_s << " vs " << y.rec_n << "/" << y.rec_s;
        if (n == kWaveLog) continue;  // the device keeps no map for the waveform log
        // The whole map is compared, not just a used part, so a leftover entry at the end counts
        // as a difference.
        for (int i = 0; i < kMaxMapRegs; ++i)
            if (x.reg[i] != y.reg[i])
                return ::testing::AssertionFailure() << "log " << n << " map entry " << i << ": "
                                                     << x.reg[i] << " vs " << y.reg[i];
    }
    // Detectors from detectorCount on go unchecked, and 0 skips them all. The count must not
    // exceed the size of the detectors array, as nothing here limits it.
    for (int d = 0; d < detectorCount; ++d) {
        const DetectorSetup &x = a.detectors[d], &y = b.detectors[d];
        // Slots are compared by position: the same conditions in another order are a difference.
        for (int k = 0; k < 4; ++k) {
            // The failed result is itself extended and returned, so the field values come first
            // and the place after them, such as "(detector 2 on 1)" for d = 2, k = 1, both counted
            // from 0.
            if (auto r = SameCondition(x.on[k], y.on[k]); !r)
                return r << " (detector " << d << " on " << k << ")";
            if (auto r = SameCondition(x.off[k], y.off[k]); !r)
                return r << " (detector " << d << " off " << k << ")";
            // One message serves the on and the off action of slot k.
            if (x.on_act[k] != y.on_act[k] || x.off_act[k] != y.off_act[k])
                return ::testing::AssertionFailure() << "detector " << d << " action " << k;
        }
        if (x.on_delay != y.on_delay || x.off_delay != y.off_delay)
            return ::testing::AssertionFailure() << "detector " << d << " delays";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace qeltest
