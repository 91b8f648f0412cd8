// The settings editor's row conversions called directly, without the grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/core/settings_rows.h"

namespace {

// Scans the table that SettingsRows returns for an exact key. An unknown key fails the test with
// that key in the output, yet the first row comes back, so the caller goes on with a row it did
// not ask for.
const SettingsRowConv& ConvOf(const char* key) {
    size_t n = 0;
    const SettingsRowConv* rows = SettingsRows(&n);
    for (size_t i = 0; i < n; ++i)
        if (std::strcmp(rows[i].key, key) == 0) return rows[i];
    ADD_FAILURE() << key;
    return rows[0];
}

// The per-row conversions called directly, for values the grid's own checks never let through.
TEST(SettingsRowTable, EdgeWordsConvertBothWays) {
    SettingsBlock b{};
    b.valid = true;
    wxVariant v;
    // The top bit is set, so the grid's signed number is -2147483648, and that negative number
    // must convert back to the same word.
    b.udin = 0x80000000u;
    ASSERT_TRUE(ConvOf("udin").toGrid(b, &v));
    EXPECT_EQ(v.GetLong(), -2147483647L - 1);
    b.udin = 0;
    // v still holds the number from toGrid; udin was zeroed in between, so the expected word can
    // only come from fromGrid.
    ConvOf("udin").fromGrid(v, &b);
    EXPECT_EQ(b.udin, 0x80000000u);

    // 330 minutes show as 5 whole hours and come back as 5 * 60 = 300.
    b.time_zone = 330;
    ASSERT_TRUE(ConvOf("time_zone").toGrid(b, &v));
    EXPECT_EQ(v.GetLong(), 5);
    ConvOf("time_zone").fromGrid(v, &b);
    EXPECT_EQ(b.time_zone, 300);

    b.rtuaddr = 300;
    ASSERT_TRUE(ConvOf("rtuaddr").toGrid(b, &v));
    ConvOf("rtuaddr").fromGrid(v, &b);
    EXPECT_EQ(b.rtuaddr, 300);

    // Going back to the block, a 1 is stored as 1 by udp1_map1 but as 2 by udp1_map2.
    b.udp1_map1 = 5;
    ASSERT_TRUE(ConvOf("udp1_map1").toGrid(b, &v));
    EXPECT_EQ(v.GetLong(), 1);
    ConvOf("udp1_map1").fromGrid(v, &b);
    EXPECT_EQ(b.udp1_map1, 1);
    ConvOf("udp1_map2").fromGrid(wxVariant(1L), &b);
    EXPECT_EQ(b.udp1_map2, 2);
    ConvOf("udp1_map2").fromGrid(wxVariant(0L), &b);
    EXPECT_EQ(b.udp1_map2, 0);

    // 10.15f widened to double is about 10.1499996, so times 100 it lies just under 1015 and
    // cutting it off would give 1014.
    ConvOf("dipset").fromGrid(wxVariant(double(10.15f)), &b);
    EXPECT_EQ(b.dipset, 1015);
    ConvOf("fdin").fromGrid(wxVariant(50.0), &b);
    EXPECT_EQ(b.fdin, 5000000u);

    // Address texts: each piece's leading number, low 8 bits; fewer than four keep the octets.
    const struct {
        const char* text;
        std::vector<uint16_t> octets;
    } addresses[] = {
        {"300.1.2.3", {44, 1, 2, 3}},
        {" 7x.+8.-1.9.5", {7, 8, 255, 9}},
        {"a..b.c", {0, 0, 0, 0}},
        {"1.2", {300, 0, 0, 0}},
    };
    // 300 does not fit into 8 bits: an octet that is written again becomes 300 - 256 = 44, one
    // that is left alone stays 300.
    const uint16_t start[4] = {300, 0, 0, 0};
    std::memcpy(b.ipaddr, start, sizeof start);
    ASSERT_TRUE(ConvOf("ipaddr").toGrid(b, &v));
    EXPECT_EQ(v.GetString(), wxS("300.0.0.0"));
    for (const auto& a : addresses) {
        std::memcpy(b.ipaddr, start, sizeof start);
        ConvOf("ipaddr").fromGrid(wxVariant(wxString(a.text)), &b);
        EXPECT_EQ(std::vector<uint16_t>(b.ipaddr, b.ipaddr + 4), a.octets) << a.text;
    }

    // Host names: 255 characters fill bytes 0-254; a character past U+00FF becomes '?'.
    std::memset(b.udp1_lookup_name, 'Z', sizeof b.udp1_lookup_name);
    ConvOf("udp1_lookup_name").fromGrid(wxVariant(wxString('x', 255)), &b);
    EXPECT_EQ(std::string(b.udp1_lookup_name, 255), std::string(255, 'x'));
    EXPECT_EQ(b.udp1_lookup_name[255], 'Z');
    ConvOf("udp1_lookup_name").fromGrid(wxVariant(wxString(wxS("hé-Жx"))), &b);
    EXPECT_EQ(std::string(b.udp1_lookup_name, 6), std::string("h\xE9-?x\0", 6));
    ASSERT_TRUE(ConvOf("udp1_lookup_name").toGrid(b, &v));
    EXPECT_EQ(v.GetString(), wxS("hé-?x"));
}

}  // namespace
