// Whole-file XML saves: the document as UTF-8 with an indent of 2, and a failed save that
// reports false and leaves the old file byte for byte.
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "device/whole_file.h"
#include "device/xml_file.h"
#include "support/test_support.h"

namespace {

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
    wxLogNull quiet;
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        SCOPED_TRACE(int(op));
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
    wxXmlDocument empty;
    EXPECT_FALSE(SaveXmlDocument(empty, wxString::FromUTF8(path)));
    EXPECT_EQ(qeltest::ReadFile(path), old);
}

}  // namespace
