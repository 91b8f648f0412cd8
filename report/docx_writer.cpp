// Copies a DOCX template entry by entry, fills word/document.xml and writes it last.
#include "report/docx_writer.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/wxsqlite3.h>
#include <wx/zipstrm.h>

#include "device/point_numbers.h"
#include "device/regular_file.h"
#include "device/whole_file.h"
#include "device/xml_escape.h"
#include "report/report_db.h"
#include "report/report_messages.h"

namespace {

// Turns a template archive into a finished report entirely in memory, so the report file is
// touched only once the new archive is complete. WriteDocxReportFile() passes the other entries
// through and holds the document part back; FillDocxFields() swaps its #...# fields for dictionary
// texts, using DocxFieldTag() to find each name among the run markup. If the event appendix is
// wanted, DocxAppendixPosition() tells where to split the filled text, and the XML pieces below,
// with rows from AppendRow() and AppendEvents(), go in between. These pieces are unbalanced alone
// and fit together only in the order used there.
const char* const kDocxPageBreak =
    "<w:p w:rsidR=\"0014695D\" w:rsidRDefault=\"00C35DFD\"><w:pPr><w:rPr><w:b/><w:bCs/>"
    "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:pPr>"
    "<w:r><w:br w:type=\"page\"/></w:r></w:p>";

// Ends inside an open <w:t>: the protocol number follows, then kDocxAppendixTitleDate closes that
// text and opens the next for the date, which kDocxAppendixTitleTail closes. Both values must be
// escaped already.
const char* const kDocxAppendixTitleHead =
    "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/><w:sz w:val=\"20\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"20\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr><w:t>ДОПОЛНИТЕЛЬНОЕ ПРИЛОЖЕНИЕ К ПРОТОКОЛУ № ";

const char* const kDocxAppendixTitleDate =
    "\t</w:t></w:r></w:p>"
    "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"22\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val=\"22\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr><w:t>от ";

const char* const kDocxAppendixTitleTail =
    " </w:t></w:r></w:p>"
    "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/><w:sz w:val=\"20\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr></w:pPr></w:p>"
    "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"22\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val=\"22\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr><w:t>Таблица журнала событий</w:t></w:r></w:p>"
    "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"22\"/>"
    "<w:lang w:val=\"ru-RU\"/></w:rPr></w:pPr></w:p>";

// Macros rather than constants, because they are joined with the neighbouring literals at compile
// time; the table and every row repeat the same borders and margins.
#define QEL_DOCX_BORDERS                                                      \
    "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"     \
    "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"    \
    "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"  \
    "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"   \
    "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>" \
    "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
#define QEL_DOCX_MARGINS                                                                  \
    "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>" \
    "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar>"

// The grid has five columns, as many as AppendRow() writes cells, and its widths add up to the
// table's: 1970 + 4 * 1971 = 9854. A change in the number of columns has to be made in all of
// these.
const char* const kDocxTableStart =
    "<w:tbl><w:tblPr><w:tblStyle w:val=\"17\"/><w:tblW w:w=\"9854\" w:type=\"dxa\"/>"
    "<w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblBorders>" QEL_DOCX_BORDERS
    "</w:tblBorders>"
    "<w:tblLayout w:type=\"fixed\"/>" QEL_DOCX_MARGINS
    "</w:tblPr>"
    "<w:tblGrid><w:gridCol w:w=\"1970\"/><w:gridCol w:w=\"1971\"/><w:gridCol w:w=\"1971\"/>"
    "<w:gridCol w:w=\"1971\"/><w:gridCol w:w=\"1971\"/></w:tblGrid>";

const char* const kDocxTableEnd = "</w:tbl>";

const char* const kDocxRowStart =
    "<w:tr><w:tblPrEx><w:tblBorders>" QEL_DOCX_BORDERS
    "</w:tblBorders>"
    "<w:tblLayout w:type=\"fixed\"/>" QEL_DOCX_MARGINS
    "</w:tblPrEx>"
    "<w:trPr><w:trHeight w:val=\"420\" w:hRule=\"atLeast\"/></w:trPr>";

const char* const kDocxRowEnd = "</w:tr>";

const char* const kDocxCellStart =
    "<w:tc><w:tcPr><w:tcW w:w=\"1970\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr>"
    "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"22\"/>"
    "<w:vertAlign w:val=\"baseline\"/><w:lang w:val=\"ru-RU\"/></w:rPr></w:pPr>"
    "<w:r><w:rPr><w:sz w:val=\"22\"/><w:lang w:val=\"ru-RU\"/></w:rPr><w:t>";

const char* const kDocxCellEnd = "</w:t></w:r></w:p></w:tc>";

// Stops after an opening quote, which AppendEvents() closes behind the start time. Result columns
// are read by position, so their order matters: 2 is Val0, 3 and 4 are Val2 and Val3, 5 is Val4.
const char* const kEventQueryHead =
    "SELECT t1.Rec_id,t1.Date_QEL,t1.Val0,t1.Val2,t1.Val3,t1.Val4 FROM QelLog7 t1 "
    "WHERE (t1.Val0 = 0 OR t1.Val0 = 1 OR t1.Val0 = 2) "
    "AND t1.Val1 = 0 AND t1.Tag = 'EVT_DATA' "
    "AND t1.Date_QEL >= '";

// Cells go between the tags unchanged, so the caller escapes whatever could hold markup. Exactly
// five are read.
void AppendRow(std::string& out, const std::string cells[5]) {
    out += kDocxRowStart;
    for (int i = 0; i < 5; ++i) {
        out += kDocxCellStart;
        out += cells[i];
        out += kDocxCellEnd;
    }
    out += kDocxRowEnd;
}

// The buffer's own length is used, so a zero character inside the text does not cut it short.
std::string Utf8(const wxString& s) {
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

// Appends the event rows; a database error shows its box and keeps the rows so far.
void AppendEvents(std::string& out, ReportContext& c) {
    // The start belongs to the period and the end does not, so an event exactly on the border of
    // two adjoining periods is listed once. The limits are compared with Date_QEL as quoted text
    // and must have its stored form.
    const wxString sql = wxString(kEventQueryHead) + ReportSqlTime(c.m_start) +
                         "' AND t1.Date_QEL < '" + ReportSqlTime(c.m_end) + "' " +
                         "ORDER BY t1.Date_QEL;";
    RunReportDbJob(c, [&](wxSQLite3Database& db) {
        wxSQLite3ResultSet q = db.ExecuteQuery(sql);
        while (q.NextRow()) {
            std::string cells[5];
            cells[0] = Utf8(wxString::Format("%" PRId64, q.GetInt64(0).GetValue()));
            cells[1] = EscapeDocxText(q.GetAsString(1));
            // The query lets only 0, 1 and 2 through, so the last branch below stands for 2.
            const int kind = q.GetInt(2);
            cells[2] = kind == 0   ? Utf8(wxS("провал"))
                       : kind == 1 ? Utf8(wxS("перенапряж."))
                                   : Utf8(wxS("прерывание"));
            // In doubles: words out of a damaged database would overflow 64 bits.
            const double ms = static_cast<double>(q.GetInt64(3).GetValue()) * 65536 +
                              static_cast<double>(q.GetInt64(4).GetValue());
            // Val2 counts units of 65536 ms and Val3 the rest: 1 and 4464 make 70000 ms, shown as
            // 70 seconds.
            cells[3] = PointG(ms / 1000.0);
            // Swells are stored in thousandths of the nominal voltage, the others in
            // hundredths of a percent: both shown in percent.
            const double v4 = static_cast<double>(q.GetInt64(5).GetValue());
            // A stored 1150 of kind 1 becomes 115, a stored 8500 of another kind becomes 85.
            cells[4] = PointG(kind == 1 ? v4 / 10.0 : v4 / 100.0);
            AppendRow(out, cells);
        }
        q.Finalize();
    });
}

void Fail(const wxString& text) { ReportMessage(text, wxS("Ошибка"), wxOK | wxICON_ERROR); }

}  // namespace

std::string EscapeDocxText(const wxString& text) {
    return XmlEscapeUtf8(Utf8(text), kXmlEscapeDocx);
}

// An editor may put the # marks and the name into separate runs. Then the field reads
// "</w:t></w:r><w:r><w:t>lnum</w:t></w:r><w:r><w:t>", and the runs give "lnum" plus an empty
// piece. Once a <w:t> is found, text ahead of it is not part of the name; a <w:t> with attributes
// is not matched, and a last run without its end tag reaches to the end of the field.
std::string DocxFieldTag(const std::string& field) {
    static const std::string open = "<w:t>", close = "</w:t>";
    size_t p = field.find(open);
    if (p == std::string::npos) return field;
    std::string tag;
    while (p != std::string::npos) {
        const size_t b = p + open.size();
        const size_t e = field.find(close, b);
        tag += field.substr(b, e == std::string::npos ? std::string::npos : e - b);
        p = field.find(open, b);
    }
    return tag;
}

// Marks are paired from left to right: in "a#x#b#c" the field is x, and "b#c" is copied as it is.
// Any # in the XML counts, so a template may use it only around fields. The markup between two
// marks is dropped with them, which keeps the XML balanced when both stand inside run texts.
// Inserted values are not searched again, so a # in a value does no harm.
std::string FillDocxFields(const std::string& doc, ReportContext& c) {
    std::string out;
    out.reserve(doc.size() + doc.size() / 4);
    size_t pos = 0;
    for (;;) {
        const size_t a = doc.find('#', pos);
        if (a == std::string::npos) break;
        const size_t b = doc.find('#', a + 1);
        if (b == std::string::npos) break;
        out.append(doc, pos, a - pos);
        const std::string tag = DocxFieldTag(doc.substr(a + 1, b - a - 1));
        // Moved past the closing mark before the lookup, so that the continue for an unknown tag
        // drops the field and goes on behind it.
        pos = b + 1;
        const wxString wtag = wxString::FromUTF8(tag.data(), tag.size());
        auto it = c.m_tags.find(wtag);
        if (it == c.m_tags.end() || !it->second) {
            ReportMessage(wxS("Неизвестный tag в шаблоне - ") + wtag, wxS("Предупреждение"), wxOK);
            continue;
        }
        out += EscapeDocxText(PrintReportRow(*it->second));
    }
    out.append(doc, pos, std::string::npos);
    return out;
}

// A section's properties must be the last element of the body, so new content has to go before
// them. The last <w:sectPr is taken, its end is worked out, and it counts only if nothing but
// blanks lies between that end and </w:body>.
size_t DocxAppendixPosition(const std::string& doc) {
    const size_t body = doc.find("</w:body>");
    if (body == std::string::npos) return std::string::npos;
    // Trailing blanks before </w:body> do not count.
    size_t end = body;
    while (end > 0 && std::isspace(static_cast<unsigned char>(doc[end - 1]))) --end;
    size_t s = doc.rfind("<w:sectPr", end == 0 ? 0 : end - 1);
    while (s != std::string::npos) {
        // Longer names such as <w:sectPrChange begin with the same nine characters, so the next
        // one must end the name.
        const char next = s + 9 < doc.size() ? doc[s + 9] : '\0';
        if (next == '>' || next == ' ' || next == '/' || next == '\t' || next == '\n' ||
            next == '\r')
            break;
        // At position 0 the search stops here: s - 1 would wrap to npos and rfind would start
        // again from the end.
        s = s == 0 ? std::string::npos : doc.rfind("<w:sectPr", s - 1);
    }
    if (s == std::string::npos) return body;
    const size_t close = doc.find('>', s);
    size_t elemEnd;
    // A self-closing element ends at its first ">"; otherwise the end tag is looked for and its 11
    // characters are added.
    if (close != std::string::npos && doc[close - 1] == '/')
        elemEnd = close + 1;
    else {
        const size_t c = doc.find("</w:sectPr>", s);
        if (c == std::string::npos) return body;
        elemEnd = c + 11;
    }
    // A section break kept in the last paragraph's properties is followed by more closing tags, so
    // the ends differ and the appendix goes after that paragraph.
    return elemEnd == end ? s : body;
}

int WriteDocxReportFile(ReportContext& c, const wxString& templateDir) {
    const wxString tpl = templateDir + wxFileName::GetPathSeparator() +
                         (c.m_minMaxLoad ? "rep_gostmm.docx" : "rep_gost.docx");
    // Whatever the name holds counts as there; what is no regular file is refused below.
    if (!wxFileName::Exists(tpl, wxFILE_EXISTS_ANY)) {
        ReportMessage(wxS("Файл шаблона не найден!"), wxS("Ошибка"), wxOK);
        return 1;
    }
    const wxString readError = wxS("Не удалось прочитать файл шаблона ") + tpl;

    wxLogNull quiet;  // archive faults are reported by our own box
    // A FIFO or a device of that name is not waited on.
    wxString why;
    const int fd = OpenRegularFileForReading(tpl, &why);
    if (fd < 0) {
        Fail(readError + "\n" + why);
        return 1;
    }
    // The stream takes over the descriptor and closes it, so the returns below need not.
    wxFileInputStream file(fd);
    if (!file.IsOk()) {
        Fail(readError);
        return 1;
    }
    wxZipInputStream zin(file);
    wxMemoryOutputStream mem;
    std::string document;
    bool haveDocument = false;
    {
        wxZipOutputStream zout(mem);
        zout.SetComment(zin.GetComment());
        bool ok = zin.IsOk();
        // Owns the entry until release() hands it to CopyEntry(), which takes ownership and copies
        // the packed data without compressing it again.
        std::unique_ptr<wxZipEntry> e;
        while (ok) {
            e.reset(zin.GetNextEntry());
            if (!e) break;
            if (e->GetInternalName() == "word/document.xml") {
                wxMemoryOutputStream body;
                zin.Read(body);
                // Reading an entry to its end leaves the stream at end of file; any other state
                // means its data broke off or failed its check.
                if (zin.GetLastError() != wxSTREAM_EOF) {
                    ok = false;
                    break;
                }
                const size_t n = body.GetSize();
                document.resize(n);
                if (n) body.CopyTo(&document[0], n);
                haveDocument = true;
            } else if (!zout.CopyEntry(e.release(), zin)) {
                ok = false;
            }
        }
        // A damaged archive ends the loop with an error rather than end of file.
        if (zin.GetLastError() != wxSTREAM_EOF && zin.GetLastError() != wxSTREAM_NO_ERROR)
            ok = false;
        // Used as a test only: FromUTF8 gives an empty string for malformed UTF-8, so an empty
        // result from a document with bytes means a broken template.
        const wxString decoded = wxString::FromUTF8(document.data(), document.size());
        if (!ok || !haveDocument || (decoded.empty() && !document.empty())) {
            Fail(readError);
            return 1;
        }

        std::string out = FillDocxFields(document, c);
        if (c.m_eventAppendix) {
            // Looked up in the filled text, since replacing fields moves every later offset.
            // Without a </w:body> the rest is empty and the appendix lands at the very end.
            const size_t at = DocxAppendixPosition(out);
            std::string rest = at == std::string::npos ? std::string() : out.substr(at);
            if (at != std::string::npos) out.resize(at);
            out += kDocxPageBreak;
            out += kDocxAppendixTitleHead;
            // count() comes first because operator[] would add an entry for a missing tag; a
            // missing number or date is left blank.
            out += EscapeDocxText(c.m_tags.count("lnum") ? c.m_tags["lnum"]->m_text : "");
            out += kDocxAppendixTitleDate;
            out += EscapeDocxText(c.m_tags.count("ldate") ? c.m_tags["ldate"]->m_text : "");
            out += kDocxAppendixTitleTail;
            out += kDocxTableStart;
            // The "#" heading is not taken for a field mark because the fields were filled before
            // the appendix is added.
            const std::string head[5] = {"#", Utf8(wxS("Дата окончания")), Utf8(wxS("Тип")),
                                         Utf8(wxS("Длительность, с")), Utf8(wxS("Величина, %"))};
            AppendRow(out, head);
            AppendEvents(out, c);
            out += kDocxTableEnd;
            out += rest;
        }

        // Close() writes the archive's directory, without which the bytes are no readable zip, so
        // its result counts as much as that of the data.
        if (!zout.PutNextEntry(new wxZipEntry("word/document.xml", wxDateTime::Now())) ||
            !zout.WriteAll(out.data(), out.size()) || !zout.Close()) {
            Fail(wxS("Не удалось записать файл отчета ") + c.m_reportFile);
            return 1;
        }
    }
    const size_t size = mem.GetSize();
    std::string bytes(size, '\0');
    if (size) mem.CopyTo(&bytes[0], size);
    wxString error;
    if (!WriteWholeFile(c.m_reportFile, bytes.data(), bytes.size(), &error)) {
        Fail(wxS("Не удалось записать файл отчета ") + c.m_reportFile + "\n" + error);
        return 1;
    }
    // Reached only after the report is on disk; every failed return leaves the dictionary filled.
    c.m_tags.clear();
    return 0;
}
