// The profile file: byte layout, round trip, the positional reader and its number rules.
#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <cstring>

#include "device/device_profile.h"

namespace {

// Packs text two characters to a 16-bit word, the even-numbered one in the low byte and the
// odd-numbered one in the high byte: "2.0" gives 0x2E32, then 0x30 in the low half of the next
// word. Each step keeps the word's other byte. No terminating zero is written, so the words must
// be zero beforehand and the text must fit its field.
void SetText(DevInfo& info, int word, const char* text) {
    for (int i = 0; text[i]; ++i) {
        uint16_t& w = info.data[word + i / 2];
        if (i % 2 == 0)
            w = uint16_t((w & 0xFF00) | (unsigned char)text[i]);
        else
            w = uint16_t((w & 0x00FF) | ((unsigned char)text[i] << 8));
    }
}

// Undoes SetText: low byte first, up to the first zero byte or the end of the field, so a field of
// 16 words yields at most 32 characters even when no zero ends it.
std::string Text(const DevInfo& info, int word, int words) {
    std::string s;
    for (int i = 0; i < words * 2; ++i) {
        char c = char(i % 2 == 0 ? info.data[word + i / 2] & 0xFF : info.data[word + i / 2] >> 8);
        if (!c) break;
        s += c;
    }
    return s;
}

// The fresh profile the reader starts from (what the device link gives for its device).
DeviceProfile Fresh() {
    DeviceProfile p;
    ApplyFreshLayout(&p);
    SetText(p.info, kSwVerWord, "3.1.4");
    return p;
}

// Gives logs and detectors values that depend on their index, so an element read into the wrong
// place shows up in a comparison. swVer goes into the file's sw_ver, which decides how many
// detectors are read back.
DeviceProfile Sample(const char* swVer = "3.1.4") {
    DeviceProfile p;
    ApplyFreshLayout(&p);
    p.mode = 1;
    SetText(p.info, kDevNameWord, "QEL-500");
    SetText(p.info, kSerialWord, "0123");
    SetText(p.info, kSwVerWord, swVer);
    SetText(p.info, kHwVerWord, "2.0");
    SetText(p.info, kOptWord, "7");
    p.info.data[kDevModeWord] = 3;
    for (int n = 0; n < 8; ++n) {
        p.logs[n].rec_n = 1000u + n;
        p.logs[n].rec_s = uint16_t(n + 1);
        // Log n gets n + 1 entries, so log 2 holds 1020, 1021 and 1022; the entries after them
        // stay as ApplyFreshLayout left them.
        for (int i = 0; i <= n; ++i) p.logs[n].reg[i] = uint16_t(1000 + 10 * n + i);
    }
    // Only rec_n is set here; the rec_s of 12288 that the layout test expects for Log8 comes from
    // ApplyFreshLayout.
    p.logs[8].rec_n = 30;
    for (int d = 0; d < kMaxDetectors; ++d) {
        DetectorSetup& det = p.detectors[d];
        // The order is cop, fun, reg, val. Filling the first "on" slot and the last "off" slot
        // covers both ends of the arrays, and 4294967295 is the largest 32-bit value.
        det.on[0] = {uint16_t(d), 5, 16124, 100000u + d};
        det.off[3] = {1, 2, 19040, 4294967295u};
        // Must never be zero: DetectorCountFollowsFileFirmware counts a detector as read when its
        // on_delay is not zero.
        det.on_delay = uint16_t(d + 1);
        det.off_delay = 7;
        det.on_act[0] = 1;
        det.off_act[3] = 8;
    }
    return p;
}

std::string Save(const DeviceProfile& p) {
    wxXmlDocument doc;
    EXPECT_EQ(WriteProfileXml(doc, p), 0);
    wxStringOutputStream out;
    doc.Save(out, 2);
    return std::string(out.GetString().utf8_str());
}

// Returns -1 when the text is not well-formed XML, which keeps a broken test input apart from the
// reader's own 0 and 1.
int Read(const std::string& text, DeviceProfile* p, int detectors = 16) {
    wxXmlDocument doc;
    wxMemoryInputStream in(text.data(), text.size());
    if (!doc.Load(in, "UTF-8")) return -1;
    return ReadProfileXml(doc, p, detectors);
}

bool SameDetector(const DetectorSetup& a, const DetectorSetup& b) {
    for (int k = 0; k < 4; ++k) {
        if (a.on[k].cop != b.on[k].cop || a.on[k].fun != b.on[k].fun ||
            a.on[k].reg != b.on[k].reg || a.on[k].val != b.on[k].val)
            return false;
        if (a.off[k].cop != b.off[k].cop || a.off[k].fun != b.off[k].fun ||
            a.off[k].reg != b.off[k].reg || a.off[k].val != b.off[k].val)
            return false;
        if (a.on_act[k] != b.on_act[k] || a.off_act[k] != b.off_act[k]) return false;
    }
    return a.on_delay == b.on_delay && a.off_delay == b.off_delay;
}

// Changes the first occurrence only, so reg0="1000" means the one in Log0. A failed ASSERT leaves
// just this helper; the calling test goes on with the text unchanged.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

}  // namespace

TEST(ProfileXml, AttributePerLineLayout) {
    std::string text = Save(Sample());
    // rfind with position 0 returns 0 only when the text begins with the given string, so this
    // checks the start of the file byte for byte.
    EXPECT_EQ(
        text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceProfile>\n"
                   "  <ProMode \n\t mode=\"1\"/>\n"
                   "  <DevInfo \n\t devname=\"QEL-500\" \n\t serial=\"0123\" \n\t "
                   "sw_ver=\"3.1.4\" \n\t hw_ver=\"2.0\" \n\t opt=\"7\" \n\t devmode=\"3\"/>\n"
                   "  <Log0 \n\t rec_n=\"1000\" \n\t rec_s=\"1\" \n\t reg0=\"1000\" \n\t "
                   "reg1=\"0\" \n\t",
                   0),
        0u)
        << text.substr(0, 400);
    EXPECT_NE(text.find("  <Log8 \n\t rec_n=\"30\" \n\t rec_s=\"12288\" \n\t reg0=\"0\""),
              std::string::npos);
    EXPECT_NE(text.find("  <Det15 \n\t on_delay=\"16\" \n\t off_delay=\"7\" \n\t on_cop0=\"15\" "
                        "\n\t on_fun0=\"5\" \n\t on_reg0=\"16124\" \n\t on_val0=\"100015\" \n\t "
                        "off_cop0=\"0\""),
              std::string::npos);
    EXPECT_NE(text.find("off_val3=\"4294967295\""), std::string::npos);
    EXPECT_NE(text.find(" \n\t on_act3=\"0\" \n\t off_act3=\"8\"/>\n</DeviceProfile>"),
              std::string::npos);
}

TEST(ProfileXml, RoundTripWithSixteenDetectors) {
    DeviceProfile in = Sample();
    DeviceProfile out = Fresh();
    ASSERT_EQ(Read(Save(in), &out), 0);
    EXPECT_EQ(out.mode, 1u);
    EXPECT_EQ(Text(out.info, kDevNameWord, 16), "QEL-500");
    EXPECT_EQ(Text(out.info, kSerialWord, 16), "0123");
    EXPECT_EQ(Text(out.info, kSwVerWord, 16), "3.1.4");
    EXPECT_EQ(Text(out.info, kHwVerWord, 8), "2.0");
    EXPECT_EQ(Text(out.info, kOptWord, 8), "7");
    EXPECT_EQ(out.info.data[kDevModeWord], 3);
    for (int n = 0; n < kLogCount; ++n) {
        EXPECT_EQ(out.logs[n].rec_n, in.logs[n].rec_n) << n;
        EXPECT_EQ(out.logs[n].rec_s, in.logs[n].rec_s) << n;
        EXPECT_EQ(0, std::memcmp(out.logs[n].reg, in.logs[n].reg, sizeof(in.logs[n].reg))) << n;
    }
    for (int d = 0; d < kMaxDetectors; ++d)
        EXPECT_TRUE(SameDetector(out.detectors[d], in.detectors[d])) << d;
}

TEST(ProfileXml, DetectorCountFollowsFileFirmware) {
    struct Case {
        const char* swVer;
        int linkDetectors;
        int expectRead;
    };
    // The file's version allows 8 detectors up to 3.1.3 and 16 from 3.1.4 on, and the link's own
    // count caps that: 3.1.4 with a link of 8 reads 8. In 2.2.17 the major number decides,
    // although 17 is greater than 4.
    for (Case c : {Case{"3.1.3", 16, 8}, Case{"3.1.4", 16, 16}, Case{"3.1.4", 8, 8},
                   Case{"4.0.0", 16, 16}, Case{"2.2.17", 16, 8}}) {
        DeviceProfile out = Fresh();
        ASSERT_EQ(Read(Save(Sample(c.swVer)), &out, c.linkDetectors), 0) << c.swVer;
        int read = 0;
        for (int d = 0; d < kMaxDetectors; ++d)
            if (out.detectors[d].on_delay != 0) ++read;
        EXPECT_EQ(read, c.expectRead) << c.swVer << " with " << c.linkDetectors;
    }
}

TEST(ProfileXml, ExtraElementShiftsEverything) {
    std::string text = Save(Sample());
    // The reader goes by position, so every later element is taken one place too late: ProMode is
    // read as the device information, and the element before Det0 as the first detector. The load
    // still returns 0.
    Replace(text, "<DeviceProfile>\n", "<DeviceProfile>\n  <Extra/>\n");
    DeviceProfile out = Fresh();
    EXPECT_EQ(Read(text, &out), 0);
    EXPECT_EQ(out.mode, 0u) << "mode of the fresh profile kept";
    EXPECT_EQ(out.logs[0].rec_n, 0u);
    EXPECT_EQ(out.detectors[0].on_delay, 0);
}

TEST(ProfileXml, NumbersAndTexts) {
    struct Case {
        const char* from;
        const char* to;
        int result;
        std::function<bool(const DeviceProfile&)> check;
    };
    // Register entries keep their low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. rec_n
    // takes the full 32-bit range, and one past it fails the load. Each Cyrillic letter becomes a
    // single underscore, not one per UTF-8 byte.
    std::vector<Case> cases = {
        {"reg0=\"1000\"", "reg0=\"70000\"", 0,
         [](const DeviceProfile& p) { return p.logs[0].reg[0] == 4464; }},
        {"reg0=\"1000\"", "reg0=\"-1\"", 0,
         [](const DeviceProfile& p) { return p.logs[0].reg[0] == 65535; }},
        {"rec_n=\"1000\"", "rec_n=\"4294967295\"", 0,
         [](const DeviceProfile& p) { return p.logs[0].rec_n == 4294967295u; }},
        {"rec_n=\"1000\"", "rec_n=\"4294967296\"", 1,
         [](const DeviceProfile& p) { return p.logs[0].rec_s == 1; }},
        // A bad entry fails the load after the rest of that log was stored.
        {"reg0=\"1000\"", "reg0=\"10a\"", 1,
         [](const DeviceProfile& p) {
             // Log 1 still has rec_n 0, though the file says 1001: reading stops after the log
             // with the bad entry.
             return p.logs[0].reg[0] == 0 && p.logs[0].rec_s == 1 && p.logs[1].rec_n == 0;
         }},
        {"devname=\"QEL-500\"", "devname=\"Щит-5\"", 0,
         [](const DeviceProfile& p) { return Text(p.info, kDevNameWord, 16) == "___-5"; }},
        {"serial=\"0123\"", "serial=\"0123456789012345678901234567890123456789\"", 0,
         [](const DeviceProfile& p) {
             // The 40 digits are cut to the 32 that fit in 16 words, with no terminating zero, and
             // the version text is not overwritten.
             return Text(p.info, kSerialWord, 16) == "01234567890123456789012345678901" &&
                    Text(p.info, kSwVerWord, 16) == "3.1.4";
         }},
        {"mode=\"1\"", "mode=\"x\"", 1,
         [](const DeviceProfile& p) { return p.logs[0].rec_n == 0; }},
        {" \n\t devmode=\"3\"", "", 1, [](const DeviceProfile&) { return true; }},
    };
    for (const Case& c : cases) {
        std::string text = Save(Sample());
        Replace(text, c.from, c.to);
        DeviceProfile out = Fresh();
        EXPECT_EQ(Read(text, &out), c.result) << c.to;
        EXPECT_TRUE(c.check(out)) << c.to;
    }
}

TEST(ProfileXml, ShortOrForeignDocuments) {
    // The first three reads share this profile because only their return codes are checked; it is
    // made fresh again before the detectors are looked at.
    DeviceProfile out = Fresh();
    EXPECT_EQ(Read("<?xml version=\"1.0\"?><Other/>", &out), 1);
    EXPECT_EQ(Read("<?xml version=\"1.0\"?><DeviceProfile/>", &out), 1);
    // Fewer children than the reader visits: it stops at the last one.
    EXPECT_EQ(
        Read("<?xml version=\"1.0\"?><DeviceProfile><ProMode mode=\"1\"/></DeviceProfile>", &out),
        1);
    std::string text = Save(Sample());
    // Cutting here leaves Det0 to Det2, so the last detector read has on_delay 2 + 1 = 3, and the
    // load fails for the missing ones.
    size_t cut = text.find("  <Det3 ");
    ASSERT_NE(cut, std::string::npos);
    text = text.substr(0, cut) + "</DeviceProfile>\n";
    out = Fresh();
    EXPECT_EQ(Read(text, &out), 1);
    EXPECT_EQ(out.detectors[2].on_delay, 3) << "detectors before the end were read";
}
