// The XLSX writer kit over libxlsxwriter in constant-memory mode.
#include "export/xlsx_workbook.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <xlsxwriter.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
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

bool CWorksheet::AddRow(const int32_t* cells, size_t count) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    for (size_t c = 0; c < count; ++c)
        if (worksheet_write_number(m_sheet, m_row - 1, static_cast<lxw_col_t>(c), cells[c],
                                   nullptr) != LXW_NO_ERROR)
            return false;
    return true;
}

bool CWorksheet::AddRow(const uint32_t* cells, size_t count) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    for (size_t c = 0; c < count; ++c)
        if (worksheet_write_number(m_sheet, m_row - 1, static_cast<lxw_col_t>(c), cells[c],
                                   nullptr) != LXW_NO_ERROR)
            return false;
    return true;
}

bool CWorksheet::AddRow(const double* cells, size_t count) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    for (size_t c = 0; c < count; ++c)
        if (worksheet_write_number(m_sheet, m_row - 1, static_cast<lxw_col_t>(c), cells[c],
                                   nullptr) != LXW_NO_ERROR)
            return false;
    return true;
}

bool CWorksheet::AddDateRow(const XlsxDateTime& cell, int style) {
    const PointLocaleScope point;
    if (!cell.IsValid() || !NextRow()) return false;
    lxw_datetime dt = {cell.year, cell.month,  cell.day,
                       cell.hour, cell.minute, static_cast<double>(cell.second)};
    return worksheet_write_datetime(m_sheet, m_row - 1, 0, &dt, m_book->Style(style)) ==
           LXW_NO_ERROR;
}

bool CWorksheet::AddTextRow(const wxString& cell) {
    const PointLocaleScope point;
    if (!NextRow()) return false;
    return worksheet_write_string(m_sheet, m_row - 1, 0, cell.utf8_str().data(), nullptr) ==
           LXW_NO_ERROR;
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
    if (m_fullSheet) {
        lxw_workbook_free(book);
        return false;
    }
    errno = 0;
    const wxString temp = TempPathBeside(path);
    if (temp.empty()) {
        const int err = errno ? errno : EIO;
        lxw_workbook_free(book);
        m_error = wxSysErrorMsgStr(static_cast<unsigned long>(err));
        return false;
    }
    // The library writes to the name it was created with; it frees that name itself.
    std::free(book->filename);
    book->filename = strdup(temp.utf8_str().data());
    lxw_error rc;
    {
        // Only the library's writing: the failure texts stay in the user's language.
        const PointLocaleScope point;
        errno = 0;
        rc = workbook_close(book);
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
    return CommitTempFile(temp, path, &m_error);
}
