// The registration-database export: the rows of table Qel in a window, for the chosen
// parameters, into one workbook with one sheet per parameter.
#include <algorithm>
#include <memory>
#include <vector>

#include <wx/wxsqlite3.h>

#include "export/export_common.h"
#include "export/export_job.h"
#include "export/export_rows.h"

using namespace qelexport;

namespace {

struct Chosen {
    wxString tag;
    int endColumn;
    CWorksheet* sheet;
    bool hasRow;
};

// The rows of table Qel: record ids and dates on their own sheets, values on the chosen tags'
// sheets, an empty row where a record holds no row of a chosen tag.
class RegSheets : public ExportRowSink {
  public:
    explicit RegSheets(CWorkbook& book) : m_book(book), m_style(book.AddStyle(kDateFormat)) {}

    // The Rec_id and Date_QEL sheets and one sheet per chosen tag of job; false when the
    // workbook refuses one.
    bool AddSheets(const ExportSettings& job) {
        const std::vector<XlsxColumnWidth> dateWidths = {{0, kDateColumnWidth}};
        m_recIds = m_book.AddSheet(wxS("Rec_id"));
        m_dates = m_recIds ? m_book.AddSheet(wxS("Date_QEL"), dateWidths) : nullptr;
        bool sheetsOk = m_dates != nullptr;
        for (size_t i = 0; sheetsOk && i < job.tags.size(); ++i) {
            if (i >= job.selected.size() || job.selected[i] == 0) continue;
            Chosen c{job.tags[i], ValueCount(i < job.sizes.size() ? job.sizes[i] : 0) + 3, nullptr,
                     false};
            c.sheet = m_book.AddSheet(c.tag);
            sheetsOk = c.sheet != nullptr;
            m_chosen.push_back(c);
        }
        return sheetsOk;
    }

    // " FROM Qel WHERE" the window of job "AND Tag IN" the chosen tags.
    wxString Where(const ExportSettings& job) const {
        // The tags enter the SQL as literals: quotes doubled, so a tag stays one value.
        wxString list = wxS("(");
        for (size_t i = 0; i < m_chosen.size(); ++i) {
            wxString t = m_chosen[i].tag;
            t.Replace(wxS("'"), wxS("''"));
            list += (i ? wxS(",'") : wxS("'")) + t + wxS("'");
        }
        list += wxS(")");
        return wxS(" FROM Qel WHERE Date_QEL BETWEEN '") + SqlDate(job.exportFrom) +
               wxS("' AND '") + SqlDate(job.exportTo) + wxS("' AND Tag IN ") + list;
    }

    bool BeginRecord(int32_t recId, wxSQLite3ResultSet& rs) override {
        bool full =
            !m_recIds->AddRow(&recId, 1) || !AddDateCell(m_dates, rs.GetAsString(2), m_style);
        // The record before this one: its missing rows are left empty.
        for (Chosen& c : m_chosen) {
            if (m_started && !c.hasRow) full = full || !c.sheet->AddEmptyRow();
            c.hasRow = false;
        }
        m_started = true;
        return !full;
    }

    bool AddRow(const wxString& tag, wxSQLite3ResultSet& rs) override {
        for (Chosen& c : m_chosen)
            if (c.tag == tag) {
                const int n = ValueCount(c.endColumn - 3);
                for (int v = 0; v < n; ++v) m_values[v] = rs.GetDouble(3 + v);
                c.hasRow = true;
                return c.sheet->AddRow(m_values, static_cast<size_t>(n));
            }
        return true;
    }

  private:
    CWorkbook& m_book;
    int m_style;
    CWorksheet* m_recIds = nullptr;
    CWorksheet* m_dates = nullptr;
    std::vector<Chosen> m_chosen;
    bool m_started = false;
    double m_values[kValueColumns];
};

// Whether the database holds a Version row; an unknown major version fails *error.
bool ReadVersion(wxSQLite3Database& db, bool* hasVersion, wxString* error) {
    wxSQLite3ResultSet version = db.ExecuteQuery("SELECT DBVersionMajor FROM Version;");
    *hasVersion = !version.Eof();
    if (*hasVersion && version.GetInt(0) != 1) {
        // The layer's own error -1 in the words the users know, whatever this version
        // of the layer calls its code.
        *error = wxS("255:WXSQLITE_ERROR[-1]: Abort not correct DB version");
        return false;
    }
    version.Finalize();
    return true;
}

// The chosen rows of the window into sheets: false when the workbook is full.
bool WriteRows(wxSQLite3Database& db, const ExportSettings& job, RegSheets& sheets,
               ExportProgress& progress, bool* aborted) {
    const wxString where = sheets.Where(job);
    int64_t count = 0;
    {
        wxSQLite3ResultSet c = db.ExecuteQuery(wxS("SELECT COUNT(*)") + where + wxS(";"));
        if (!c.Eof()) count = c.GetInt64(0).GetValue();
        c.Finalize();
    }
    wxSQLite3ResultSet rs = db.ExecuteQuery(RowsSelect() + where + wxS(" ORDER BY Date_QEL;"));
    const RowsEnd end = ExportRows(rs, count, sheets, progress);
    rs.Finalize();
    *aborted = end == RowsEnd::kAborted;
    return end != RowsEnd::kFull;
}

}  // namespace

int ExportRegDb(const ExportSettings& job, ExportProgress& progress, wxString* resultText) {
    CWorkbook book{wxString()};
    RegSheets sheets(book);
    bool aborted = false, failed = false;
    const bool dbOk = RunExportDbJob(
        job.dbPath,
        [&](wxSQLite3Database& db) {
            progress.Status(wxS("Идет формирование XLSX файла Журнала"));
            bool hasVersion = false;
            if (!ReadVersion(db, &hasVersion, resultText)) {
                failed = true;
            } else if (hasVersion) {
                failed = !sheets.AddSheets(job) || !WriteRows(db, job, sheets, progress, &aborted);
                if (failed) *resultText = book.Error();
            }
        },
        resultText);
    if (!dbOk || failed) return kExportFailed;
    progress.Status(wxS("Идет сжатие XLSX файла Журнала"));
    if (!book.Save(job.xlsxName)) {
        *resultText = SaveFailedText(job.xlsxName, book.Error());
        return kExportFailed;
    }
    *resultText = aborted ? kTextAborted : kTextDone;
    return aborted ? kExportNoCompletion : kExportOk;
}
