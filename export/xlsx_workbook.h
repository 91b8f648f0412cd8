// The XLSX writer kit of the exports: a workbook of sheets written row by row from row 1,
// each row from column A, saved whole under a path or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A date and time as the database stores it, taken field by field (no time-zone round trip).
struct XlsxDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A calendar date from 1900 to 9999 and a time of day: what a date cell can hold.
    bool IsValid() const;
};

// "YYYY-MM-DD HH:MM:SS" (exactly 19 characters) into its fields; false when the text is not
// of that form or names no valid date and time.
bool ParseSqlDateTime(const char* text, size_t length, XlsxDateTime* out);

struct XlsxColumnWidth {
    int column;  // 0 = A
    double width;
};

constexpr uint32_t kXlsxMaxRows = 1048576;

class CWorkbook;

class CWorksheet {
  public:
    // Each returns false, writing nothing, once the sheet holds kXlsxMaxRows rows, and once a
    // row of the workbook could not be written to its temporary file (Error() tells why; Save
    // then fails).
    bool AddRow(const int32_t* cells, size_t count);
    bool AddRow(const uint32_t* cells, size_t count);
    bool AddRow(const double* cells, size_t count);
    bool AddDateRow(const XlsxDateTime& cell, int style);  // cell.IsValid() required
    bool AddTextRow(const wxString& cell);
    bool AddEmptyRow();

    const wxString& Name() const { return m_name; }
    uint32_t Rows() const { return m_row; }

  private:
    friend class CWorkbook;
    CWorksheet(CWorkbook* book, lxw_worksheet* sheet, const wxString& name)
        : m_book(book), m_sheet(sheet), m_name(name) {}
    bool NextRow();
    bool Kept(bool written);

    CWorkbook* m_book;
    lxw_worksheet* m_sheet;
    wxString m_name;
    uint32_t m_row = 0;  // rows written so far
};

class CWorkbook {
  public:
    // An empty author becomes the login name. Rows are kept in temporary files in TMPDIR
    // (constant memory), so only the current row of each sheet stays in memory.
    explicit CWorkbook(const wxString& author = wxString());
    // Unsaved: nothing is written.
    ~CWorkbook();
    CWorkbook(const CWorkbook&) = delete;
    CWorkbook& operator=(const CWorkbook&) = delete;

    bool IsOk() const { return m_book != nullptr; }

    // A cell style with this number format; its index for AddDateRow, -1 on failure.
    int AddStyle(const wxString& numberFormat);
    // A new last sheet; nullptr when the format refuses the name (Error() tells why).
    CWorksheet* AddSheet(const wxString& name);
    CWorksheet* AddSheet(const wxString& name, const std::vector<XlsxColumnWidth>& widths);

    // Writes the workbook whole: to a temporary file beside path, renamed over it at the end.
    // On failure nothing changed at path and Error() gives the reason. Either way the workbook
    // is finished: nothing more can be added or saved.
    bool Save(const wxString& path);

    const wxString& Error() const;

  private:
    friend class CWorksheet;
    lxw_format* Style(int index) const;
    void WriteFailed(int err);

    lxw_workbook* m_book = nullptr;
    std::vector<lxw_format*> m_styles;
    std::vector<std::unique_ptr<CWorksheet>> m_sheets;
    const CWorksheet* m_fullSheet = nullptr;  // the first sheet that refused a row
    int m_writeError = 0;                     // errno of the first row that was not kept
    std::string m_tmpdir;
    mutable wxString m_error;  // a row's write error is put in words when asked (its locale)
};
