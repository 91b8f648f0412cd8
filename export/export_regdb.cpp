// The registration-database export: the rows of table Qel in a window, for the chosen
// parameters, into one workbook with one sheet per parameter.
#include <algorithm>
#include <memory>
#include <vector>

#include <wx/wxsqlite3.h>

#include "export/export_common.h"
#include "export/export_job.h"

using namespace qelexport;

namespace {

struct Chosen {
    wxString tag;
    int endColumn;
    CWorksheet* sheet;
    bool hasRow;
};

}  // namespace

int ExportRegDb(const ExportSettings& job, ExportProgress& progress, wxString* resultText) {
    CWorkbook book{wxString()};
    const int style = book.AddStyle(kDateFormat);
    const std::vector<XlsxColumnWidth> dateWidths = {{0, kDateColumnWidth}};
    bool aborted = false;
    wxString failure;
    try {
        wxSQLite3Database db;
        OpenForExport(db, job.dbPath);
        progress.Status(wxS("Идет формирование XLSX файла Журнала"));
        wxSQLite3ResultSet version = db.ExecuteQuery("SELECT DBVersionMajor FROM Version;");
        const bool hasVersion = !version.Eof();
        if (hasVersion && version.GetInt(0) != 1) {
            // The layer's own error -1 in the words the users know, whatever this version
            // of the layer calls its code.
            *resultText = wxS("255:WXSQLITE_ERROR[-1]: Abort not correct DB version");
            return kExportFailed;
        }
        version.Finalize();
        if (hasVersion) {
            CWorksheet* recIds = book.AddSheet(wxS("Rec_id"));
            CWorksheet* dates = recIds ? book.AddSheet(wxS("Date_QEL"), dateWidths) : nullptr;
            std::vector<Chosen> chosen;
            bool sheetsOk = dates != nullptr;
            for (size_t i = 0; sheetsOk && i < job.tags.size(); ++i) {
                if (i >= job.selected.size() || job.selected[i] == 0) continue;
                Chosen c{job.tags[i], ValueCount(i < job.sizes.size() ? job.sizes[i] : 0) + 3,
                         nullptr, false};
                c.sheet = book.AddSheet(c.tag);
                sheetsOk = c.sheet != nullptr;
                chosen.push_back(c);
            }
            if (!sheetsOk) {
                *resultText = book.Error();
                return kExportFailed;
            }

            // The tags enter the SQL as literals: quotes doubled, so a tag stays one value.
            wxString list = wxS("(");
            for (size_t i = 0; i < chosen.size(); ++i) {
                wxString t = chosen[i].tag;
                t.Replace(wxS("'"), wxS("''"));
                list += (i ? wxS(",'") : wxS("'")) + t + wxS("'");
            }
            list += wxS(")");
            const wxString where = wxS(" FROM Qel WHERE Date_QEL BETWEEN '") +
                                   SqlDate(job.exportFrom) + wxS("' AND '") +
                                   SqlDate(job.exportTo) + wxS("' AND Tag IN ") + list;
            int64_t count = 0;
            {
                wxSQLite3ResultSet c = db.ExecuteQuery(wxS("SELECT COUNT(*)") + where + wxS(";"));
                if (!c.Eof()) count = c.GetInt64(0).GetValue();
                c.Finalize();
            }
            wxString sql = wxS("SELECT Rec_id,Tag,Date_QEL,");
            for (int i = 0; i < kValueColumns; ++i)
                sql += wxString::Format(i ? ",Val%d" : "Val%d", i);
            wxSQLite3ResultSet rs = db.ExecuteQuery(sql + where + wxS(" ORDER BY Date_QEL;"));
            bool full = false;
            double values[kValueColumns];
            if (!rs.Eof()) {
                int32_t current = rs.GetInt(0);
                full =
                    !recIds->AddRow(&current, 1) || !AddDateCell(dates, rs.GetAsString(2), style);
                int64_t k = 0;
                int p = 0;
                // The first NextRow stays on the first row.
                while (!full && rs.NextRow()) {
                    const int q = count > 0 ? static_cast<int>(k * 100 / count) : 0;
                    if (q != p) {
                        p = q;
                        progress.Gauge(q);
                        if (progress.StopRequested()) {
                            aborted = true;
                            break;
                        }
                    }
                    ++k;
                    const int32_t recId = rs.GetInt(0);
                    const wxString tag = rs.GetAsString(1);
                    if (recId != current) {
                        current = recId;
                        full = !recIds->AddRow(&recId, 1) ||
                               !AddDateCell(dates, rs.GetAsString(2), style);
                        for (Chosen& c : chosen) {
                            if (!c.hasRow) full = full || !c.sheet->AddEmptyRow();
                            c.hasRow = false;
                        }
                        if (full) break;
                    }
                    for (Chosen& c : chosen)
                        if (c.tag == tag) {
                            const int n = ValueCount(c.endColumn - 3);
                            for (int v = 0; v < n; ++v) values[v] = rs.GetDouble(3 + v);
                            full = !c.sheet->AddRow(values, static_cast<size_t>(n));
                            c.hasRow = true;
                            break;
                        }
                    if (full) break;
                }
            }
            rs.Finalize();
            if (full) {
                *resultText = book.Error();
                return kExportFailed;
            }
        }
        db.Commit();
        db.Close();
    } catch (const wxSQLite3Exception& e) {
        *resultText = DbErrorText(e);
        return kExportFailed;
    }
    progress.Status(wxS("Идет сжатие XLSX файла Журнала"));
    if (!book.Save(job.xlsxName)) {
        *resultText = SaveFailedText(job.xlsxName, book.Error());
        return kExportFailed;
    }
    *resultText = aborted ? kTextAborted : kTextDone;
    return aborted ? kExportNoCompletion : kExportOk;
}
