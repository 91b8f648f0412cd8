// The XLSX writer kit over libxlsxwriter in constant-memory mode.
#include "export/xlsx_workbook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <xlsxwriter.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>
#include <wx/utils.h>

#include "device/point_numbers.h"
#include "device/whole_file.h"

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool Digits(const char* p, int n, int* out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    *out = v;
    return true;
}

wxString Utf8(const char* text) { return wxString::FromUTF8(text ? text : ""); }

// The library's failures that come from a file operation of the system.
bool SystemReasonApplies(lxw_error rc) {
    switch (rc) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

// True when every part of the packed workbook reads back whole: each XML part ends with the
// end of the element it begins with. The library writes each part to a temporary file first
// and does not check those writes, so a part cut short (a full disk, a file-size limit) would
// otherwise be packed as if it were whole.
// *cutSize: the size a part that is cut short reads back with.
bool PartsWhole(const wxString& path, size_t* cutSize) {
    wxFFileInputStream file(path);
    if (!file.IsOk()) return false;
    wxZipInputStream zip(file);
    std::vector<char> buf(1 << 16);
    int parts = 0;
    for (std::unique_ptr<wxZipEntry> e(zip.GetNextEntry()); e; e.reset(zip.GetNextEntry())) {
        ++parts;
        std::string head, tail;
        size_t size = 0;
        while (true) {
            zip.Read(buf.data(), buf.size());
            const size_t n = zip.LastRead();
            if (n == 0) break;
            size += n;
            if (head.size() < 512) head.append(buf.data(), std::min(n, 512 - head.size()));
            tail.append(buf.data(), n);
            if (tail.size() > 512) tail.erase(0, tail.size() - 256);
        }
        *cutSize = size;
        if (zip.GetLastError() != wxSTREAM_EOF) return false;
        const wxString name = e->GetName(wxPATH_UNIX);
        if (!name.EndsWith(wxS(".xml")) && !name.EndsWith(wxS(".rels"))) continue;
        // The root element: the first tag that is no declaration.
        size_t at = head.find('<');
        while (at != std::string::npos && at + 1 < head.size() && head[at + 1] == '?')
            at = head.find('<', at + 1);
        if (at == std::string::npos) return false;
        const size_t end = head.find_first_of(" \t\r\n/>", at + 1);
        if (end == std::string::npos) return false;
        const std::string root = head.substr(at + 1, end - at - 1);
        while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back())))
            tail.pop_back();
        const std::string close = "</" + root + ">";
        const bool closed = tail.size() >= close.size() &&
                            tail.compare(tail.size() - close.size(), close.size(), close) == 0;
        // A root with no content closes itself: then its tag ends the part.
        const size_t tagEnd = head.find('>', at);
        const bool empty = size == head.size() && tagEnd == tail.size() - 1 && tagEnd > 0 &&
                           head[tagEnd - 1] == '/';
        if (!closed && !empty) return false;
    }
    return parts > 0 && zip.GetLastError() != wxSTREAM_READ_ERROR;
}

}  // namespace

bool XlsxDateTime::IsValid() const {
    return year >= 1900 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysIn(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
           second >= 0 && second < 60;
}

bool ParseSqlDateTime(const char* t, size_t length, XlsxDateTime* out) {
    if (!t || length != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
        t[16] != ':')
        return false;
    XlsxDateTime d;
    if (!Digits(t, 4, &d.year) || !Digits(t + 5, 2, &d.month) || !Digits(t + 8, 2, &d.day) ||
        !Digits(t + 11, 2, &d.hour) || !Digits(t + 14, 2, &d.minute) ||
        !Digits(t + 17, 2, &d.second) || !d.IsValid())
        return false;
    *out = d;
    return true;
}

// libxlsxwriter prints numbers (cells, widths) with the locale in force, at a row change and
// at the close: every call that may write runs in the C locale.
bool CWorksheet::NextRow() {
    const PointLocaleScope point;
    if (m_book->m_writeError) return false;
    if (m_row >= kXlsxMaxRows) {
        if (!m_book->m_fullSheet) {
            m_book->m_fullSheet = this;
            m_book->m_error = wxString::Format(wxS("Лист \"%s\" превышает %u строк"), m_name,
                                               static_cast<unsigned>(kXlsxMaxRows));
        }
        return false;
    }
    ++m_row;
    return true;
}

// The library writes each finished row to its temporary file without checking that write: a
// file that cannot grow (a full disk, a file-size limit) would lose rows silently. The reason is
// taken right after the writes that met it.
bool CWorksheet::Kept(bool written) {
    FILE* f = m_sheet->optimize_tmpfile;
    if (f && std::ferror(f)) {
        m_book->WriteFailed(errno);
        return false;
    }
    return written;
}

bool CWorksheet::AddRow(const int32_t* cells, size_t count) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    for (size_t c = 0; c < count; ++c)
        if (worksheet_write_number(m_sheet, m_row - 1, static_cast<lxw_col_t>(c), cells[c],
                                   nullptr) != LXW_NO_ERROR)
            return Kept(false);
    return Kept(true);
}

bool CWorksheet::AddRow(const uint32_t* cells, size_t count) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    for (size_t c = 0; c < count; ++c)
        if (worksheet_write_number(m_sheet, m_row - 1, static_cast<lxw_col_t>(c), cells[c],
                                   nullptr) != LXW_NO_ERROR)
            return Kept(false);
    return Kept(true);
}

bool CWorksheet::AddRow(const double* cells, size_t count) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    for (size_t c = 0; c < count; ++c)
        if (worksheet_write_number(m_sheet, m_row - 1, static_cast<lxw_col_t>(c), cells[c],
                                   nullptr) != LXW_NO_ERROR)
            return Kept(false);
    return Kept(true);
}

bool CWorksheet::AddDateRow(const XlsxDateTime& cell, int style) {
    const PointLocaleScope point;
    if (!cell.IsValid() || !NextRow()) return false;
    lxw_datetime dt = {cell.year, cell.month,  cell.day,
                       cell.hour, cell.minute, static_cast<double>(cell.second)};
    return Kept(worksheet_write_datetime(m_sheet, m_row - 1, 0, &dt, m_book->Style(style)) ==
                LXW_NO_ERROR);
}

bool CWorksheet::AddTextRow(const wxString& cell) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    return Kept(worksheet_write_string(m_sheet, m_row - 1, 0, cell.utf8_str().data(), nullptr) ==
                LXW_NO_ERROR);
}

bool CWorksheet::AddEmptyRow() { return NextRow(); }

CWorkbook::CWorkbook(const wxString& author) {
    const char* env = std::getenv("TMPDIR");
    m_tmpdir = env && *env ? std::string(env) : wxFileName::GetTempDir().ToStdString();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = &m_tmpdir[0];
    options.use_zip64 = LXW_TRUE;  // a full sheet passes the 4 GiB of plain zip
    // The real name is set by Save: nothing is written before it.
    m_book = workbook_new_opt("unsaved.xlsx", &options);
    if (!m_book) {
        m_error = wxS("cannot create the workbook");
        return;
    }
    const wxString name = author.empty() ? wxGetUserId() : author;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    lxw_doc_properties props = {};
    props.author = const_cast<char*>(utf8.data());
    workbook_set_properties(m_book, &props);
}

CWorkbook::~CWorkbook() {
    if (m_book) lxw_workbook_free(m_book);
}

// Called with the writing's C locale in force: the text is made by Error(), in the user's.
void CWorkbook::WriteFailed(int err) {
    if (!m_writeError) m_writeError = err ? err : EIO;
}

const wxString& CWorkbook::Error() const {
    if (m_writeError && m_error.empty())
        m_error = wxSysErrorMsgStr(static_cast<unsigned long>(m_writeError));
    return m_error;
}

lxw_format* CWorkbook::Style(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_styles.size() ? m_styles[index] : nullptr;
}

int CWorkbook::AddStyle(const wxString& numberFormat) {
    if (!m_book) return -1;
    lxw_format* f = workbook_add_format(m_book);
    if (!f) return -1;
    format_set_num_format(f, numberFormat.utf8_str().data());
    m_styles.push_back(f);
    return static_cast<int>(m_styles.size()) - 1;
}

CWorksheet* CWorkbook::AddSheet(const wxString& name) {
    return AddSheet(name, std::vector<XlsxColumnWidth>());
}

CWorksheet* CWorkbook::AddSheet(const wxString& name, const std::vector<XlsxColumnWidth>& widths) {
    const PointLocaleScope point;
    if (!m_book) return nullptr;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const lxw_error why = workbook_validate_sheet_name(m_book, utf8.data());
    lxw_worksheet* sheet =
        why == LXW_NO_ERROR ? workbook_add_worksheet(m_book, utf8.data()) : nullptr;
    if (!sheet) {
        m_error = wxString::Format(
            wxS("Недопустимое имя листа \"%s\": %s"), name,
            Utf8(lxw_strerror(why == LXW_NO_ERROR ? LXW_ERROR_MEMORY_MALLOC_FAILED : why)));
        return nullptr;
    }
    for (const XlsxColumnWidth& w : widths)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(w.column),
                             static_cast<lxw_col_t>(w.column), w.width, nullptr);
    m_sheets.emplace_back(new CWorksheet(this, sheet, name));
    return m_sheets.back().get();
}

bool CWorkbook::Save(const wxString& path) {
    if (!m_book) {
        if (m_error.empty()) m_error = wxS("the workbook is already finished");
        return false;
    }
    lxw_workbook* book = m_book;
    m_book = nullptr;
    if (m_fullSheet || m_writeError) {
        lxw_workbook_free(book);
        return false;
    }
    const wxString temp = TempPathBeside(path, &m_error);
    if (temp.empty()) {
        lxw_workbook_free(book);
        return false;
    }
    // The library writes to the name it was created with; it frees that name itself.
    std::free(book->filename);
    book->filename = strdup(temp.utf8_str().data());
    lxw_error rc;
    int closeErr;
    {
        // Only the library's writing: the failure texts stay in the user's language.
        const PointLocaleScope point;
        errno = 0;
        rc = workbook_close(book);
        closeErr = errno;
    }
    if (rc != LXW_NO_ERROR) {
        // A failed file operation leaves the system's reason (a full disk) in errno: that
        // tells the user more than the library's generic text.
        const int err = errno;
        wxLogNull quiet;
        wxRemoveFile(temp);
        m_error = err != 0 && SystemReasonApplies(rc)
                      ? wxSysErrorMsgStr(static_cast<unsigned long>(err))
                      : Utf8(lxw_strerror(rc));
        return false;
    }
    size_t cutSize = 0;
    if (!PartsWhole(temp, &cutSize)) {
        // The unchecked write that cut a part short may have left its reason behind; a part
        // that reached the file-size limit was cut by it.
        wxLogNull quiet;
        wxRemoveFile(temp);
        rlimit limit{};
        int err = closeErr ? closeErr : EIO;
        if (!closeErr && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            cutSize >= limit.rlim_cur)
            err = EFBIG;
        m_error = wxSysErrorMsgStr(static_cast<unsigned long>(err));
        return false;
    }
    return CommitTempFile(temp, path, &m_error);
}
