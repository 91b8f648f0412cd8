// The XML escape shared by the DOCX writer, the report definitions and the template maker: one
// table of texts and flags, both over UTF-8 bytes and over wxString.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "device/xml_escape.h"

namespace {

// Each row is run through both the UTF-8 and the wxString form of the escape, so the two must give
// the same bytes for the same flags.
struct EscapeCase {
    const char* name;
    const char* in;  // UTF-8
    // With 0 the characters &, < and > are still escaped; the flags only add quotes, apostrophes
    // or line breaks.
    unsigned flags;
    const char* out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EscapeCase; without it a failure prints the struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

const EscapeCase kCases[] = {
    {"plain", "Umax 230 V", 0, "Umax 230 V"},
    {"empty", "", kXmlEscapeDocx, ""},
    {"ampersand", "a&b", 0, "a&amp;b"},
    {"less", "a<b", 0, "a&lt;b"},
    {"greater", "a>b", 0, "a&gt;b"},
    {"quotes kept in text", "\"x\" 'y'", 0, "\"x\" 'y'"},
    {"docx quote", "\"x\"", kXmlEscapeDocx, "&quot;x&quot;"},
    {"docx apostrophe", "'y'", kXmlEscapeDocx, "&apos;y&apos;"},
    {"docx all five", "&<>\"'", kXmlEscapeDocx, "&amp;&lt;&gt;&quot;&apos;"},
    {"docx breaks kept", "a\tb\nc\rd", kXmlEscapeDocx, "a\tb\nc\rd"},
    {"attribute quote, not apostrophe", "\"x\" 'y'", kXmlEscapeAttribute, "&quot;x&quot; 'y'"},
    {"attribute breaks", "a\tb\nc\rd", kXmlEscapeAttribute, "a&#9;b&#10;c&#13;d"},
    {"entity text escaped again", "&amp;", kXmlEscapeDocx, "&amp;amp;"},
    {"non-ASCII passes", "Ток µA, 5 €", kXmlEscapeDocx, "Ток µA, 5 €"},
    {"non-ASCII among escapes", "ООО \"Ромашка\" & К°", kXmlEscapeDocx,
     "ООО &quot;Ромашка&quot; &amp; К°"},
    // U+0126 and U+013C end in the bytes of & and <: a character is never cut to its low byte.
    {"letters sharing a low byte", "Ħļ", kXmlEscapeDocx | kXmlEscapeBreaks, "Ħļ"},
};

class XmlEscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapeTable, Utf8Bytes) {
    const EscapeCase& c = GetParam();
    // Both sides are compared as std::string, by content and not by pointer.
    EXPECT_EQ(XmlEscapeUtf8(c.in, c.flags), std::string(c.out));
}

TEST_P(XmlEscapeTable, WxString) {
    const EscapeCase& c = GetParam();
    // The input goes from UTF-8 to wxString and the result back to UTF-8, so one expected text
    // serves both tests.
    const wxString out = XmlEscape(wxString::FromUTF8(c.in), c.flags);
    EXPECT_EQ(std::string(out.utf8_str()), std::string(c.out));
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlEscapeTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here: "docx
                             // quote" becomes docx_quote. Names must still differ after this,
                             // because duplicate test names are rejected.
                             std::string n;
                             // The cast matters because isalnum is undefined for a negative char.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

TEST(XmlEntity, OnlyTheFlaggedCharacters) {
    EXPECT_STREQ(XmlEntity('&', 0), "&amp;");
    // A null result means that the character stands for itself under these flags.
    EXPECT_EQ(XmlEntity('"', 0), nullptr);
    EXPECT_STREQ(XmlEntity('"', kXmlEscapeQuot), "&quot;");
    EXPECT_EQ(XmlEntity('\'', kXmlEscapeQuot), nullptr);
    EXPECT_STREQ(XmlEntity('\n', kXmlEscapeBreaks), "&#10;");
    // The low byte of 0x126 is 0x26, the code of &, so a lookup that cut the character to a byte
    // would return an entity here even with all flags set.
    EXPECT_EQ(XmlEntity(0x126, ~0u), nullptr);
    EXPECT_EQ(XmlEntity('a', ~0u), nullptr);
}

}  // namespace
