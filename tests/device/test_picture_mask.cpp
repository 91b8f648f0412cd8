// Picture-mask matcher: the pattern language, normalisation, auto-fill, the address picture
// and pictures that must not make the matcher run for ever.
#include <gtest/gtest.h>

#include "device/picture_mask.h"

namespace {

struct Case {
    const char* picture;
    const char* text;  // nullptr: no text at all
    bool autoFill;
    PictureResult result;
    const char* normalised;  // the text afterwards; nullptr: unchanged
};

std::string Name(PictureResult r) {
    switch (r) {
        case Complete:
            return "Complete";
        case Incomplete:
            return "Incomplete";
        case Empty:
            return "Empty";
        case Error:
            return "Error";
        case Syntax:
            return "Syntax";
        case Ambiguous:
            return "Ambiguous";
        case IncompleteNoFill:
            return "IncompleteNoFill";
    }
    return "?";
}

void RunTable(const Case* cases, size_t n, const wxString& addressPicture = wxString()) {
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const wxString pic = c.picture ? wxString::FromUTF8(c.picture) : addressPicture;
        PictureMatcher m(pic);
        wxString text = c.text ? wxString::FromUTF8(c.text) : wxString();
        const PictureResult r = m.CheckPicture(c.text ? &text : nullptr, c.autoFill);
        const std::string label = std::string("picture '") + pic.utf8_string() + "' text '" +
                                  (c.text ? c.text : "(none)") + "'" +
                                  (c.autoFill ? " auto-fill" : "");
        EXPECT_EQ(Name(r), Name(c.result)) << label;
        if (c.text) {
            const char* want = c.normalised ? c.normalised : c.text;
            EXPECT_EQ(text.utf8_string(), std::string(want)) << label;
        }
        // What is reported complete stays complete and unchanged when it is checked again.
        if (r == Complete) {
            wxString again = text;
            EXPECT_EQ(Name(m.CheckPicture(&again, false)), Name(Complete)) << label << " again";
            EXPECT_EQ(again, text) << label << " again";
        }
    }
}

}  // namespace

TEST(PictureMask, Language) {
    const Case cases[] = {
        // Digits, letters, any character, upper case.
        {"#", "5", false, Complete, nullptr},
        {"#", "a", false, Error, nullptr},
        {"##", "1", false, Incomplete, nullptr},
        {"##", "123", false, Error, nullptr},
        {"?", "a", false, Complete, nullptr},
        {"?", "Z", false, Complete, nullptr},
        {"?", "1", false, Error, nullptr},
        {"?", "ж", false, Complete, nullptr},
        {"&", "a", false, Complete, "A"},
        {"&", "я", false, Complete, "Я"},
        {"&", "7", false, Error, nullptr},
        {"&&", "ab", false, Complete, "AB"},
        {"!", "x", false, Complete, "X"},
        {"!", "1", false, Complete, nullptr},
        {"!", " ", false, Complete, nullptr},
        {"@", "x", false, Complete, nullptr},
        {"@", "%", false, Complete, nullptr},
        // Literals: either case matches, the picture's own character is stored; a blank
        // matches any literal.
        {"AB", "ab", false, Complete, "AB"},
        {"ab", "AB", false, Complete, "ab"},
        {"AB", "a ", false, Complete, "AB"},
        {"AB", "ac", false, Error, "Ac"},  // stores made before the failure stay
        {"#-#", "1 2", false, Complete, "1-2"},
        {"#-#", "1x", false, Error, nullptr},
        // Escaped characters are literals.
        {";#", "#", false, Complete, nullptr},
        {";#", "1", false, Error, nullptr},
        {";*#", "*5", false, Complete, nullptr},
        {";*", "*", false, Complete, nullptr},
        {"#;,#", "1,2", false, Complete, nullptr},
        // Counted and free repetitions.
        {"*3#", "12", false, Incomplete, nullptr},
        {"*3#", "123", false, Complete, nullptr},
        {"*3#", "1234", false, Error, nullptr},
        {"*#", "12345", false, Complete, nullptr},
        {"*#", "12a", false, Error, nullptr},
        {"*&", "abc", false, Complete, "ABC"},
        {"*2{#?}", "1a2", false, Incomplete, nullptr},
        {"*2{#?}", "1a2b", false, Complete, nullptr},
        {"*{#?}", "1a2b3c", false, Complete, nullptr},
        {"*{#?}", "1a2", false, Incomplete, nullptr},
        {"*99999999999#", "12345", false, Complete, nullptr},  // too large: no count
        {"#*#", "1", false, Complete, nullptr},                // free repetition is optional
        // Groups, optional groups, alternatives.
        {"{#?}", "1a", false, Complete, nullptr},
        {"{#?}", "a1", false, Error, nullptr},
        {"#[#]", "1", false, Complete, nullptr},
        {"#[#]", "12", false, Complete, nullptr},
        {"#[#]", "123", false, Error, nullptr},
        {"[#]#", "1", false, Incomplete, nullptr},  // the optional part takes the digit
        {"[#]#", "12", false, Complete, nullptr},
        {"[#]?", "a", false, Complete, nullptr},  // optional group passed over
        {"#,?", "a", false, Complete, nullptr},
        {"#,?", "1", false, Complete, nullptr},
        {"#,?", "%", false, Error, nullptr},
        {"{AB,CD}", "cd", false, Complete, "CD"},
        {"{AB,CD}", "c", false, Incomplete, "C"},
        {"{12,1}", "1", false, Complete, nullptr},  // complete, though "2" could follow
        // Empty texts and malformed pictures.
        {"#", "", false, Empty, nullptr},
        {"#", nullptr, false, Empty, nullptr},
        {"*", "1", false, Syntax, nullptr},
        {"*", nullptr, false, Syntax, nullptr},
        {"[#", "1", false, Syntax, nullptr},
        {"#]", "1", false, Syntax, nullptr},
        {"{#", "1", false, Syntax, nullptr},
        {"#;", "1", false, Syntax, nullptr},
        {"#*", "1", false, Syntax, nullptr},
        {"", "1", false, Syntax, nullptr},
        {";[#", "[1", false, Complete, nullptr},  // an escaped bracket is not counted
        // Auto-fill appends the literals that must follow, not after an optional part.
        {"##-##", "12", true, Incomplete, "12-"},
        {"##-##", "12", false, Incomplete, nullptr},
        {"##-##", "1", true, Incomplete, nullptr},
        {"#;*;##", "1", true, Incomplete, "1*#"},
        {"#;*;##", "1*#5", true, Complete, nullptr},
        {"#[#]-", "12", true, Complete, "12-"},
        {"{12,1}-", "1", true, Incomplete, nullptr},
        {"{12,1}-", "12", true, Complete, "12-"},
        // Characters left over after the re-match of an auto-fill are an error, as they are
        // when that text is checked again: the blank took the second alternative's "a", the
        // re-match of "aa" takes the first.
        {"&,aa#", " ", true, Error, "Aa"},
        {"&,aa#", "Aa", false, Error, nullptr},
        // A blank takes the literal, and the text it leaves takes another path when checked
        // again: the answer is that of the text as it ends up. "3" is incomplete, since "*#"
        // takes the digit; "a" of the second alternative becomes "A" of the first.
        {"*#3", " ", true, Incomplete, "3"},
        {"*#3", " ", false, Incomplete, "3"},
        {"*#3", "3", false, Incomplete, nullptr},
        {"*[#]3", " ", false, Incomplete, "3"},
        {"&,a", " ", false, Complete, "A"},
        {"&,a", " ", true, Complete, "A"},
        {"@[&]a", "  ", false, Incomplete, " A"},
        {"&,a2", " 2", false, Error, "A2"},
        {"&,a2", "a2", false, Error, "A2"},
    };
    RunTable(cases, sizeof cases / sizeof cases[0]);
}

TEST(PictureMask, AddressPicture) {
    EXPECT_EQ(OctetPicture(), wxString("{25[0,1,2,3,4,5],2[0,1,2,3,4]#,1##,##,#}"));
    const wxString address = AddressPicture();
    EXPECT_EQ(address,
              OctetPicture() + "." + OctetPicture() + "." + OctetPicture() + "." + OctetPicture());
    EXPECT_TRUE(PictureMatcher(address).CheckSyntax());

    const Case cases[] = {
        {nullptr, "192.168.0.1", false, Complete, nullptr},
        {nullptr, "10.0.0.255", false, Complete, nullptr},
        {nullptr, "1.2.3.4", false, Complete, nullptr},
        {nullptr, "0.0.0.0", false, Complete, nullptr},
        {nullptr, "255.255.255.255", false, Complete, nullptr},
        {nullptr, "249.250.199.99", false, Complete, nullptr},
        {nullptr, "127.0.0.1", false, Complete, nullptr},
        {nullptr, "", false, Empty, nullptr},
        {nullptr, "192.168", false, Incomplete, nullptr},
        {nullptr, "192.168.", false, Incomplete, nullptr},
        {nullptr, "192.168.1", false, Incomplete, nullptr},
        {nullptr, "25", false, Incomplete, nullptr},
        {nullptr, "256.1.1.1", false, Error, nullptr},
        {nullptr, "256", false, Error, nullptr},
        {nullptr, "300.1.1.1", false, Error, nullptr},
        {nullptr, "1.2.3.256", false, Error, nullptr},
        {nullptr, "1.2.3.4.5", false, Error, nullptr},
        {nullptr, "1.2.3.4a", false, Error, nullptr},
        {nullptr, "1..2.3", false, Error, nullptr},
        {nullptr, "a", false, Error, nullptr},
        {nullptr, "19a", false, Error, nullptr},
        {nullptr, "-1.2.3.4", false, Error, nullptr},
        // A blank stands for the literal the picture expects there.
        {nullptr, "192 ", false, Incomplete, "192."},
        {nullptr, "192 168 0 1", false, Complete, "192.168.0.1"},
        {nullptr, "2 ", false, Incomplete, "25"},
    };
    RunTable(cases, sizeof cases / sizeof cases[0], address);
}

// A free repetition whose element can match without taking input must still end.
TEST(PictureMask, RepetitionWithoutProgressEnds) {
    const Case cases[] = {
        {"*[#]", "a", false, Error, nullptr},
        {"*[#]", "12", false, Complete, nullptr},
        {"*[#]x", "x", false, Complete, nullptr},
        {"*[#]x", "12X", false, Complete, "12x"},
        {"*{}", "x", false, Error, nullptr},
        {"*{}x", "x", false, Complete, nullptr},
        // The first alternative matches nothing at "a", so the repetition stops there.
        {"*{[#],[?]}", "1a2b", false, Error, nullptr},
        {"*{#,?}", "1a2b", false, Complete, nullptr},
        {"*{*[#]}", "a", false, Error, nullptr},
        {"*{*[#]}", "123", false, Complete, nullptr},
        {"*[*[#]]-", "12-", false, Complete, nullptr},
        {"*[#]", "", false, Empty, nullptr},
    };
    RunTable(cases, sizeof cases / sizeof cases[0]);
}

// Typing the address one character at a time, as the validator checks it.
TEST(PictureMask, AddressTypedCharacterByCharacter) {
    PictureMatcher m(AddressPicture());
    wxString text;
    for (const char ch : std::string("192.168.0.1")) {
        wxString next = text + wxUniChar(ch);
        const PictureResult r = m.CheckPicture(&next, false);
        ASSERT_NE(r, Error) << "at '" << next.utf8_string() << "'";
        text = next;
    }
    EXPECT_EQ(text, "192.168.0.1");
    wxString bad = "25";
    ASSERT_EQ(m.CheckPicture(&bad, false), Incomplete);
    bad += "6";
    EXPECT_EQ(m.CheckPicture(&bad, false), Error);
}

// The rule every address field takes its text by: the text as it stands, no blank standing for
// a literal of the picture.
TEST(PictureMask, DottedAddressRule) {
    const struct {
        const char* text;
        bool address;
    } cases[] = {
        {"192.168.0.10", true},  {"0.0.0.0", true},         {"255.255.255.255", true},
        {"10.0.0.255", true},    {"1.2.3.4", true},         {"", false},
        {" 255.255.0.0", false}, {"255.255.0.0 ", false},   {"255 .255.0.0", false},
        {"255. 255.0.0", false}, {"127.0.0.256", false},    {"256.1.1.1", false},
        {"1.2.3", false},        {"1.2.3.4.5", false},      {"1..2.3", false},
        {"1.2.3.", false},       {".1.2.3", false},         {"01.2.3.4", false},
        {"1.2.3.00", false},     {"1234.1.1.1", false},     {"1.2.3.4a", false},
        {"-1.2.3.4", false},     {"+1.2.3.4", false},       {"1,2,3,4", false},
        {"192 168 0 1", false},  {"\xd9\xa1.2.3.4", false},  // an Arabic-Indic one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDottedAddress(wxString::FromUTF8(c.text)), c.address) << '"' << c.text << '"';
        // The picture takes every such address as it stands.
        if (c.address) {
            wxString text = wxString::FromUTF8(c.text);
            EXPECT_EQ(PictureMatcher(AddressPicture()).CheckPicture(&text, false), Complete);
            EXPECT_EQ(text, wxString::FromUTF8(c.text));
        }
    }
}
