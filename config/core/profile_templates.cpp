// Profile templates of the simple and the report mode.
#include "config/core/profile_templates.h"

#include <algorithm>
#include <vector>

#include "device/device_link.h"
#include "device/device_profile.h"

namespace {

// Registers the detectors test.
constexpr uint16_t kDataReady10s = 16121;
constexpr uint16_t kDataReady10m = 16124;
constexpr uint16_t kDataReadyEvt = 16125;
constexpr uint16_t kNtpTime = 19040;

// Comparison codes.
constexpr uint16_t kLess = 1, kLessEq = 2, kEqual = 3, kGreater = 5, kNotEqual = 6;

// The log sizes below are worked out with this page size; the page size in the profile is not
// consulted.
constexpr uint32_t kReportPage = 4096;
// One record every 10 minutes gives 6 x 24 = 144 a day; one every 10 seconds gives 8640.
constexpr uint32_t kPerDay10m = 144;
constexpr uint32_t kPerDay10s = 8640;
// With record size 6 a record takes 32 bytes, so this count fills exactly 30 pages of 4096.
constexpr uint32_t kEventRecords = 3840;

void SetCondition(DetCondition* c, uint16_t fun, uint16_t reg, uint32_t val) {
    c->cop = 0;
    c->fun = fun;
    c->reg = reg;
    c->val = val;
}

// The list length is not checked against the map, so it must not exceed it. Clearing first leaves
// zeros behind a shorter list, and a zero is where ReadRegList stops.
void SetLog(LogSetup* log, uint32_t recN, uint16_t recS, const std::vector<uint16_t>& list) {
    log->rec_n = recN;
    log->rec_s = recS;
    std::fill(std::begin(log->reg), std::end(log->reg), 0);
    std::copy(list.begin(), list.end(), log->reg);
}

uint32_t RecordBytes(uint16_t recS) { return (uint32_t(recS) + 10) * 2; }

}  // namespace

// Example: 512-byte records, 144 a day, 30 days: 31 x 144 x 512 bytes are exactly 558 pages, one
// is added, and 559 pages hold 4472 records. With a remainder 2 pages are added, one for the
// started page and one to spare. recordBytes must not be 0.
uint32_t ReportLogRecords(uint32_t recordBytes, uint32_t recordsPerDay, int days) {
    const uint64_t bytes = uint64_t(std::max(days + 1, 0)) * recordsPerDay * recordBytes;
    const uint64_t pages = bytes / kReportPage + (bytes % kReportPage ? 2 : 1);
    return uint32_t(pages * kReportPage / recordBytes);
}

uint32_t ReportEndTime(const DeviceLink& link, const wxDateTime& start, int days, bool noStop) {
    if (noStop) return link.DateTimeToDeviceTime(wxDateTime(1, wxDateTime::Jan, 2030, 0, 0, 0));
    // A calendar span keeps the clock time across a daylight saving change, which adding days x
    // 86400 seconds would not.
    const wxDateTime end = start + wxDateSpan::Days(days);
    return link.DateTimeToDeviceTime(end) + 86460u;
}

// The logs get their record size and registers but 0 records, so their counts still have to be
// chosen before they take up memory.
void MakeSimpleProfile(DeviceLink& link, DeviceProfile* out) {
    DeviceProfile p;
    link.InitProfile(&p);
    SetLog(&p.logs[0], 0, 246, {});
    SetLog(&p.logs[1], 0, 246, {});
    SetLog(&p.logs[7], 0, 6, EventLogList());

    DetectorSetup& d0 = p.detectors[0];
    // Start above 1 and stop below 2 are exact opposites for whole numbers, so no register value
    // meets both or neither.
    SetCondition(&d0.on[0], kGreater, kDataReady10m, 1);
    // The action numbers are one above the indexes of the logs they go with: 1 and 2 for logs 0
    // and 1, 8 for log 7.
    d0.on_act[0] = 1;
    d0.on_act[1] = 2;
    SetCondition(&d0.off[0], kLess, kDataReady10m, 2);

    DetectorSetup& d1 = p.detectors[1];
    SetCondition(&d1.on[0], kNotEqual, kDataReadyEvt, 0);
    d1.on_act[0] = 8;
    SetCondition(&d1.off[0], kEqual, kDataReadyEvt, 0);
    *out = p;
}

void MakeReportProfile(DeviceLink& link, bool fwReportOk, DeviceProfile* out,
                       const wxDateTime& start, int days, bool noStop, const DeviceProfile& base) {
    // base may be *out itself: take its log 4 list before anything is overwritten.
    const std::vector<uint16_t> log4(base.logs[4].reg, base.logs[4].reg + 118);
    DeviceProfile p;
    link.InitProfile(&p);
    const uint32_t end = ReportEndTime(link, start, days, noStop);

    SetLog(&p.logs[0], ReportLogRecords(RecordBytes(246), kPerDay10m, days), 246, ReportListA());
    SetLog(&p.logs[1], ReportLogRecords(RecordBytes(246), kPerDay10m, days), 246, ReportListB());
    SetLog(&p.logs[2], ReportLogRecords(RecordBytes(22), kPerDay10m, days), 22, ReportListC());
    // ReportDaysOf reads the days back from this count, so its 8640 records a day must stay the
    // same there. For 30 days the log gets 268032 records; divided by 8640 that is 31, less 1
    // gives 30.
    SetLog(&p.logs[3], ReportLogRecords(RecordBytes(6), kPerDay10s, days), 6, ReportLog3List());
    if (fwReportOk)
        SetLog(&p.logs[4], ReportLogRecords(RecordBytes(118), kPerDay10m, days), 118, log4);
    // The event log has a fixed size, as events do not come at a set rate per day.
    SetLog(&p.logs[7], kEventRecords, 6, EventLogList());

    DetectorSetup& d0 = p.detectors[0];
    SetCondition(&d0.on[0], kGreater, kDataReady10m, 1);
    // Each of the three detectors carries this second start condition, which holds while the
    // device time has not passed the end of the report.
    SetCondition(&d0.on[1], kLessEq, kNtpTime, end);
    d0.on_act[0] = 1;
    d0.on_act[1] = 2;
    d0.on_act[2] = 3;
    // Action 5 goes with log 4, so it is set under the same flag that fills that log.
    if (fwReportOk) d0.on_act[3] = 5;
    SetCondition(&d0.off[0], kLess, kDataReady10m, 2);

    DetectorSetup& d1 = p.detectors[1];
    SetCondition(&d1.on[0], kGreater, kDataReady10s, 1);
    SetCondition(&d1.on[1], kLessEq, kNtpTime, end);
    d1.on_act[0] = 4;
    SetCondition(&d1.off[0], kLess, kDataReady10s, 2);

    DetectorSetup& d2 = p.detectors[2];
    SetCondition(&d2.on[0], kNotEqual, kDataReadyEvt, 0);
    SetCondition(&d2.on[1], kLessEq, kNtpTime, end);
    d2.on_act[0] = 8;
    SetCondition(&d2.off[0], kEqual, kDataReadyEvt, 0);
    *out = p;
}

const std::vector<uint32_t>& LogRecordCounts() {
    // Built on the first call and kept, so the returned reference stays valid: 15 entries, 0 and
    // then 128 doubled up to 1048576.
    static const std::vector<uint32_t> v = [] {
        std::vector<uint32_t> c{0};
        for (uint32_t n = 128; n <= 1048576u; n *= 2) c.push_back(n);
        return c;
    }();
    return v;
}

const std::vector<RecordPeriod>& RecordPeriods() {
    static const std::vector<RecordPeriod> v = {
        {L"каждые 10 минут", 600, 16124}, {L"каждую минуту", 60, 16123},
        {L"каждые 20 секунд", 20, 16122}, {L"каждые 10 секунд", 10, 16121},
        {L"каждые 3 секунды", 3, 16120},
    };
    return v;
}

wxString DurationMarkup(uint32_t seconds) {
    // Hours, minutes and seconds are what remains after the larger units: 90061 seconds read as 1
    // day, 1 hour, 1 minute and 1 second.
    return wxTimeSpan(0, 0, wxLongLong(seconds))
        .Format(wxS(" Хватит на <b>%D д. %H ч. %M м. %S с.</b>"));
}

int ReportDaysOf(const DeviceProfile& profile) {
    const int days = int(profile.logs[3].rec_n / 8640) - 1;
    // An empty log 3 gives -1 before the limit and so reads as 1 day.
    return std::clamp(days, 1, 31);
}
