// Profile templates without a device: record counts, lists and map positions, the end time,
// what survives of the target and of the base, and the layout checks they must pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "config/core/profile_templates.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "support/profile_compare.h"
#include "support/test_support.h"

namespace {

// Holds a link whose settings and published data are filled by hand, since the templates take the
// memory, the time zone and the serial number from it. A test may change m_link.m_settings between
// calls, and the next template built uses the new values. The PC's zone is fixed to Moscow, so the
// expected times don't depend on the machine.
class Templates : public testing::Test {
  protected:
    void SetUp() override {
        m_link.m_settings.sd_mode = 0;
        m_link.m_settings.time_zone = 180;
        m_link.m_settings.leep_seconds = 0;
        m_link.m_settings.ram_limit = 4096;
        // The low byte comes first: 0x30 is '0' and 0x31 is '1'. The simple template is later
        // expected to carry this word in its info.
        m_link.m_published.blocks[1].data[kSerialWord] = 0x3130;  // "01"
    }

    // The base comes fresh from InitProfile, so log 4 of the result has its size and count but a
    // list of zeros. Tests that need a real list there call MakeReportProfile with a base of their
    // own.
    DeviceProfile Report(int days, bool fw = true, bool noStop = false) {
        DeviceProfile out, base;
        m_link.InitProfile(&base);
        MakeReportProfile(m_link, fw, &out, Start(), days, noStop, base);
        return out;
    }
    static wxDateTime Start() { return wxDateTime(1, wxDateTime::Mar, 2026, 10, 0, 0); }
    // A profile whose every field differs from the templates' values.
    static DeviceProfile Scrambled() {
        // Used as a target, it shows whether a template sets every field: a value left over from
        // here would differ from the same template built on a new profile.
        DeviceProfile p;
        p.mode = 7;
        p.pages = 9;
        p.pageSize = 3;
        for (LogSetup& l : p.logs) {
            l.rec_n = 77;
            l.rec_s = 54;
            for (uint16_t& r : l.reg) r = 4242;
        }
        for (DetectorSetup& d : p.detectors) {
            for (int k = 0; k < 4; ++k) {
                d.on[k] = {1, 4, 999, 5};
                d.off[k] = {1, 4, 998, 6};
                d.on_act[k] = d.off_act[k] = 13;
            }
            d.on_delay = d.off_delay = 100;
        }
        return p;
    }

    qeltest::ScopedTz m_tz{"Europe/Moscow"};
    DeviceLink m_link;
};

TEST_F(Templates, ReportRecordCountsForOneAndSevenDays) {
    struct Case {
        int days;
        uint32_t log0, log2, log3, log4;
    } cases[] = {{1, 296, 384, 17408, 304}, {7, 1160, 1216, 69248, 1168}};
    // The counts agree with days + 1 days of records, rounded up to whole pages, plus one page.
    // For one day in log 0: 2 * 144 = 288 records of 512 bytes are 36 pages, and one more gives 37
    // * 8 = 296. In log 3, 2 * 8640 = 17280 records of 32 bytes are 135 pages, and 136 * 128 =
    // 17408. Log 7 stays at 3840 for both day counts.
    for (const Case& c : cases) {
        const DeviceProfile p = Report(c.days);
        SCOPED_TRACE(c.days);
        EXPECT_EQ(p.logs[0].rec_n, c.log0);
        EXPECT_EQ(p.logs[1].rec_n, c.log0);
        EXPECT_EQ(p.logs[2].rec_n, c.log2);
        EXPECT_EQ(p.logs[3].rec_n, c.log3);
        EXPECT_EQ(p.logs[4].rec_n, c.log4);
        EXPECT_EQ(p.logs[7].rec_n, 3840u);
        EXPECT_EQ(p.logs[0].rec_s, 246);
        EXPECT_EQ(p.logs[2].rec_s, 22);
        EXPECT_EQ(p.logs[3].rec_s, 6);
        EXPECT_EQ(p.logs[4].rec_s, 118);
        EXPECT_EQ(p.logs[7].rec_s, 6);
        uint32_t kb = 0, ram = 0;
        // The internal memory has 372 pages. The six logs checked above take 37 + 37 + 6 + 136 +
        // 19 + 30 = 265 pages for one day, and 145 + 145 + 19 + 541 + 73 + 30 = 953 for seven.
        EXPECT_EQ(CheckProfileMemory(&p, &kb, &ram), c.days == 1 ? kProfileFits : kProfileTooLarge);
    }
}

TEST_F(Templates, ReportPassesTheReportCheckForEveryDayCount) {
    for (int days = 1; days <= 31; ++days) {
        SCOPED_TRACE(days);
        const DeviceProfile p = Report(days);
        EXPECT_TRUE(IsReportModeLayout(p, 16));
        EXPECT_TRUE(IsReportModeLayout(p, 8));
        // Every sized log is a whole number of 4096-byte pages with one to spare.
        for (int n : {0, 1, 2, 3, 4}) {
            // A stored record is ten registers longer than rec_s, at two bytes each: 246 gives 512
            // bytes and 6 gives 32.
            const uint64_t bytes = uint64_t(p.logs[n].rec_n) * (p.logs[n].rec_s + 10) * 2;
            EXPECT_EQ(bytes % 4096, 0u) << "log " << n;
        }
    }
    // Without the firmware flag log 4 stays empty and detector 0 has three actions.
    const DeviceProfile old = Report(3, false);
    // Here the size is 0 as well as the count, unlike an empty base list, which leaves log 4 its
    // 118 entries. The layout without log 4 then fails the report check at the end of this test.
    EXPECT_EQ(old.logs[4].rec_n, 0u);
    EXPECT_EQ(old.logs[4].rec_s, 0);
    for (uint16_t r : old.logs[4].reg) ASSERT_EQ(r, 0);
    EXPECT_EQ(old.detectors[0].on_act[0], 1);
    EXPECT_EQ(old.detectors[0].on_act[1], 2);
    EXPECT_EQ(old.detectors[0].on_act[2], 3);
    EXPECT_EQ(old.detectors[0].on_act[3], 0);
    EXPECT_FALSE(IsReportModeLayout(old, 16));
}

TEST_F(Templates, EndTimeForAStartAndWithoutStop) {
    // 2026-03-02 10:00 Moscow is 07:00 UTC; the device's zone of 180 minutes cancels the PC's.
    std::tm end{};
    // The fields are in UTC because timegm reads them so; months count from 0, so 2 is March.
    end.tm_year = 2026 - 1900;
    end.tm_mon = 2;
    end.tm_mday = 2;
    end.tm_hour = 7;
    // 2208988800 seconds lie between 1900, where the device's count starts, and 1970. The other
    // 86460 are one day and one minute past the start plus the requested day, so the end falls on
    // 3 March at 10:01 Moscow time.
    const uint32_t expected = uint32_t(timegm(&end)) + 2208988800u + 86460u;
    const DeviceProfile p = Report(1);
    // The first three detectors all carry the end time in their second "on" condition, so a change
    // of the end has to reach each of them.
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(p.detectors[d].on[1].reg, 19040);
        EXPECT_EQ(p.detectors[d].on[1].fun, 2);
        EXPECT_EQ(p.detectors[d].on[1].val, expected) << d;
    }
    // Without stop: 2030-01-01 00:00 local, whatever the start and the days.
    std::tm y2030{};
    // 21:00 UTC on 31 December 2029 is midnight in Moscow, three hours ahead. No extra day or
    // minute is added to this fixed end.
    y2030.tm_year = 2029 - 1900;
    y2030.tm_mon = 11;
    y2030.tm_mday = 31;
    y2030.tm_hour = 21;
    const uint32_t noStop = uint32_t(timegm(&y2030)) + 2208988800u;
    for (int days : {1, 7}) {
        const DeviceProfile q = Report(days, true, true);
        EXPECT_EQ(q.detectors[0].on[1].val, noStop);
        EXPECT_EQ(q.detectors[2].on[1].val, noStop);
        // The day count still sets the log sizes when it no longer sets the end.
        EXPECT_EQ(q.logs[0].rec_n, days == 1 ? 296u : 1160u);
    }
    // A device zone other than the PC's shifts the device seconds.
    m_link.m_settings.time_zone = 0;
    // The zone drops from 180 minutes to 0, so the same moment is 180 * 60 = 10800 seconds later
    // in the device's count.
    EXPECT_EQ(Report(1).detectors[1].on[1].val, expected + 10800u);
}

TEST_F(Templates, LogFourComesFromTheBaseAndNothingElseOfTheTargetSurvives) {
    DeviceProfile base = Scrambled();
    // Every third entry is 0 (0, 11001, 11002, 0, 11004 and so on), so a copy that closed the gaps
    // would fail. Entries from 118 on keep 4242 from Scrambled and must not be copied: the result
    // has zeros there.
    for (int i = 0; i < 118; ++i) base.logs[4].reg[i] = uint16_t(i % 3 == 0 ? 0 : 11000 + i);
    DeviceProfile fresh;
    MakeReportProfile(m_link, true, &fresh, Start(), 2, false, base);
    for (int i = 0; i < 118; ++i) ASSERT_EQ(fresh.logs[4].reg[i], base.logs[4].reg[i]) << i;
    for (int i = 118; i < kMaxMapRegs; ++i) ASSERT_EQ(fresh.logs[4].reg[i], 0) << i;

    DeviceProfile target = Scrambled();
    MakeReportProfile(m_link, true, &target, Start(), 2, false, base);
    // The two targets differed in their logs, detectors and memory fields before the call, so
    // equality means that nothing of the old target shows through.
    EXPECT_TRUE(qeltest::SameProfile(target, fresh));
    EXPECT_EQ(target.logs[5].rec_n, 0u);
    EXPECT_EQ(target.detectors[9].on_delay, 0);
    EXPECT_EQ(target.logs[8].rec_s, kWaveRecordRegs);

    // The target as its own base keeps its list (the modified-report editor does this).
    DeviceProfile self = fresh;
    // Target and base are the same object, so the list of log 4 has to outlast the clearing of the
    // target. Saving it only after the reset would give 118 zeros.
    MakeReportProfile(m_link, true, &self, Start(), 5, false, self);
    for (int i = 0; i < 118; ++i) ASSERT_EQ(self.logs[4].reg[i], base.logs[4].reg[i]) << i;

    // A base fresh from InitProfile gives 118 zero entries.
    const DeviceProfile plain = Report(2);
    for (uint16_t r : plain.logs[4].reg) ASSERT_EQ(r, 0);

    DeviceProfile simple = Scrambled();
    MakeSimpleProfile(m_link, &simple);
    DeviceProfile simpleFresh;
    MakeSimpleProfile(m_link, &simpleFresh);
    EXPECT_TRUE(qeltest::SameProfile(simple, simpleFresh));
    // The serial word comes from the link's published block, not from the target.
    EXPECT_EQ(simple.info.data[kSerialWord], 0x3130);
}

TEST_F(Templates, SimpleProfilePassesTheSimpleCheck) {
    DeviceProfile p;
    MakeSimpleProfile(m_link, &p);
    EXPECT_TRUE(IsSimpleModeLayout(p, 8));
    EXPECT_TRUE(IsSimpleModeLayout(p, 16));
    // Logs 0 and 1 have their record size set although log 0 has no records and its list starts
    // with 0. A size alone therefore doesn't mean that a log is in use.
    EXPECT_EQ(p.logs[0].rec_n, 0u);
    EXPECT_EQ(p.logs[0].rec_s, 246);
    EXPECT_EQ(p.logs[1].rec_s, 246);
    EXPECT_EQ(p.logs[0].reg[0], 0);
    EXPECT_EQ(p.logs[7].reg[0], 16240);
    EXPECT_EQ(p.logs[7].reg[5], 16245);
    EXPECT_EQ(p.detectors[0].on[0].reg, 16124);
    EXPECT_EQ(p.detectors[1].on_act[0], 8);
    EXPECT_EQ(p.mode, 0u);
    EXPECT_EQ(p.pages, 372u);
    EXPECT_EQ(p.pageSize, 4096u);

    // On the card: the card's pages of 512 bytes.
    m_link.m_settings.sd_mode = 1;
    // The size is given in pages of 512 bytes and goes into the profile unchanged. p still holds
    // the internal-memory template, so mode, pages and page size must all be replaced.
    m_link.m_settings.sd_size = 7744512;
    MakeSimpleProfile(m_link, &p);
    EXPECT_EQ(p.mode, 1u);
    EXPECT_EQ(p.pages, 7744512u);
    EXPECT_EQ(p.pageSize, 512u);
    EXPECT_TRUE(IsSimpleModeLayout(p, 16));
}

TEST_F(Templates, MapPositions) {
    const DeviceProfile p = Report(1);
    struct Entry {
        int log, pos;
        uint16_t reg;
    } entries[] = {
        {0, 0, 12000},   {0, 1, 12001},   {0, 79, 12079},  {0, 80, 12450},  {0, 160, 12900},
        {0, 240, 16004}, {0, 242, 16006}, {0, 243, 11024}, {0, 245, 16155}, {1, 0, 12150},
        {1, 80, 12600},  {1, 160, 13050}, {1, 240, 11018}, {1, 245, 11023}, {2, 0, 11028},
        {2, 12, 11026},  {2, 14, 16013},  {2, 15, 16014},  {2, 16, 0},      {2, 21, 0},
        {3, 0, 16002},   {3, 1, 16003},   {3, 2, 16152},   {3, 3, 0},       {7, 0, 16240},
        {7, 5, 16245},   {7, 6, 0},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(p.logs[e.log].reg[e.pos], e.reg) << "log " << e.log << " entry " << e.pos;
    // 246 is the record size of logs 0 and 1, which these lists fill completely. The 16 entries of
    // the third match log 2, where entries 16 to 21 of its 22 stay 0.
    EXPECT_EQ(ReportListA().size(), 246u);
    EXPECT_EQ(ReportListB().size(), 246u);
    EXPECT_EQ(ReportListC().size(), 16u);
}

}  // namespace
