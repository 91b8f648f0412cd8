// The device-log export: one workbook per included log and the list file naming them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/wxsqlite3.h>

#include "device/whole_file.h"
#include "export/export_common.h"
#include "export/export_job.h"

using namespace qelexport;

namespace {

constexpr uint32_t kNtpEpochOffset = 2208988800u;

struct Chosen {
    wxString tag;
    int endColumn;  // first column past the values
    int type;
    CWorksheet* sheet;
};

// The text of Val0 as an unsigned decimal that fits 32 bits, else the NTP epoch offset.
uint32_t NtpSeconds(const wxString& text) {
    if (text.empty() || text.length() > 10) return kNtpEpochOffset;
    uint64_t v = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') return kNtpEpochOffset;
        v = v * 10 + static_cast<uint64_t>(c.GetValue() - '0');
    }
    return v > UINT32_MAX ? kNtpEpochOffset : static_cast<uint32_t>(v);
}

// The rows of one log. Returns false when the workbook cannot hold them (*failure set).
class LogSheets {
  public:
    LogSheets(CWorkbook& book, int style) : m_book(book), m_style(style) {}

    bool AddRecord(int32_t recId, const wxString& date) {
        return m_recIds->AddRow(&recId, 1) && AddDateCell(m_dates, date, m_style);
    }

    bool AddValues(const Chosen& p, const wxString& tag, wxSQLite3ResultSet& rs) {
        if (tag == wxS("EVT_DATA")) {
            // Duration words joined in 64 bits: no wrap for long events.
            const int64_t kind = rs.GetInt(3);
            const double cells[5] = {
                static_cast<double>(kind), static_cast<double>(rs.GetInt(4)),
                static_cast<double>(int64_t{rs.GetInt(5)} * 65536 + rs.GetInt(6)),
                static_cast<double>(kind == 1 ? int64_t{rs.GetInt(7)} * 10 : rs.GetInt(7)),
                static_cast<double>(rs.GetInt(8))};
            return p.sheet->AddRow(cells, 5);
        }
        if (tag == wxS("NTP_TIME")) {
            const uint32_t cell = NtpSeconds(rs.GetAsString(3));
            return p.sheet->AddRow(&cell, 1);
        }
        const int n = ValueCount(p.endColumn - 3);
        if (p.type == 0) {
            for (int c = 0; c < n; ++c) m_ints[c] = rs.GetInt(3 + c);
            return p.sheet->AddRow(m_ints, static_cast<size_t>(n));
        }
        if (p.type == 1) {
            for (int c = 0; c < n; ++c) m_reals[c] = rs.GetDouble(3 + c);
            return p.sheet->AddRow(m_reals, static_cast<size_t>(n));
        }
        return true;
    }

    CWorkbook& m_book;
    int m_style;
    CWorksheet* m_recIds = nullptr;
    CWorksheet* m_dates = nullptr;

  private:
    int32_t m_ints[kValueColumns];
    double m_reals[kValueColumns];
};

wxString RowsQuery(int n, const wxString& from, const wxString& to, int64_t limit) {
    wxString sql = wxS("SELECT Rec_id,Tag,Date_QEL,");
    for (int i = 0; i < kValueColumns; ++i) sql += wxString::Format(i ? ",Val%d" : "Val%d", i);
    sql += wxString::Format(" FROM QelLog%d WHERE Date_QEL BETWEEN '", n) + from + wxS("' AND '") +
           to + wxString::Format("' ORDER BY Rec_id LIMIT %lld;", static_cast<long long>(limit));
    return sql;
}

}  // namespace

int ExportLogs(const ExportSettings* logs, ExportProgress& progress, wxString* resultText) {
    const ExportSettings& first = logs[0];
    WholeFileWriter list(ExportListFileName(first.dbPath, first.xlsxName));
    if (!list.IsOk()) {
        *resultText = kTextFileFailed;
        return kExportNoCompletion;
    }
    list.Write(ExportResultFileName(first.dbPath, first.xlsxName) + wxS("\r\n"));

    bool aborted = false;
    int result = kExportOk;
    wxString failure;
    const std::vector<XlsxColumnWidth> dateWidths = {{0, kDateColumnWidth}};
    try {
        wxSQLite3Database db;
        OpenForExport(db, first.dbPath);
        for (int n = 0; n < kExportLogs && !aborted && result == kExportOk; ++n) {
            const ExportSettings& job = logs[n];
            if (!job.include || job.recordCount == 0) continue;
            const wxString m = wxString::Format("%d", n + 1);
            const wxString sheetPrefix = wxS("LOG") + m + wxS("_");
            progress.Status(wxS("Идет формирование XLSX файла Журнала №") + m);

            std::unique_ptr<CWorkbook> book(new CWorkbook(wxString()));
            LogSheets sheets(*book, book->AddStyle(kDateFormat));
            sheets.m_recIds = book->AddSheet(sheetPrefix + wxS("Rec_Id"));
            sheets.m_dates = book->AddSheet(sheetPrefix + wxS("Date_QEL"), dateWidths);
            std::vector<Chosen> chosen;
            bool sheetsOk = sheets.m_recIds && sheets.m_dates;
            for (size_t j = 0; sheetsOk && j < job.tags.size(); ++j) {
                if (j >= job.selected.size() || job.selected[j] == 0) continue;
                Chosen c;
                c.tag = job.tags[j];
                c.endColumn = ValueCount(j < job.sizes.size() ? job.sizes[j] : 0) + 3;
                c.type = j < job.types.size() ? job.types[j] : -1;
                c.sheet = book->AddSheet(sheetPrefix + c.tag);
                sheetsOk = c.sheet != nullptr;
                chosen.push_back(c);
            }
            if (!sheetsOk) {
                failure = book->Error();
                result = kExportFailed;
                break;
            }

            const wxString from = SqlDate(job.exportFrom), to = SqlDate(job.exportTo);
            int64_t limit = int64_t{static_cast<int64_t>(chosen.size())} * job.recordLimit;
            {
                wxSQLite3ResultSet count = db.ExecuteQuery(
                    wxString::Format("SELECT COUNT(*) FROM QelLog%d WHERE Date_QEL BETWEEN '", n) +
                    from + wxS("' AND '") + to + wxS("';"));
                if (!count.Eof() && count.GetInt64(0).GetValue() <= limit)
                    limit = count.GetInt64(0).GetValue();
                count.Finalize();
            }
            if (limit < 0) limit = 0;

            wxSQLite3ResultSet rs = db.ExecuteQuery(RowsQuery(n, from, to, limit));
            bool full = false;
            if (!rs.Eof()) {
                int32_t current = rs.GetInt(0);
                full = !sheets.AddRecord(current, rs.GetAsString(2));
                int64_t k = 0;
                int p = 0;
                // The first NextRow stays on the first row.
                while (!full && rs.NextRow()) {
                    const int q = static_cast<int>(k * 100 / limit);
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
                        if (!sheets.AddRecord(recId, rs.GetAsString(2))) {
                            full = true;
                            break;
                        }
                    }
                    for (const Chosen& c : chosen)
                        if (c.tag == tag) {
                            full = !sheets.AddValues(c, tag, rs);
                            break;
                        }
                }
            }
            rs.Finalize();
            if (full) {
                failure = book->Error();
                result = kExportFailed;
                break;
            }
            if (aborted) break;
            progress.Status(wxS("Идет сжатие XLSX файла Журнала №") + m);
            if (progress.StopRequested()) {
                aborted = true;
                break;
            }
            const wxString name = ExportLogFileName(job.dbPath, job.xlsxName, n);
            if (!book->Save(name)) {
                failure = SaveFailedText(name, book->Error());
                result = kExportFailed;
                break;
            }
            list.Write(name + wxS("\r\n"));
            if (progress.StopRequested()) aborted = true;
        }
        if (db.IsOpen()) {
            db.Commit();
            db.Close();
        }
    } catch (const wxSQLite3Exception& e) {
        failure = DbErrorText(e);
        result = kExportFailed;
    }

    if (!list.Commit()) {
        const wxString why = SaveFailedText(list.Path(), list.Error());
        if (result == kExportOk && !aborted) {
            *resultText = why;
            return kExportFailed;
        }
    }
    if (result == kExportFailed) {
        *resultText = failure;
        return kExportFailed;
    }
    *resultText = aborted ? kTextAborted : kTextDone;
    return aborted ? kExportNoCompletion : kExportOk;
}
