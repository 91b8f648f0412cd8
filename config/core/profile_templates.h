// The two ready-made profiles: the simple mode's starting point and the report-mode profile,
// built from the device link's cache without device access.
#pragma once

#include <cstdint>

#include <wx/datetime.h>

class DeviceLink;
struct DeviceProfile;

// Records of a log sized for days + 1 days of recordsPerDay records of recordBytes bytes,
// with one 4096-byte page to spare.
uint32_t ReportLogRecords(uint32_t recordBytes, uint32_t recordsPerDay, int days);

// End of the report in device seconds: start + days calendar days + 86460 s, or
// 2030-01-01 00:00:00 local time with noStop.
uint32_t ReportEndTime(const DeviceLink& link, const wxDateTime& start, int days, bool noStop);

void MakeSimpleProfile(DeviceLink& link, DeviceProfile* out);
// Of base only the map of log 4 is used (when fwReportOk).
void MakeReportProfile(DeviceLink& link, bool fwReportOk, DeviceProfile* out,
                       const wxDateTime& start, int days, bool noStop, const DeviceProfile& base);
