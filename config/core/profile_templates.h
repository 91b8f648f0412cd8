// The two ready-made profiles: the simple mode's starting point and the report-mode profile,
// built from the device link's cache without device access; the choices of their editors.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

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

// Record counts the simple mode's size choices offer: 0 and 2^7 .. 2^20.
const std::vector<uint32_t>& LogRecordCounts();

struct RecordPeriod {
    const wchar_t* text;
    uint32_t seconds;
    uint16_t reg;  // data-ready register detector 0 watches
};
const std::vector<RecordPeriod>& RecordPeriods();

// " Хватит на <b>%D д. %H ч. %M м. %S с.</b>" for that many seconds.
wxString DurationMarkup(uint32_t seconds);

// Report days implied by log 3 (8640 records a day for days + 1 days), limited to 1..31.
int ReportDaysOf(const DeviceProfile& profile);
