// DeviceLink without a device: construction defaults, "not connected" results, block usage
// and the two device-time conversions under several PC time zones.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "device/device_link.h"
#include "device/modbus_client.h"
#include "device/register_table.h"
#include "support/test_support.h"

namespace {

using qeltest::ScopedTz;

int64_t Ticks(const wxDateTime& d) { return (d.GetValue() / 1000).GetValue(); }
wxDateTime FromTicks(int64_t t) { return wxDateTime(wxLongLong(t * 1000)); }

}  // namespace

TEST(DeviceLinkOffline, ConstructionDefaults) {
    DeviceLink link;
    EXPECT_FALSE(link.m_connected);
    EXPECT_EQ(link.m_detectorCount, 16);
    EXPECT_FALSE(link.m_settings.valid);
    ASSERT_NE(link.m_modbus, nullptr);
    EXPECT_EQ(link.m_modbus->m_context, nullptr);
    EXPECT_EQ(link.m_udpSocket, nullptr);
    EXPECT_TRUE(link.m_dbFileName.empty());
    EXPECT_EQ(link.m_tableSelection, std::vector<int32_t>(kFamilyRowCount, 0));
    EXPECT_EQ(link.m_dbSelection, std::vector<int32_t>(kFamilyRowCount, 0));
    EXPECT_EQ(link.m_refreshDivider, 1);
    EXPECT_EQ(link.m_dbDivider, 3);
    EXPECT_FALSE(link.m_online);
    EXPECT_EQ(link.m_dbRecording, 0);
    EXPECT_FALSE(link.m_serviceMode);
    ASSERT_EQ(link.m_levels.size(), 7u);
    EXPECT_EQ(link.m_levels[0].reg, 959);
    EXPECT_EQ(link.m_levels[0].base, 220.0);
    EXPECT_EQ(link.m_lineVoltageLevels, 0);
    EXPECT_EQ(link.GetLevelState(959, 231.0), 1);

    link.SetDefaultLevels(&link.m_levels, 230.0, 5);
    EXPECT_EQ(link.m_lineVoltageLevels, 1);
    EXPECT_EQ(link.m_levels[0].reg, 962);

    link.m_tableSelection[3] = 1;
    link.m_dbDivider = 7;
    link.m_online = true;
    link.m_dbRecording = 1;
    link.ResetSelections();
    EXPECT_EQ(link.m_tableSelection[3], 0);
    EXPECT_EQ(link.m_dbDivider, 3);
    EXPECT_FALSE(link.m_online);
    EXPECT_EQ(link.m_dbRecording, 0);
}

TEST(DeviceLinkOffline, NotConnectedMakesNoCall) {
    DeviceLink link;
    SettingsBlock s{};
    EXPECT_EQ(link.ReadLiveBlock(2, true), 2);
    EXPECT_EQ(link.ReadLiveBlock(5, true), 2);
    EXPECT_EQ(link.SetClock(wxDateTime::Now()), 2);
    EXPECT_EQ(link.ReadSettings(&s, true), 2);
    EXPECT_EQ(link.WriteSettings(&s, 0, false), 2);
    EXPECT_TRUE(link.GetDeviceClock().IsValid());  // the PC's clock

    link.m_settings.valid = true;
    EXPECT_EQ(link.Disconnect(), 0);
    EXPECT_FALSE(link.m_settings.valid);
    EXPECT_FALSE(link.m_connected);
}

TEST(DeviceLinkOffline, BlockUsageCountsRowsOfCatalogueBlocks) {
    DeviceLink link;
    LayOutLiveSnapshot(&link.m_readBuffer);
    link.m_readBuffer.blocks[1].useCount = 1;
    link.m_readBuffer.blocks[2].useCount = 1;
    link.m_readBuffer.blocks[5].useCount = 1;
    link.m_readBuffer.blocks[33].useCount = 1;
    EXPECT_EQ(link.SetBlockUsage({1, 2, 3}, true), 0);  // URMS_L1 .. URMS_L3
    EXPECT_EQ(link.m_readBuffer.blocks[5].useCount, 3u);
    EXPECT_EQ(link.m_readBuffer.blocks[33].useCount, 0u);
    EXPECT_EQ(link.m_readBuffer.blocks[1].useCount, 1u);
    EXPECT_EQ(link.m_readBuffer.blocks[2].useCount, 1u);
    // Without reset the counts add up; rows outside the table are ignored.
    EXPECT_EQ(link.SetBlockUsage({1, -1, 100000}, false), 0);
    EXPECT_EQ(link.m_readBuffer.blocks[5].useCount, 4u);
}

// Wall clock W = 2024-05-01 12:00:00 of a device with the given zone and leap seconds,
// read on a PC in the given TZ, must show as W in the PC's local time.
struct TimeCase {
    const char* tz;       // POSIX TZ of the PC
    long pcOffset;        // UTC minus local standard time, seconds
    int16_t zoneMinutes;  // device time zone
    uint16_t leap;
};

TEST(DeviceTime, ConversionsUnderPcTimeZones) {
    const TimeCase cases[] = {
        {"<+03>-3", -10800, 180, 0}, {"UTC0", 0, 180, 0},     {"UTC0", 0, 0, 0},
        {"<-05>5", 18000, -300, 0},  {"<-05>5", 18000, 0, 0}, {"<+03>-3", -10800, 180, 37},
        {"UTC0", 0, -300, 18},
    };
    const int64_t wallAsUtc = 1714564800;  // timegm(2024-05-01 12:00:00)
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " zone " + std::to_string(c.zoneMinutes) + " leap " +
                     std::to_string(c.leap));
        ScopedTz tz(c.tz);
        DeviceLink link;
        link.m_settings.time_zone = static_cast<uint16_t>(c.zoneMinutes);
        link.m_settings.leep_seconds = c.leap;
        const uint32_t ntp =
            static_cast<uint32_t>(wallAsUtc - c.zoneMinutes * 60 - c.leap + 2208988800LL);
        const wxDateTime shown = link.DeviceTimeToDateTime(ntp);
        // Shown in the PC's zone the instant reads as the device's wall clock.
        EXPECT_EQ(Ticks(shown), wallAsUtc + c.pcOffset);
        EXPECT_EQ(link.DateTimeToDeviceTime(shown), ntp);
        for (int64_t t : {int64_t(0), int64_t(86400), int64_t(1000000000), int64_t(2147483646)}) {
            const uint32_t dev = link.DateTimeToDeviceTime(FromTicks(t));
            EXPECT_EQ(Ticks(link.DeviceTimeToDateTime(dev)), t);
        }
    }
}

TEST(DeviceTime, EpochAndRangeBounds) {
    ScopedTz tz("UTC0");
    DeviceLink link;
    EXPECT_EQ(Ticks(link.DeviceTimeToDateTime(2208988800u)), 0);
    link.m_settings.time_zone = 180;
    EXPECT_EQ(Ticks(link.DeviceTimeToDateTime(2208988800u)), 10800);

    // Outside 1970 .. 2038-01-19 03:14:06 UTC the conversion works on -1 second.
    link.m_settings.time_zone = 0;
    const uint32_t minusOne = 2208988800u - 1u;
    EXPECT_EQ(link.DateTimeToDeviceTime(FromTicks(-1)), minusOne);
    EXPECT_EQ(link.DateTimeToDeviceTime(FromTicks(-86400 * 365)), minusOne);
    EXPECT_EQ(link.DateTimeToDeviceTime(FromTicks(2147483647)), minusOne);
    EXPECT_EQ(link.DateTimeToDeviceTime(wxDateTime()), minusOne);
    EXPECT_EQ(link.DateTimeToDeviceTime(FromTicks(2147483646)), 2147483646u + 2208988800u);
    EXPECT_EQ(link.DateTimeToDeviceTime(FromTicks(0)), 2208988800u);
    // A west zone converts without the unsigned wrap of the zone word.
    link.m_settings.time_zone = static_cast<uint16_t>(-180);
    EXPECT_EQ(link.DateTimeToDeviceTime(FromTicks(0)), 2208988800u + 10800u);
}
