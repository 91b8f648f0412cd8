// Texts of the connect sequence and of the status line, as tables of words and texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/connect_texts.h"
#include "device/live_snapshot.h"
#include "support/test_support.h"

namespace {

// Block 1 with text put at firstReg, two characters per register, the first in the low byte.
void PutText(LiveBlock& b, int firstReg, int regs, const std::string& text) {
    // Writes the whole range, so a shorter text also clears what an earlier call left there.
    for (int i = 0; i < regs; ++i) {
        const size_t k = 2 * static_cast<size_t>(i);
        const uint8_t lo = k < text.size() ? static_cast<uint8_t>(text[k]) : 0;
        const uint8_t hi = k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) : 0;
        // Registers count from 1 and data from 0, hence the minus one. "QEL-500" puts Q (0x51) and
        // E (0x45) into register 1 as 0x4551, and the last 0 alone into register 4 as 0x0030. The
        // casts to uint8_t keep bytes such as 0xC0 from being sign-extended over the other half.
        b.data[firstReg - 1 + i] = static_cast<uint16_t>(lo | (hi << 8));
    }
}

}  // namespace

TEST(ConnectTexts, IdentificationTexts) {
    LiveSnapshot snap;
    // The layout comes first, since the block's data is written right after it.
    LayOutLiveSnapshot(&snap);
    LiveBlock& b = snap.blocks[1];
    // The five texts lie end to end: registers 1 to 16, 17 to 32, 33 to 48, 49 to 56 and 57 to 64.
    PutText(b, 1, 16, "QEL-500");
    PutText(b, 17, 16, "0123");
    PutText(b, 33, 16, "3.1.4");
    PutText(b, 49, 8, "2.0");
    PutText(b, 57, 8, "7");
    IdentTexts t = ReadIdentTexts(b);
    EXPECT_EQ(t.devname, "QEL-500");
    EXPECT_EQ(t.serial, "0123");
    EXPECT_EQ(t.swVer, "3.1.4");
    EXPECT_EQ(t.hwVer, "2.0");
    EXPECT_EQ(t.opt, "7");
    // A text with no NUL stops at the end of its range and does not run into the next one.
    PutText(b, 49, 8, "ABCDEFGHIJKLMNOP");
    // The 16 characters above fill registers 49 to 56 completely, so this text follows with no NUL
    // between them.
    PutText(b, 57, 8, "xyz");
    EXPECT_EQ(ReadIdentTexts(b).hwVer, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(ReadIdentTexts(b).opt, "xyz");
    // Bytes that are no text of the code page still come through, one character each.
    PutText(b, 17, 16, "\xC0\xFF");
    EXPECT_EQ(ReadIdentTexts(b).serial.length(), 2u);
}

TEST(ConnectTexts, FirmwareVersionNumbers) {
    struct Case {
        const char* text;
        uint32_t number;
        bool reportOk, old;
    } cases[] = {
        {"2.2.16", 0x020210, false, true},
        {"2.2.17", 0x020211, true, true},
        {"3.1.3", 0x030103, true, true},
        {"3.1.4", 0x030104, true, false},
        {"2.2.273", 0x020211, true, true},
        {"10.0.0", 0x0a0000, true, false},
        {"3.1.4beta", 0x030104, true, false},
        {"", 0, false, true},
        {"x.y.z", 0, false, true},
        {"3", 0x030000, true, true},
        {"3.1", 0x030100, true, true},
        {"99999999999.1.4", 0xff0104, true, false},
    };
    for (const Case& c : cases) {
        // Each part takes one byte, major highest, so versions compare as plain numbers. Only the
        // low byte of a part counts: 273 is 0x111 and leaves 0x11, the same as 2.2.17. Missing or
        // unreadable parts are 0, and text after the digits is ignored.
        const uint32_t v = FirmwareVersionNumber(c.text);
        EXPECT_EQ(v, c.number) << c.text;
        EXPECT_EQ(v >= kFwReportVersion, c.reportOk) << c.text;
        // The rows sit on both sides of each limit: reports start at 2.2.17, and 3.1.3 is the last
        // version counted as old.
        EXPECT_EQ(v < kFwDetectors16, c.old) << c.text;
    }
}

TEST(ConnectTexts, WiringSchemes) {
    const char* names[] = {"4L3U3I",  "4L3I",    "4L2U3I",  "3L2I",
                           "3Lt2U3I", "3Lt2U2I", "4L3UI3I", "2L"};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(WiringSchemeName(i), names[i]);
    // 8 is the first code past the table and 65535 the largest a register can hold; neither may
    // index the names.
    EXPECT_EQ(WiringSchemeName(8), wxS("неизвестно"));
    EXPECT_EQ(WiringSchemeName(65535), wxS("неизвестно"));
}

TEST(ConnectTexts, GpsState) {
    struct Case {
        uint16_t word;
        const char* text;
    } cases[] = {{0x000F, "GPS: UART > ANT > PPS > SYNC_OK"},
                 {0x0006, "GPS: > ANT > PPS "},
                 {0x0000, "GPS: "},
                 {0x0001, "GPS: UART "},
                 {0xFFF8, "GPS: > SYNC_OK"}};
    // Bits 0 to 3 add UART, ANT, PPS and SYNC_OK in that order, the last three with their own "> "
    // in front. So 0x0006 starts with an arrow, and 0xFFF8 shows only bit 3 because the higher
    // bits are ignored.
    for (const Case& c : cases) EXPECT_EQ(GpsStatusText(c.word), c.text) << c.word;
}

TEST(ConnectTexts, ClockField) {
    // Fixes the time zone, so that local clock changes cannot shift the times built below.
    qeltest::ScopedTz tz("UTC");
    const wxDateTime pc(1, wxDateTime::Feb, 2025, 8, 9, 10);
    // The order is second, minute, hour, day, month, year, which reads as 03:04:05 on 2 January
    // 2024.
    const uint16_t good[6] = {5, 4, 3, 2, 1, 2024};
    const uint16_t zero[6] = {0, 0, 0, 0, 0, 0};
    const uint16_t feb30[6] = {0, 0, 12, 30, 2, 2024};
    EXPECT_EQ(ClockStatusText(good, pc), "QEL: 02-01-2024 03:04:05");
    EXPECT_EQ(ClockStatusText(zero, pc), "PC: 01-02-2025 08:09:10");
    // February 2024 has 29 days, so day 30 makes no valid date and the PC time is shown, just as
    // for the zero fields.
    EXPECT_EQ(ClockStatusText(feb30, pc), "PC: 01-02-2025 08:09:10");
}
