// Whole-file XML saves: the document as UTF-8 with an indent of 2, and a failed save that
// reports false and leaves the old file byte for byte. Guarded loads: the program's own files
// pass, files beyond the limits are refused before the toolkit parses them.
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "device/device_profile.h"
#include "device/device_record.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "device/xml_file.h"
#include "support/hostile_xml.h"
#include "support/test_support.h"

namespace {

// Builds a root with one child, whose attribute carries the text under test. The nodes are made
// with new and handed over: AddChild and SetRoot make the document their owner, so nothing is
// deleted here.
wxXmlDocument Sample(const wxString& comment) {
    wxXmlDocument doc;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "DeviceProfile");
    auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, "DevInfo");
    child->AddAttribute("comment", comment);
    root->AddChild(child);
    doc.SetRoot(root);
    return doc;
}

class XmlFile : public ::testing::Test {
  protected:
    // Runs even after a failed ASSERT, so an armed fault can't leak into the next test.
    void TearDown() override { ClearFileFaults(); }
    qeltest::TempDir m_dir;
};

TEST_F(XmlFile, SavesUtf8IndentedAndLoadsBack) {
    const std::string path = m_dir.file("p.pro");
    wxXmlDocument doc = Sample(wxS("Прибор №1"));
    wxString error;
    ASSERT_TRUE(SaveXmlDocument(doc, wxString::FromUTF8(path), &error)) << error;
    const std::string text = qeltest::ReadFile(path);
    EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
    // The line break and two blanks before the child pin the indent; the literal Cyrillic shows
    // that the text is written as UTF-8 and not as character references.
    EXPECT_NE(text.find("\n  <DevInfo comment=\"Прибор №1\"/>"), std::string::npos) << text;
    wxXmlDocument back;
    ASSERT_TRUE(back.Load(wxString::FromUTF8(path)));
    EXPECT_EQ(back.GetRoot()->GetChildren()->GetAttribute("comment"), wxS("Прибор №1"));
}

TEST_F(XmlFile, FailedSaveReportsFalseAndKeepsTheOldFile) {
    const std::string path = m_dir.file("p.pro");
    wxXmlDocument first = Sample("old");
    ASSERT_TRUE(SaveXmlDocument(first, wxString::FromUTF8(path)));
    const std::string old = qeltest::ReadFile(path);
    // Keeps the toolkit's log messages about the provoked failures out of the test output.
    wxLogNull quiet;
    // One round for each stage of a save. The old content must survive all three, even a failure
    // at the rename, when the new content has already been written.
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        SCOPED_TRACE(int(op));
        // Clearing first drops the fault of the previous round, so that only the one armed next
        // can cause the failure.
        ClearFileFaults();
        FailFileOp(op, 1);
        wxXmlDocument next = Sample("new");
        wxString error;
        EXPECT_FALSE(SaveXmlDocument(next, wxString::FromUTF8(path), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(qeltest::ReadFile(path), old);
    }
    // A document without a root is not saved at all.
    ClearFileFaults();
    // The faults are cleared by now, so the refusal comes from the missing root alone.
    wxXmlDocument empty;
    EXPECT_FALSE(SaveXmlDocument(empty, wxString::FromUTF8(path)));
    EXPECT_EQ(qeltest::ReadFile(path), old);
}

// Nested(2) gives <a><a></a></a>, so the argument is exactly the deepest level reached; 0 gives an
// empty string.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// The names are numbered because XML forbids a repeated attribute in one element: Attributes(2)
// gives <a k0='v' k1='v'/>.
std::string Attributes(size_t n) {
    std::string s = "<a";
    for (size_t i = 0; i < n; ++i) s += " k" + std::to_string(i) + "='v'";
    return s + "/>";
}

std::string Repeat(const std::string& part, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += part;
    return s;
}

// The pairs around each limit show what is counted. 186 elements of 300 attributes (55800) pass
// and 200 (60000) do not, though each is far below 4096, so attributes are also summed over the
// document. 4000 short lines are only 8000 bytes yet are refused, while one text of 65536 bytes
// passes, so the pieces of a text count as well as its size.
TEST(XmlLimits, WhatPassesAndWhatIsRefused) {
    const std::string text(64 * 1024, 'x');
    const struct Case {
        const char* name;
        // A std::string, so that a case can hold NUL bytes. Those cases pass the length 8
        // explicitly, as a plain literal would end at its first NUL.
        std::string xml;
        bool passes;
    } cases[] = {
        {"flat", "<?xml version=\"1.0\"?>\n<r a=\"1\"><b/></r>", true},
        {"depth at the limit", Nested(kMaxXmlDepth), true},
        {"one level deeper", Nested(kMaxXmlDepth + 1), false},
        {"empty elements add no depth", "<r>" + Repeat("<a/>", 1000) + "</r>", true},
        {"closed elements give their depth back", "<r>" + Repeat(Nested(20), 100) + "</r>", true},
        {"markup in comments, CDATA and values counts not",
         "<r v='" + Repeat("<a>", 50) + "'><!--" + Repeat("<a>", 50) + "--><![CDATA[" +
             Repeat("<a>", 50) + "]]></r>",
         true},
        {"an element of 4096 attributes", "<r>" + Attributes(4096) + "</r>", true},
        {"an element of 4097", "<r>" + Attributes(4097) + "</r>", false},
        {"many elements of 300", "<r>" + Repeat(Attributes(300), 186) + "</r>", true},
        {"more elements of 300", "<r>" + Repeat(Attributes(300), 200) + "</r>", false},
        {"a text of 64 KiB", "<r>" + text + "</r>", true},
        {"two texts of 64 KiB", "<r>" + text + "<b/>" + text + "</r>", true},
        {"four texts of 64 KiB", "<r>" + Repeat(text + "<b/>", 4) + "</r>", false},
        {"a text of 2000 lines", "<r>" + Repeat("x\n", 2000) + "</r>", true},
        {"a text of 4000 lines", "<r>" + Repeat("x\n", 4000) + "</r>", false},
        {"references piece a text too", "<r>" + Repeat("&amp;", 2000) + "</r>", false},
        {"blanks alone make no text", "<r>" + Repeat(" \n", 100000) + "</r>", true},
        {"a text joins over a processing instruction", "<r>" + text + "<?p?>" + text + "</r>",
         false},
        {"a document type", "<!DOCTYPE r [<!ENTITY e \"<a>\">]><r/>", false},
        {"a NUL byte", std::string("<r>\0</r>", 8), false},
        {"UTF-16", std::string("<\0r\0/\0>\0", 8), false},
        {"malformed is the parser's", "<r <<< '", true},
    };
    // The check only guards against excess: malformed input may pass it and is left for the parser
    // to reject. EXPECT lets the remaining cases run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(XmlWithinLimits(c.xml.data(), c.xml.size()), c.passes) << c.name;
}

// Guards against limits set too tight: whatever the program writes itself, it must be able to load
// again.
TEST(XmlLimits, TheProgramsOwnFilesPass) {
    qeltest::TempDir dir;
    DeviceProfile p;
    ApplyFreshLayout(&p);
    p.settings.valid = true;
    wxXmlDocument profile, settings;
    // Both writers report success as 0, unlike the save functions below, which return true.
    ASSERT_EQ(WriteProfileXml(profile, p), 0);
    ASSERT_EQ(WriteSettingsXml(settings, p.settings), 0);
    std::vector<DeviceRecord> devices(500, DeviceRecord::NewDevice());
    // U+0416 takes two bytes in UTF-8, so each comment is 400 bytes and the 500 devices hold
    // 200000 bytes of comments.
    for (DeviceRecord& d : devices) d.comment = wxString(200, wxUniChar(0x416));
    ASSERT_TRUE(SaveXmlDocument(profile, dir.file("p.pro")));
    ASSERT_TRUE(SaveXmlDocument(settings, dir.file("s.xml")));
    ASSERT_TRUE(WriteDevList(dir.file("devlist.xml"), devices));
    for (const char* name : {"p.pro", "s.xml", "devlist.xml"}) {
        wxXmlDocument doc;
        wxString error;
        EXPECT_TRUE(LoadXmlDocument(doc, dir.file(name), &error)) << name << ": " << error;
        EXPECT_TRUE(doc.GetRoot()) << name;
    }
}

TEST(XmlLimits, HostileFilesAreRefusedAndLeftAsTheyWere) {
    qeltest::TempDir dir;
    // Each entry is a name and its bytes. The name is also used as the file name, so it must be
    // unique and valid as one.
    auto files = qeltest::HostileXmlFiles("Report");
    files.push_back({"not xml", "<Report><Defs"});
    // Empty bytes mark the entry that is created as a folder, which tests a path that exists but
    // can't be read as a file.
    files.push_back({"a folder", ""});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        if (bytes.empty()) {
            ASSERT_TRUE(wxMkdir(path));
        } else {
            qeltest::WriteFile(path, bytes);
        }
        wxXmlDocument doc;
        wxString error;
        EXPECT_FALSE(LoadXmlDocument(doc, path, &error));
        EXPECT_FALSE(error.empty());
        // A refused load leaves no root, so a caller can't go on with a partly read tree.
        EXPECT_FALSE(doc.GetRoot());
        // The folder has no content to compare.
        if (!bytes.empty()) {
            EXPECT_EQ(qeltest::ReadFile(path), bytes);
        }
    }
    // The error argument is optional; a missing file must still report false without it.
    wxXmlDocument doc;
    EXPECT_FALSE(LoadXmlDocument(doc, dir.file("missing.xml")));
}

}  // namespace
