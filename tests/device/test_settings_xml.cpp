// The settings file: layout, round trip and the reader's number and address rules.
#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <cstring>

#include "device/device_profile.h"

namespace {

SettingsBlock Sample() {
    SettingsBlock s;
    // Clears everything not set below, so name fields are empty strings and numbers are 0.
    std::memset(&s, 0, sizeof(s));
    s.iface = 1;
    s.rtuaddr = 10;
    s.rtubaud = 4;
    s.rtuparity = 2;
    const uint16_t ip[4] = {192, 168, 1, 50};
    std::copy(ip, ip + 4, s.ipaddr);
    const uint16_t mask[4] = {255, 255, 255, 0};
    std::copy(mask, mask + 4, s.netmask);
    s.udp1_port = 4001;
    s.udp2_port = 4002;
    std::strcpy(s.udp1_lookup_name, "logger.example");
    s.uband = 1;
    s.conn_typ = 4;
    s.fdin = 50000;
    s.udin = 220;
    s.ktu = 1;
    s.kti = 5;
    s.sd_mode = 1;
    // The field is unsigned, so a negative offset wraps: 65536 - 180 = 65356. The file holds that
    // number.
    s.time_zone = uint16_t(-180);
    s.leep_seconds = 18;
    s.gps_ena = 1;
    // This field, sd_size and ram_limit are not saved. They get values other than 0 so that the
    // round trip can show that they were left out.
    s.sd_state = 2;
    s.sd_size = 7744512;
    s.ram_limit = 4096;
    s.mbscale_u = 2;
    s.mbscale_i = -3;
    s.mbscale_p = 1;
    // WriteSettingsXml() refuses a block without this flag.
    s.valid = true;
    return s;
}

std::string Save(wxXmlDocument& doc) {
    // The second argument of Save() is the indentation, and the layout test depends on these two
    // blanks per level.
    wxStringOutputStream out;
    doc.Save(out, 2);
    return std::string(out.GetString().utf8_str());
}

bool Load(const std::string& text, wxXmlDocument& doc) {
    // The stream reads straight from the string's memory, so the text has to stay alive until
    // Load() returns.
    wxMemoryInputStream in(text.data(), text.size());
    return doc.Load(in, "UTF-8");
}

// A complete file with one key's value replaced (or the key dropped when value is null).
std::string FileWith(const char* key, const char* value) {
    wxXmlDocument doc;
    SettingsBlock s = Sample();
    EXPECT_EQ(WriteSettingsXml(doc, s), 0);
    for (wxXmlNode* e = doc.GetRoot()->GetChildren(); e; e = e->GetNext()) {
        if (e->GetName() != key) continue;
        if (value) {
            // AddAttribute() appends without looking for an existing name, so the old value has to
            // go first or the element would carry two.
            e->DeleteAttribute("value");
            e->AddAttribute("value", wxString::FromUTF8(value));
        } else {
            // RemoveChild() only unlinks the node and hands ownership back, hence the delete. The
            // break after it is needed as well: the loop would otherwise ask the deleted node for
            // its successor.
            doc.GetRoot()->RemoveChild(e);
            delete e;
        }
        break;
    }
    return Save(doc);
}

int ReadText(const std::string& text, SettingsBlock* s) {
    wxXmlDocument doc;
    // Text that is not XML gives -1, which keeps a mistake in the test input apart from the
    // reader's own results 0 and 1.
    if (!Load(text, doc)) return -1;
    return ReadSettingsXml(doc, s);
}

}  // namespace

TEST(SettingsXml, LayoutIsOneKeyPerLine) {
    wxXmlDocument doc;
    SettingsBlock s = Sample();
    ASSERT_EQ(WriteSettingsXml(doc, s), 0);
    std::string text = Save(doc);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceSettings>\n"
                         "  <iface value=\"1\"/>\n  <rtuaddr value=\"10\"/>\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("  <ipaddr value=\"192.168.1.50\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("  <time_zone value=\"65356\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("  <udp1_lookup_name value=\"logger.example\"/>\n"), std::string::npos);
    EXPECT_NE(
        text.find("  <mbscale_i value=\"-3\"/>\n  <mbscale_p value=\"1\"/>\n</DeviceSettings>"),
        std::string::npos);
    // Run-time fields of the block must not reach the file even though the sample has values in
    // them.
    EXPECT_EQ(text.find("sd_state"), std::string::npos);
    EXPECT_EQ(text.find("ram_limit"), std::string::npos);
    int children = 0;
    for (wxXmlNode* e = doc.GetRoot()->GetChildren(); e; e = e->GetNext()) ++children;
    // The 42 keys match the presence bits: 32 in the first mask and 10 in the second. Adding a key
    // changes this count and the full-mask values in DocumentShapes.
    EXPECT_EQ(children, 42);
}

TEST(SettingsXml, RoundTripKeepsEveryFileField) {
    wxXmlDocument doc;
    SettingsBlock in = Sample();
    ASSERT_EQ(WriteSettingsXml(doc, in), 0);
    SettingsBlock out;
    ASSERT_EQ(ReadText(Save(doc), &out), 0);
    EXPECT_TRUE(out.valid);
    EXPECT_EQ(out.presenceMask[0], 0u);
    EXPECT_EQ(out.presenceMask[1], 0u);
    EXPECT_EQ(out.iface, 1);
    EXPECT_EQ(out.ipaddr[0], 192);
    EXPECT_EQ(out.ipaddr[3], 50);
    EXPECT_EQ(out.netmask[2], 255);
    EXPECT_STREQ(out.udp1_lookup_name, "logger.example");
    EXPECT_EQ(out.fdin, 50000u);
    EXPECT_EQ(out.udin, 220u);
    EXPECT_EQ(out.time_zone, uint16_t(-180));
    EXPECT_EQ(out.mbscale_i, -3);
    EXPECT_EQ(out.sd_mode, 1);
    // Not in the file.
    EXPECT_EQ(out.sd_state, 0);
    // The sample had 2, 7744512 and 4096 in these fields, so zeros here mean that nothing was
    // carried over.
    EXPECT_EQ(out.sd_size, 0u);
    EXPECT_EQ(out.ram_limit, 0);
    // Scale table computed from the exponents read.
    SettingsBlock ref = in;
    // The sample never computed its scales, so the reference does it here from the exponents 2, -3
    // and 1. The reader has to do this step on its own.
    ref.ComputeScales();
    for (int i = 0; i < kScaleSlots; ++i)
        EXPECT_DOUBLE_EQ(out.scales.divisor[i], ref.scales.divisor[i]);
}

TEST(SettingsXml, InvalidBlockWritesNothing) {
    wxXmlDocument doc;
    SettingsBlock s = Sample();
    s.valid = false;
    EXPECT_EQ(WriteSettingsXml(doc, s), 1);
    // The document stays without a root, so nothing half-written can be saved.
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

TEST(SettingsXml, NumberGrammarAndMissingKeys) {
    struct Case {
        const char* key;
        const char* value;  // null: key dropped
        int result;
        // A set bit marks a key that is missing or has no readable number. Keys are numbered in
        // file order: iface is bit 0 of the first mask, fdin bit 24, and pmenuscale, the 33rd key,
        // bit 0 of the second.
        uint32_t mask0, mask1;
        std::function<bool(const SettingsBlock&)> check;
    };
    // Numbers are read as signed 32-bit decimals and then cut to the field. So 70000 becomes 70000
    // - 65536 = 4464 and -1 becomes 65535, but 2147483648 is refused even for the unsigned fdin.
    // Leading blanks and a plus sign are accepted, a trailing blank is not, and a refused field is
    // left at 0.
    std::vector<Case> cases = {
        {"iface", "70000", 0, 0, 0, [](const SettingsBlock& s) { return s.iface == 4464; }},
        {"iface", "-1", 0, 0, 0, [](const SettingsBlock& s) { return s.iface == 65535; }},
        {"iface", "  12", 0, 0, 0, [](const SettingsBlock& s) { return s.iface == 12; }},
        {"iface", "+12", 0, 0, 0, [](const SettingsBlock& s) { return s.iface == 12; }},
        {"iface", "12 ", 1, 1u << 0, 0, [](const SettingsBlock& s) { return s.iface == 0; }},
        {"iface", "", 1, 1u << 0, 0, [](const SettingsBlock& s) { return s.iface == 0; }},
        {"iface", "0x10", 1, 1u << 0, 0, [](const SettingsBlock& s) { return s.iface == 0; }},
        {"iface", nullptr, 1, 1u << 0, 0, [](const SettingsBlock& s) { return s.rtuaddr == 10; }},
        {"fdin", "4294967295", 1, 1u << 24, 0, [](const SettingsBlock& s) { return s.fdin == 0; }},
        {"fdin", "2147483648", 1, 1u << 24, 0, [](const SettingsBlock& s) { return s.fdin == 0; }},
        {"fdin", "2147483647", 0, 0, 0,
         [](const SettingsBlock& s) { return s.fdin == 2147483647u; }},
        {"fdin", "-1", 0, 0, 0, [](const SettingsBlock& s) { return s.fdin == 4294967295u; }},
        {"time_zone", "65356", 0, 0, 0,
         [](const SettingsBlock& s) { return s.time_zone == uint16_t(-180); }},
        {"time_zone", "-180", 0, 0, 0,
         [](const SettingsBlock& s) { return s.time_zone == uint16_t(-180); }},
        {"pmenuscale", nullptr, 1, 0, 1u << 0,
         [](const SettingsBlock& s) { return !s.valid && s.udin == 220; }},
        {"mbscale_p", "-2147483648", 0, 0, 0,
         [](const SettingsBlock& s) { return s.mbscale_p == INT32_MIN; }},
        {"ipaddr", "10.1.2.3", 0, 0, 0,
         [](const SettingsBlock& s) {
             return s.ipaddr[0] == 10 && s.ipaddr[1] == 1 && s.ipaddr[2] == 2 && s.ipaddr[3] == 3;
         }},
        {"ipaddr", "localhost", 0, 0, 0,
         [](const SettingsBlock& s) { return s.ipaddr[0] == 127 && s.ipaddr[3] == 1; }},
        {"ipaddr", "no-such-host.invalid", 0, 0, 0,
         [](const SettingsBlock& s) {
             // A name that cannot be resolved gives 255 in all four parts and still counts as
             // present, so the result is 0. Callers cannot learn of it from the presence masks.
             return s.ipaddr[0] == 255 && s.ipaddr[1] == 255 && s.ipaddr[2] == 255 &&
                    s.ipaddr[3] == 255;
         }},
        {"ipaddr", "", 0, 0, 0,
         [](const SettingsBlock& s) { return s.ipaddr[0] == 0 && s.ipaddr[3] == 0; }},
        {"udp1_lookup_name", "", 0, 0, 0,
         [](const SettingsBlock& s) { return s.udp1_lookup_name[0] == 0; }},
    };
    for (const Case& c : cases) {
        SettingsBlock s;
        // Each case goes through the whole path of writing, changing one key, saving, parsing and
        // reading, so the other 41 keys are present and only the changed one can set a bit.
        int r = ReadText(FileWith(c.key, c.value), &s);
        std::string what = std::string(c.key) + "=" + (c.value ? c.value : "(missing)");
        EXPECT_EQ(r, c.result) << what;
        EXPECT_EQ(s.presenceMask[0], c.mask0) << what;
        EXPECT_EQ(s.presenceMask[1], c.mask1) << what;
        // One bad key makes the block invalid as a whole, although the other fields are still
        // filled in.
        EXPECT_EQ(s.valid, c.result == 0) << what;
        EXPECT_TRUE(c.check(s)) << what;
    }
}

TEST(SettingsXml, NameIsCutAtItsField) {
    std::string longName(300, 'h');
    SettingsBlock s;
    ASSERT_EQ(ReadText(FileWith("udp1_lookup_name", longName.c_str()), &s), 0);
    // The length is given because the name fills all 256 characters and leaves no room for a
    // terminating zero. Reading it as a C string would run on into the next field.
    EXPECT_EQ(std::string(s.udp1_lookup_name, 256), std::string(256, 'h'));
    EXPECT_EQ(s.uband, 1) << "the field after the name is untouched";
}

TEST(SettingsXml, DocumentShapes) {
    SettingsBlock s;
    // With the wrong root element its children are not looked at: iface is there, yet all 42 bits
    // are set.
    EXPECT_EQ(ReadText("<?xml version=\"1.0\"?><Other><iface value=\"1\"/></Other>", &s), 1);
    EXPECT_EQ(s.presenceMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(s.presenceMask[1], 0x3FFu);
    EXPECT_EQ(ReadText("<?xml version=\"1.0\"?><DeviceSettings/>", &s), 1);

    // Unknown elements are ignored, keys may come in any order, the later duplicate wins.
    wxXmlDocument doc;
    SettingsBlock in = Sample();
    ASSERT_EQ(WriteSettingsXml(doc, in), 0);
    wxXmlNode* root = doc.GetRoot();
    wxXmlNode* first = root->GetChildren();
    // The unlinked node is handed straight back to the root, which owns it again, so it must not
    // be deleted here.
    root->RemoveChild(first);
    root->AddChild(first);  // iface now last
    wxXmlNode* extra = new wxXmlNode(wxXML_ELEMENT_NODE, "Unknown");
    extra->AddAttribute("value", "5");
    root->AddChild(extra);
    wxXmlNode* dup = new wxXmlNode(wxXML_ELEMENT_NODE, "rtuaddr");
    dup->AddAttribute("value", "33");
    // This second rtuaddr comes after the one with 10. Each match overwrites the field, which
    // leaves 33.
    root->AddChild(dup);
    ASSERT_EQ(ReadText(Save(doc), &s), 0);
    EXPECT_EQ(s.iface, 1);
    EXPECT_EQ(s.rtuaddr, 33);
}
