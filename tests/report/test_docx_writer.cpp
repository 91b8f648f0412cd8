// The DOCX writer on small templates built here: fields, warnings, the appendix, the package
// order and the failures that must leave an older report as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "report/docx_writer.h"
#include "report/report_dictionary.h"
#include "report/report_messages.h"
#include "support/fifo_trap.h"
#include "support/log_db_builder.h"
#include "support/test_support.h"

namespace {

// One zip entry read back from a package. The CRC and the compressed size are kept beside the
// unpacked data because equal data alone would not show that an entry had been packed again on its
// way into the report.
struct Entry {
    std::string name, data;
    uint32_t crc = 0;
    wxFileOffset compressed = 0;
};

// In the order WriteTemplate puts them, with word/document.xml between the first and the second.
// The test of the package order expects the same sequence in the report, so a reordering here must
// be matched there.
const char* const kOther[] = {"[Content_Types].xml", "docProps/app.xml", "word/styles.xml"};

// A package with word/document.xml second, a comment, and the other parts compressed.
void WriteTemplate(const std::string& path, const std::string& document, bool withDocument = true) {
    wxFFileOutputStream file(path);
    wxZipOutputStream zip(file);
    zip.SetComment("template comment");
    // PutNextEntry closes the entry before it, so only the last one waits for zip.Close().
    auto put = [&zip](const std::string& name, const std::string& data) {
        zip.PutNextEntry(name);
        zip.Write(data.data(), data.size());
    };
    put(kOther[0], "<Types>content types, repeated repeated repeated repeated</Types>");
    if (withDocument) put("word/document.xml", document);
    put(kOther[1], "<Properties>app</Properties>");
    put(kOther[2], std::string(2000, 'x') + "<w:styles/>");
    zip.Close();
}

// Unpacks the whole package into memory, keeping the order in which the stream yields the entries,
// which the package order test relies on.
std::vector<Entry> ReadPackage(const std::string& path, std::string* comment = nullptr) {
    std::vector<Entry> out;
    wxFFileInputStream file(path);
    wxZipInputStream zip(file);
    // A zip keeps its comment at the very end. It can be asked for before the entries are read
    // only because a file stream can seek.
    if (comment) *comment = zip.GetComment().utf8_string();
    std::unique_ptr<wxZipEntry> e;
    // GetNextEntry passes ownership to the caller and gives null after the last entry. reset
    // returns nothing, so the comma makes the pointer itself the loop condition.
    while (e.reset(zip.GetNextEntry()), e) {
        wxMemoryOutputStream m;
        zip.Read(m);
        Entry x;
        x.name = e->GetInternalName().utf8_string();
        x.data.resize(m.GetSize());
        if (!x.data.empty()) m.CopyTo(&x.data[0], x.data.size());
        x.crc = e->GetCrc();
        x.compressed = e->GetCompressedSize();
        out.push_back(x);
    }
    return out;
}

std::string DocumentOf(const std::string& path) {
    for (const Entry& e : ReadPackage(path))
        if (e.name == "word/document.xml") return e.data;
    return "<none>";
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

// Gives each test a folder of its own with three separate places: templates in REP, the report in
// out, and the log database at the top. Nothing but the writer's output belongs in out, so a
// leftover temporary file there shows up in FilesInOut().
class DocxWriter : public testing::Test {
  protected:
    void SetUp() override {
        m_tplDir = m_dir.file("REP");
        wxFileName::Mkdir(m_tplDir);
        m_report = m_dir.file("out/report.docx");
        wxFileName::Mkdir(m_dir.file("out"));
        ReportSettings s;
        // One day from midnight to midnight. The appendix tests place events exactly on both
        // edges, so changing these dates changes which rows they expect.
        s.m_start = wxDateTime(5, wxDateTime::Mar, 2021, 0, 0, 0);
        s.m_end = wxDateTime(6, wxDateTime::Mar, 2021, 0, 0, 0);
        s.m_periodIndex = 0;
        s.m_labName = "Lab";
        // Holds the XML special characters on purpose: the appendix heading must show them
        // escaped.
        s.m_protocolNumber = "7<&>";
        s.m_protocolDate = wxS("01.02.2021");
        s.m_dbFile = m_dir.file("log.db");
        s.m_reportFile = m_report;
        // Comes after the last setting because the dictionary is filled from them: #lname# later
        // prints "Lab". Tests then overwrite single tags in m_ctx.
        BuildReportDictionary(m_ctx, s);
    }
    // An armed fault must not reach the next test, even when an assertion ended this one early.
    void TearDown() override { ClearFileFaults(); }

    std::string Tpl(const char* name = "rep_gost.docx") const { return m_tplDir + "/" + name; }
    int Write() { return WriteDocxReportFile(m_ctx, m_tplDir); }
    // Files left in the report's folder.
    size_t FilesInOut() const {
        // With its default flags GetAllFiles takes hidden names and descends into subfolders, but
        // lists no folders.
        wxArrayString f;
        wxDir::GetAllFiles(m_dir.file("out"), &f);
        return f.size();
    }

    qeltest::ScopedTz m_tz{"UTC"};
    qeltest::TempDir m_dir;
    std::string m_tplDir, m_report;
    ReportContext m_ctx;
    RecordingReportMessages m_boxes;
};

const char* const kBody = "<w:document><w:body>";
const char* const kEnd = "</w:body></w:document>";

// A field may be cut at any point by run borders, as word processors do. The four runs "#", "ls",
// "name", "#" must come out as one run with the value, and the three fields in a single run are
// each replaced in place.
TEST_F(DocxWriter, FieldsInOneRunAndOverFourRuns) {
    m_ctx.m_tags["lsname"]->m_text = "Short";
    // The kind goes with the format: kind 1 prints 1.234 through "%.2f" as 1.23, and kind 2 prints
    // 7.9 through "%d" as 7, cut and not rounded. The tag duf1 is left unset to get the no-data
    // text.
    m_ctx.m_tags["duf0"]->m_kind = 1;
    m_ctx.m_tags["duf0"]->m_value = 1.234;
    m_ctx.m_tags["duf0"]->m_format = "%.2f";
    m_ctx.m_tags["dp0"]->m_kind = 2;
    m_ctx.m_tags["dp0"]->m_value = 7.9;
    m_ctx.m_tags["dp0"]->m_format = "%d";
    const std::string doc =
        std::string(kBody) + "<w:p><w:r><w:t>#lname#</w:t></w:r></w:p>" +
        "<w:p><w:r><w:t>#</w:t></w:r><w:r><w:t>ls</w:t></w:r><w:r><w:t>name</w:t></w:r>"
        "<w:r><w:t>#</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>#duf0#;#dp0#;#duf1#</w:t></w:r></w:p>" +
        kEnd;
    WriteTemplate(Tpl(), doc);
    ASSERT_EQ(Write(), 0);
    // The no-data text holds two hashes itself. No warning here means that inserted text is not
    // searched for fields again.
    EXPECT_TRUE(m_boxes.Calls().empty());
    EXPECT_EQ(DocumentOf(m_report), std::string(kBody) + "<w:p><w:r><w:t>Lab</w:t></w:r></w:p>" +
                                        "<w:p><w:r><w:t>Short</w:t></w:r></w:p>" +
                                        "<w:p><w:r><w:t>1.23;7; #нет данных# </w:t></w:r></w:p>" +
                                        kEnd);
    // A successful write empties the dictionary, so a second Write() on this context would have no
    // tags to fill in.
    EXPECT_TRUE(m_ctx.m_tags.empty());
}

// Three cases in one text: a known tag is replaced with its text escaped, an unknown one is
// dropped with a warning, which leaves two spaces between "b" and "c", and the last hash, having
// no partner, stays. The warning does not stop the report: Write() still returns 0.
TEST_F(DocxWriter, OddHashUnknownTagAndEscapedText) {
    m_ctx.m_tags["lname"]->m_text = "<&>\"";
    WriteTemplate(Tpl(), std::string(kBody) + "<w:t>a #lname# b #nosuchtag# c # d</w:t>" + kEnd);
    ASSERT_EQ(Write(), 0);
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].text, wxS("Неизвестный tag в шаблоне - nosuchtag"));
    EXPECT_EQ(m_boxes.Calls()[0].caption, wxS("Предупреждение"));
    EXPECT_EQ(DocumentOf(m_report),
              std::string(kBody) + "<w:t>a &lt;&amp;&gt;&quot; b  c # d</w:t>" + kEnd);
}

TEST_F(DocxWriter, DocumentLastOtherEntriesByteEqualCommentKept) {
    WriteTemplate(Tpl(), std::string(kBody) + kEnd);
    ASSERT_EQ(Write(), 0);
    const std::vector<Entry> in = ReadPackage(Tpl());
    std::string comment;
    const std::vector<Entry> out = ReadPackage(m_report, &comment);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out.back().name, "word/document.xml");
    EXPECT_EQ(comment, "template comment");
    // Looked up by name, since the document's move to the end shifts the positions of the parts
    // after it.
    std::map<std::string, Entry> byName;
    for (const Entry& e : in) byName[e.name] = e;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].name, kOther[i]);
        EXPECT_EQ(out[i].data, byName[out[i].name].data);
        EXPECT_EQ(out[i].crc, byName[out[i].name].crc);
        EXPECT_EQ(out[i].compressed, byName[out[i].name].compressed);
    }
}

TEST_F(DocxWriter, AppendixWithoutEvents) {
    { qeltest::LogDbBuilder db(m_dir.file("log.db")); }
    m_ctx.m_eventAppendix = 1;
    const std::string sect = "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>";
    WriteTemplate(Tpl(), std::string(kBody) + "<w:p/>" + sect + kEnd);
    ASSERT_EQ(Write(), 0);
    EXPECT_TRUE(m_boxes.Calls().empty());
    const std::string d = DocumentOf(m_report);
    // Before the body-level section properties, which stay the body's last child.
    EXPECT_NE(d.find("</w:tbl>" + sect + kEnd), std::string::npos) << d;
    EXPECT_NE(d.find("ДОПОЛНИТЕЛЬНОЕ ПРИЛОЖЕНИЕ К ПРОТОКОЛУ № 7&lt;&amp;&gt;\t</w:t>"),
              std::string::npos);
    EXPECT_NE(d.find("<w:t>от 01.02.2021 </w:t>"), std::string::npos);
    EXPECT_NE(d.find("Таблица журнала событий"), std::string::npos);
    EXPECT_NE(d.find("<w:tblStyle w:val=\"17\"/>"), std::string::npos);
    EXPECT_EQ(Count(d, "<w:tr>"), 1u);  // the header row only
    for (const char* h : {"<w:t>#</w:t>", "<w:t>Дата окончания</w:t>", "<w:t>Тип</w:t>",
                          "<w:t>Длительность, с</w:t>", "<w:t>Величина, %</w:t>"})
        EXPECT_NE(d.find(h), std::string::npos) << h;
}

// Rows are inserted out of date order. Durations are stored in milliseconds and shown in seconds:
// 600 gives 0.6, and 66036, more than 16 bits hold, gives 66.036. The magnitude's scale depends on
// the type: for types 0 and 2 it is divided by 100 (4523 gives 45.23), for type 1 by 10 (1250
// gives 125).
TEST_F(DocxWriter, AppendixRowsInDateOrder) {
    {
        qeltest::LogDbBuilder db(m_dir.file("log.db"));
        db.Event(30, "2021-03-05 14:00:00", 1, 600, 1250);
        db.Event(20, "2021-03-05 10:00:00", 0, 66036, 4523);
        db.Event(40, "2021-03-05 16:00:00", 2, 200000, 10000);
        db.Event(41, "2021-03-05 17:00:00", 0, 100, 2000, 1);  // Val1 not 0
        db.Event(42, "2021-03-06 00:00:00", 0, 100, 2000);     // at the end: next period
        db.Event(43, "2021-03-04 23:59:59", 0, 100, 2000);     // before the start
        db.Event(10, "2021-03-05 00:00:00", 0, 150, 1500);     // at the start: in
    }
    m_ctx.m_eventAppendix = 1;
    WriteTemplate(Tpl(), std::string(kBody) + "<w:p/>" + kEnd);
    ASSERT_EQ(Write(), 0);
    EXPECT_TRUE(m_boxes.Calls().empty());
    const std::string d = DocumentOf(m_report);
    // The header row and the events 10, 20, 30 and 40.
    EXPECT_EQ(Count(d, "<w:tr>"), 5u);
    const char* cells[] = {"<w:t>10</w:t>",          "<w:t>2021-03-05 00:00:00</w:t>",
                           "<w:t>0.15</w:t>",        "<w:t>15</w:t>",
                           "<w:t>20</w:t>",          "<w:t>2021-03-05 10:00:00</w:t>",
                           "<w:t>провал</w:t>",      "<w:t>66.036</w:t>",
                           "<w:t>45.23</w:t>",       "<w:t>30</w:t>",
                           "<w:t>перенапряж.</w:t>", "<w:t>0.6</w:t>",
                           "<w:t>125</w:t>",         "<w:t>40</w:t>",
                           "<w:t>прерывание</w:t>",  "<w:t>200</w:t>",
                           "<w:t>100</w:t>"};
    // Each search starts where the previous cell was found, so the cells must appear in this
    // order, though others may stand between them.
    size_t last = 0;
    for (const char* c : cells) {
        const size_t p = d.find(c, last);
        ASSERT_NE(p, std::string::npos) << c;
        last = p;
    }
    for (const char* absent : {"<w:t>41</w:t>", "<w:t>42</w:t>", "<w:t>43</w:t>"})
        EXPECT_EQ(d.find(absent), std::string::npos) << absent;
    EXPECT_EQ(d.substr(d.size() - std::string(kEnd).size()), kEnd);
}

TEST_F(DocxWriter, AppendixWithoutEventTableShowsOneBoxAndWrites) {
    { qeltest::LogDbBuilder db(m_dir.file("log.db"), {0, 1, 2, 3}); }
    m_ctx.m_eventAppendix = 1;
    WriteTemplate(Tpl(), std::string(kBody) + "<w:p/>" + kEnd);
    ASSERT_EQ(Write(), 0);
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].caption, "Message");
    EXPECT_EQ(m_boxes.Calls()[0].text.BeforeFirst(':'), "1");
    EXPECT_NE(m_boxes.Calls()[0].text.Find("QelLog7"), wxNOT_FOUND);
    const std::string d = DocumentOf(m_report);
    // The table is closed right after its header row even though the query failed, so the document
    // stays well-formed.
    EXPECT_NE(d.find("</w:tr></w:tbl></w:body>"), std::string::npos);
}

TEST_F(DocxWriter, MissingTemplateOfTheVariant) {
    WriteTemplate(Tpl(), std::string(kBody) + kEnd);
    qeltest::WriteFile(m_report, "old report");
    // Selects the other template, rep_gostmm.docx, while only rep_gost.docx exists so far.
    m_ctx.m_minMaxLoad = 1;
    EXPECT_EQ(Write(), 1);
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].text, wxS("Файл шаблона не найден!"));
    EXPECT_EQ(m_boxes.Calls()[0].caption, wxS("Ошибка"));
    EXPECT_EQ(qeltest::ReadFile(m_report), "old report");
    // A failed write keeps the tags, which lets the same context succeed below once the template
    // is there.
    EXPECT_FALSE(m_ctx.m_tags.empty());

    WriteTemplate(Tpl("rep_gostmm.docx"), std::string(kBody) + "<w:t>#tmaxb0#</w:t>" + kEnd);
    EXPECT_EQ(Write(), 0);
    EXPECT_NE(DocumentOf(m_report).find("<w:t> </w:t>"), std::string::npos);
}

TEST_F(DocxWriter, UnreadableTemplateOrUnwritableReportKeepsTheOldReport) {
    const std::string good = std::string(kBody) + "<w:t>#lname#</w:t>" + kEnd;
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const std::string tpl = Tpl();
    const Case cases[] = {
        {"not a zip", [&] { qeltest::WriteFile(tpl, "this is no archive at all"); }},
        {"no document", [&] { WriteTemplate(tpl, good, false); }},
        {"damaged entry",
         [&] {
             // The padding lengthens the entry. The first match of the name is in the local
             // header, as the central directory comes last. The name takes 17 bytes, so offset 40
             // lies beyond it, and XOR with a nonzero mask changes each byte it touches.
             WriteTemplate(tpl, good + std::string(3000, ' '));
             std::vector<unsigned char> b = qeltest::ReadBytes(tpl);
             // Corrupt the stored data of word/document.xml (after its local header).
             const std::string s(b.begin(), b.end());
             const size_t at = s.find("word/document.xml");
             for (size_t i = at + 40; i < at + 60 && i < b.size(); ++i) b[i] ^= 0x5A;
             qeltest::WriteFile(tpl, std::string(b.begin(), b.end()));
         }},
        {"template is a folder",
         [&] {
             wxRemoveFile(tpl);
             wxFileName::Mkdir(tpl);
         }},
        {"open fails", [&] { WriteTemplate(tpl, good), FailFileOp(FileOp::Open, 1); }},
        {"write fails", [&] { WriteTemplate(tpl, good), FailFileOp(FileOp::Write, 1); }},
        {"rename fails", [&] { WriteTemplate(tpl, good), FailFileOp(FileOp::Rename, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder case leaves a directory at the template's name, where the next case could not
        // create its file.
        if (wxFileName::DirExists(tpl)) wxFileName::Rmdir(tpl);
        qeltest::WriteFile(m_report, "old report");
        c.prepare();
        m_boxes.Clear();
        EXPECT_EQ(Write(), 1);
        // Disarmed before the old report is read back for the checks below.
        ClearFileFaults();
        ASSERT_EQ(m_boxes.Calls().size(), 1u);
        EXPECT_EQ(m_boxes.Calls()[0].caption, wxS("Ошибка"));
        // The case's name decides which path the box must show: one containing "fails" expects the
        // report, the others the template. Name new cases accordingly.
        EXPECT_NE(m_boxes.Calls()[0].text.Find(
                      std::string(c.name).find("fails") != std::string::npos ? m_report : tpl),
                  wxNOT_FOUND)
            << m_boxes.Calls()[0].text;
        EXPECT_EQ(qeltest::ReadFile(m_report), "old report");
        EXPECT_EQ(FilesInOut(), 1u);
    }
}

// A FIFO or a folder at the template's name, the report's name or the log database's journal:
// refused with a box that names it and says why, without opening it; the FIFO stays where it
// is, an older report stays as it was.
TEST_F(DocxWriter, NamesThatHoldNoRegularFileAreRefusedByName) {
    { qeltest::LogDbBuilder db(m_dir.file("log.db")); }
    // No fields: a written report empties the dictionary.
    const std::string good = std::string(kBody) + "<w:p/>" + kEnd;
    // A bad template or report name stops the write with 1. A bad journal only spoils the
    // appendix, so the report is still written and the result is 0.
    const struct Case {
        const char* what;
        std::string name;
        bool fifo;
        int result;
        const char* caption;
    } cases[] = {
        {"template", Tpl(), true, 1, "Ошибка"},
        {"report", m_report, true, 1, "Ошибка"},
        {"report", m_report, false, 1, "Ошибка"},
        {"journal", m_dir.file("log.db-journal"), true, 0, "Message"},
        {"journal", m_dir.file("log.db-journal"), false, 0, "Message"},
    };
    const std::vector<unsigned char> db = qeltest::ReadBytes(m_dir.file("log.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.fifo ? " FIFO" : " folder"));
        std::remove(Tpl().c_str());
        std::remove(m_report.c_str());
        if (c.what != std::string("template")) WriteTemplate(Tpl(), good);
        // The appendix is what reads the log database, so it is switched on just for the journal
        // cases.
        m_ctx.m_eventAppendix = c.what == std::string("journal");
        // Declared outside the branch so that the trap lives through Write() and can be questioned
        // afterwards.
        std::unique_ptr<qeltest::FifoTrap> trap;
        if (c.fifo) {
            trap = std::make_unique<qeltest::FifoTrap>(c.name);
            ASSERT_TRUE(trap->Made());
        } else {
            ASSERT_TRUE(wxFileName::Mkdir(c.name));
        }
        m_boxes.Clear();
        EXPECT_EQ(Write(), c.result);
        ASSERT_EQ(m_boxes.Calls().size(), 1u);
        EXPECT_EQ(m_boxes.Calls()[0].caption, wxString::FromUTF8(c.caption));
        const wxString why = c.fifo ? wxS("это не обычный файл") : wxS("это папка, а не файл");
        const wxString text = m_boxes.Calls()[0].text;
        EXPECT_NE(text.Find(wxString::FromUTF8(c.name)), wxNOT_FOUND) << text;
        EXPECT_NE(text.Find(why), wxNOT_FOUND) << text;
        if (c.fifo) {
            EXPECT_FALSE(trap->Opened()) << "the FIFO was opened";
            EXPECT_TRUE(trap->StillThere()) << "the FIFO was replaced";
            trap.reset();
            EXPECT_TRUE(wxRemoveFile(c.name));
        } else {
            EXPECT_TRUE(wxFileName::DirExists(c.name));
            // Rmdir removes only an empty folder, so success also shows that nothing was put
            // inside.
            EXPECT_TRUE(wxFileName::Rmdir(c.name));
        }
        EXPECT_EQ(db, qeltest::ReadBytes(m_dir.file("log.db")));
        // Counted after the FIFO or folder is gone: one file is the written report, none means the
        // refusal left nothing behind.
        EXPECT_EQ(FilesInOut(), c.result == 0 ? 1u : 0u) << "a temporary was left";
    }
}

// The appendix goes before section properties that are a direct child of the body, otherwise
// before the body's closing tag. Properties inside a paragraph belong to an earlier section and
// must not attract it. Without a closing body tag there is no position, and npos is returned.
TEST(DocxAppendixPosition, SectionPropertiesAtTheBodyLevelOnly) {
    const std::string inPara =
        "<w:body><w:p><w:pPr><w:sectPr><w:cols/></w:sectPr></w:pPr></w:p></w:body>";
    EXPECT_EQ(DocxAppendixPosition(inPara), inPara.find("</w:body>"));
    const std::string atEnd =
        "<w:body><w:p/><w:sectPr w:rsidR=\"1\"><w:cols/></w:sectPr>\n"
        "</w:body>";
    EXPECT_EQ(DocxAppendixPosition(atEnd), atEnd.find("<w:sectPr"));
    const std::string selfClosing = "<w:body><w:p/><w:sectPr/></w:body>";
    EXPECT_EQ(DocxAppendixPosition(selfClosing), selfClosing.find("<w:sectPr"));
    EXPECT_EQ(DocxAppendixPosition("<w:body><w:p/>"), std::string::npos);
}

}  // namespace
