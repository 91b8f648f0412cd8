// The built templates: exactly their fields, whole in one run each, the table style and the
// page; and a filled report read back by python3-docx and by LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "report/docx_writer.h"
#include "report/report_dictionary.h"
#include "report/report_messages.h"
#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "tests/report/report_run_driver.h"

namespace {

// The tests open the two built report templates as zip archives and check their field markers,
// style, page section and companion parts. A fixture then fills a report from a small event log,
// writes both variants and looks for each printed text in what two independent readers return. A
// last test converts the templates to PDF and compares word counts to detect heading words broken
// by the layout. The helpers supply the two sides of these comparisons: archive contents, expected
// tag names, and words taken from XML or plain text. The external steps need soffice and pdftotext
// on the path, and the temporary directory holds their output and logs.
std::map<std::string, std::string> Entries(const std::string& path,
                                           std::vector<std::string>* order = nullptr) {
    std::map<std::string, std::string> out;
    wxFFileInputStream file(path);
    wxZipInputStream zip(file);
    std::unique_ptr<wxZipEntry> e;
    while (e.reset(zip.GetNextEntry()), e) {
        wxMemoryOutputStream m;
        zip.Read(m);
        std::string data(m.GetSize(), '\0');
        if (!data.empty()) m.CopyTo(&data[0], data.size());
        const std::string name = e->GetInternalName().utf8_string();
        if (order) order->push_back(name);
        out[name] = data;
    }
    return out;
}

// The rows a template holds: both 0-67, 91 and 122-1102; the plain one 76-90, the other
// 68-75 and 92-121.
std::set<std::string> ExpectedTags(bool minMax) {
    std::set<std::string> t;
    // Both ends are included, so range(91, 91) adds exactly one tag.
    auto range = [&t](int a, int b) {
        for (int i = a; i <= b; ++i) t.insert(kReportTagNames[i].utf8_string());
    };
    range(0, 67);
    range(91, 91);
    range(122, 1102);
    if (minMax) {
        range(68, 75);
        range(92, 121);
    } else {
        range(76, 90);
    }
    return t;
}

std::string Template(const char* name) { return std::string(QEL_BIN_DIR) + "/REP/" + name; }

TEST(ReportTemplates, ExactlyTheirFieldsEachWholeInOneRun) {
    for (bool minMax : {false, true}) {
        const char* name = minMax ? "rep_gostmm.docx" : "rep_gost.docx";
        SCOPED_TRACE(name);
        std::vector<std::string> order;
        auto parts = Entries(Template(name), &order);
        // A template that cannot be read yields no entries; stopping here keeps front() and back()
        // off an empty vector.
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), "[Content_Types].xml");
        EXPECT_NE(order.back(), "word/document.xml");
        // The reference stays valid through the later parts[...] lookups, because inserting into a
        // std::map does not move its elements.
        const std::string& doc = parts["word/document.xml"];
        // A multiset keeps repeats: the size check below then catches a field that occurs twice,
        // while the comparison as a set catches missing or unknown ones.
        std::multiset<std::string> found;
        size_t hashes = 0;
        // Markers are taken in pairs. For "#lname#" p is 0 and q is 6, so the name is the 5
        // characters from position 1; p then moves to q, so the closing mark is not taken for the
        // next opening one.
        for (size_t p = doc.find('#'); p != std::string::npos; p = doc.find('#', p + 1)) {
            ++hashes;
            const size_t q = doc.find('#', p + 1);
            ASSERT_NE(q, std::string::npos);
            ++hashes;
            found.insert(doc.substr(p + 1, q - p - 1));
            // Preserved, so the blanks at either end of a printed text stay.
            const std::string open = "<w:r><w:t xml:space=\"preserve\">";
            EXPECT_EQ(doc.substr(p - open.size(), open.size()), open);
            EXPECT_EQ(doc.substr(q + 1, 12), "</w:t></w:r>");
            p = q;
        }
        const std::set<std::string> expected = ExpectedTags(minMax);
        // Shared rows are 68 + 1 + 981 = 1050. The plain template adds 15 (76-90) for 1065; the
        // other adds 8 + 30 (68-75 and 92-121) for 1088.
        EXPECT_EQ(found.size(), minMax ? 1088u : 1065u);
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
        EXPECT_EQ(hashes, 2 * found.size());
        for (const auto& part : parts) {
            if (part.first == "word/document.xml") continue;
            EXPECT_EQ(part.second.find('#'), std::string::npos) << part.first;
        }
        // A missing styles part would give an empty string here, so the check fails normally. The
        // style must be both defined and used by a table.
        EXPECT_NE(parts["word/styles.xml"].find("w:styleId=\"17\""), std::string::npos);
        EXPECT_NE(doc.find("<w:tblStyle w:val=\"17\"/>"), std::string::npos);
        // A body-level section: A4, text width 11906 - 850 - 1202 = 9854 twips.
        const size_t sect = DocxAppendixPosition(doc);
        ASSERT_NE(sect, std::string::npos);
        EXPECT_EQ(doc.compare(sect, 9, "<w:sectPr"), 0);
        EXPECT_NE(doc.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>", sect), std::string::npos);
        EXPECT_NE(doc.find("w:right=\"850\"", sect), std::string::npos);
        EXPECT_NE(doc.find("w:left=\"1202\"", sect), std::string::npos);
        for (const char* p : {"_rels/.rels", "word/_rels/document.xml.rels", "word/settings.xml",
                              "docProps/core.xml", "docProps/app.xml"})
            EXPECT_EQ(parts.count(p), 1u) << p;
    }
}

// Every row gets a text of its own, a few numbers and texts XML must escape.
void FillAll(ReportContext& c) {
    // Fixed width and brackets keep the placeholders apart: "[v0012]" cannot be found inside
    // "[v0123]", so a hit proves that this very row was printed.
    for (int i = 0; i < kReportTagCount; ++i) {
        ReportRow& r = c.m_rows[i];
        r.m_kind = 0;
        r.m_text = wxString::Format("[v%04d]", i);
    }
    // Holds <, > and & beside Cyrillic letters, so it comes back unchanged only if the writer
    // escapes it and keeps the encoding right.
    c.m_tags["lname"]->m_text = wxS("[Лаборатория <Ток & Co>]");
    ReportRow* d = c.m_tags["duf0"];
    d->m_kind = 1;
    d->m_value = 4.567;
    d->m_format = "%.2f";
    ReportRow* n = c.m_tags["dp27"];
    n->m_kind = 2;
    n->m_value = 3.0;
    n->m_format = "%d";
}

std::string Printed(const ReportRow& r) {
    const wxString t = PrintReportRow(r);
    return t.utf8_string();
}

class ReportReadBack : public testing::Test {
  protected:
    // The builder is local, so it is destroyed before a test writes its first report. Both events
    // lie on 5 March 2021, inside the period that WriteReport sets.
    void SetUp() override {
        qeltest::LogDbBuilder db(m_dir.file("log.db"));
        db.Event(20, "2021-03-05 10:00:00", 0, 66036, 4523);
        db.Event(30, "2021-03-05 14:00:00", 1, 600, 1250);
    }
    // Writes the variant and returns the texts a reader must find in it.
    std::vector<std::string> WriteReport(bool minMax, const std::string& path) {
        ReportSettings s;
        s.m_start = wxDateTime(5, wxDateTime::Mar, 2021, 0, 0, 0);
        s.m_end = wxDateTime(6, wxDateTime::Mar, 2021, 0, 0, 0);
        s.m_dbFile = m_dir.file("log.db");
        s.m_reportFile = path;
        s.m_useMinMaxLoad = minMax;
        s.m_eventAppendix = true;
        ReportContext c;
        // The dictionary comes first because FillAll works on its rows and tags; FillAll then
        // replaces the values with known ones, and the expected texts are collected only after
        // that.
        BuildReportDictionary(c, s);
        FillAll(c);
        std::vector<std::string> texts;
        for (const std::string& tag : ExpectedTags(minMax))
            texts.push_back(Printed(*c.m_tags[tag]));
        // Must exist before the writer runs, so that a message raised during writing is recorded
        // and fails the check below.
        RecordingReportMessages boxes;
        EXPECT_EQ(WriteDocxReportFile(c, std::string(QEL_BIN_DIR) + "/REP"), 0);
        EXPECT_TRUE(boxes.Calls().empty());
        // These come from the event appendix rather than from template fields; for instance the
        // logged 66036 and 4523 are expected as 66.036 and 45.23.
        for (const char* t :
             {"ДОПОЛНИТЕЛЬНОЕ ПРИЛОЖЕНИЕ К ПРОТОКОЛУ", "Таблица журнала событий", "Дата окончания",
              "2021-03-05 10:00:00", "66.036", "45.23", "перенапряж.", "125"})
            texts.push_back(t);
        return texts;
    }
    // Set before SetUp runs and kept until the fixture is destroyed, so the local midnights built
    // in WriteReport are midnights in UTC.
    qeltest::ScopedTz m_tz{"UTC"};
    qeltest::TempDir m_dir;
};

TEST_F(ReportReadBack, Python3DocxAndLibreOfficeReadThePrintedTexts) {
    std::string docs;
    for (bool minMax : {false, true}) {
        const std::string name = minMax ? "mm" : "plain";
        const std::string path = m_dir.file(name + ".docx");
        const std::vector<std::string> texts = WriteReport(minMax, path);
        // Guards against a search over too few texts: 1065 or 1088 fields plus 8 appendix texts
        // give 1073 or 1096.
        ASSERT_GT(texts.size(), 1000u);
        docs += " " + path;

        const std::string got = qeltest::DocxText(m_dir, path);
        ASSERT_FALSE(got.empty()) << name;
        for (const std::string& t : texts)
            EXPECT_NE(got.find(t), std::string::npos) << name << " " << t;
        EXPECT_NE(got.find("[Лаборатория <Ток & Co>]"), std::string::npos);
        // 4.567 printed with "%.2f" gives 4.57; it is looked for only in the plain variant.
        if (!minMax) {
            EXPECT_NE(got.find("4.57"), std::string::npos);
        }
    }

    // UTF-8 text in the C run as well.
    const std::string cmd =
        "cd " + m_dir.path() + " && timeout 150 soffice -env:UserInstallation=file://" +
        m_dir.file("lo-profile") + " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
        m_dir.file("lo") + docs + " > " + m_dir.file("lo.log") + " 2>&1";
    // The exit status is also nonzero when timeout stops the conversion after 150 seconds. The
    // profile inside the temporary directory keeps the run apart from the user's own LibreOffice
    // profile.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << qeltest::ReadFile(m_dir.file("lo.log"));
    for (bool minMax : {false, true}) {
        const std::string name = minMax ? "mm" : "plain";
        const std::string txt = m_dir.file("lo/" + name + ".txt");
        ASSERT_TRUE(qeltest::FileExists(txt)) << qeltest::ReadFile(m_dir.file("lo.log"));
        const std::string got = qeltest::ReadFile(txt);
        // Runs again only to rebuild the same expected texts; the second file name leaves the
        // converted documents untouched.
        for (const std::string& t : WriteReport(minMax, m_dir.file(name + "2.docx")))
            EXPECT_NE(got.find(t), std::string::npos) << name << " " << t;
    }
}

// ---- the templates as LibreOffice lays them out -------------------------------------------------

// The text of XML character data (the five entities and numeric references of our templates).
std::string XmlText(const std::string& x) {
    std::string out;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] != '&') {
            out += x[i];
            continue;
        }
        const size_t end = x.find(';', i);
        const std::string name = x.substr(i + 1, end - i - 1);
        static const std::map<std::string, std::string> kNamed = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
        auto it = kNamed.find(name);
        // Names outside the table are copied through as written, so "&#160;" stays six characters.
        out += it != kNamed.end() ? it->second : "&" + name + ";";
        i = end;
    }
    return out;
}

// The texts of the runs between from and to, one paragraph after another with a blank between.
std::string RunTexts(const std::string& doc, size_t from, size_t to) {
    std::string out;
    // When nothing more is found, find returns npos, which is not below to, and the loop ends.
    for (size_t p = from; (p = doc.find("<w:", p)) < to; ++p) {
        // Comparing the fifth character too keeps out tags that merely begin alike, such as
        // <w:tbl> and <w:tr>.
        if (doc.compare(p, 5, "<w:t>") == 0 || doc.compare(p, 5, "<w:t ") == 0) {
            const size_t open = doc.find('>', p) + 1;
            const size_t close = doc.find("</w:t>", open);
            // Runs are joined without a blank, so a word divided over several runs becomes whole
            // again.
            out += XmlText(doc.substr(open, close - open));
        } else if (doc.compare(p, 5, "<w:p>") == 0 || doc.compare(p, 5, "<w:p ") == 0) {
            out += ' ';
        }
    }
    return out;
}

// The words of a text: runs of Latin or Cyrillic letters (UTF-8), of four letters or more.
std::vector<std::string> LongWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    size_t letters = 0;
    auto end = [&] {
        // Letters are counted apart from bytes: "Дата" takes 8 bytes but counts as 4 letters, just
        // enough to be kept.
        if (letters >= 4) words.push_back(word);
        word.clear();
        letters = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 'a' (0x61). Bytes from
        // 0x80 up stay above 'z'.
        const bool latin = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        // U+0400 to U+04FF: lead byte 0xD0 to 0xD3.
        const bool cyrillic = c >= 0xD0 && c <= 0xD3 && i + 1 < text.size();
        if (latin) {
            word += text[i];
            ++letters;
        } else if (cyrillic) {
            // Takes both bytes as one letter; the extra step of i skips the second byte, which
            // would otherwise end the word.
            word += text.substr(i, 2);
            ++letters;
            ++i;
        } else {
            end();
        }
    }
    // Needed for a word that runs up to the end of the text.
    end();
    return words;
}

size_t Occurrences(const std::vector<std::string>& words, const std::string& w) {
    return static_cast<size_t>(std::count(words.begin(), words.end(), w));
}

// Each word of four letters or more in a table's first row comes out whole: LibreOffice's layout
// of the template (PDF, read back line by line) holds it as often as the template does, so no
// cell has broken it over two lines.
TEST(ReportTemplates, EveryHeadingWordIsWholeInLibreOfficesLayout) {
    qeltest::TempDir dir;
    const char* const names[] = {"rep_gost", "rep_gostmm"};
    std::string docs;
    for (const char* name : names) docs += " " + Template((std::string(name) + ".docx").c_str());
    // One conversion for both templates.
    const std::string cmd = "cd " + dir.path() +
                            " && timeout 150 soffice -env:UserInstallation=file://" +
                            dir.file("lo-profile") + " --headless --convert-to pdf --outdir " +
                            dir.file("pdf") + docs + " > " + dir.file("lo.log") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << qeltest::ReadFile(dir.file("lo.log"));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string pdf = dir.file("pdf/" + std::string(name) + ".pdf");
        ASSERT_TRUE(qeltest::FileExists(pdf)) << qeltest::ReadFile(dir.file("lo.log"));
        const std::string text = dir.file(std::string(name) + ".txt");
        ASSERT_EQ(std::system(("pdftotext -enc UTF-8 " + pdf + " " + text).c_str()), 0);
        // A line break ends a word, so a heading such as "Напряжение" split as "Напря" and "жение"
        // is missing from this count.
        const std::vector<std::string> shown = LongWords(qeltest::ReadFile(text));

        // Copied, not bound by reference, because the map from Entries is gone after this
        // statement.
        const std::string doc =
            Entries(Template((std::string(name) + ".docx").c_str()))["word/document.xml"];
        // Counts over the whole document, since the PDF text also holds the heading words that
        // recur outside the first rows.
        const std::vector<std::string> all = LongWords(RunTexts(doc, 0, doc.size()));
        std::set<std::string> heads;
        size_t tables = 0;
        for (size_t t = doc.find("<w:tbl>"); t != std::string::npos;
             t = doc.find("<w:tbl>", t + 1)) {
            const size_t row = doc.find("<w:tr>", t);
            const size_t rowEnd = doc.find("</w:tr>", row);
            // Also stops the test when no row start is found, as the search from npos then fails
            // as well.
            ASSERT_NE(rowEnd, std::string::npos);
            for (const std::string& w : LongWords(RunTexts(doc, row, rowEnd))) heads.insert(w);
            ++tables;
        }
        // These lower bounds keep the comparison below from passing on an almost empty set of
        // headings.
        EXPECT_GE(tables, 10u);
        EXPECT_GT(heads.size(), 20u);
        for (const std::string& w : heads)
            EXPECT_EQ(Occurrences(all, w), Occurrences(shown, w)) << w;
    }
}

}  // namespace
