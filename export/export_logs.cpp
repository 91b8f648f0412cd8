// The device-log export: one workbook per included log and the list file naming them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wxsqlite3.h>

#include "device/whole_file.h"
#include "export/export_common.h"
#include "export/export_job.h"
#include "export/export_rows.h"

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

// The rows of one log: record ids and dates on their own sheets, values on the chosen tags'
// sheets. A sink call returns false when the workbook cannot hold the row.
class LogSheets : public ExportRowSink {
  public:
    LogSheets(CWorkbook& book, int style) : m_book(book), m_style(style) {}

    // The Rec_Id and Date_QEL sheets and one sheet per chosen tag of job; false when the
    // workbook refuses one.
    bool AddSheets(const ExportSettings& job, const wxString& sheetPrefix) {
        const std::vector<XlsxColumnWidth> dateWidths = {{0, kDateColumnWidth}};
        m_recIds = m_book.AddSheet(sheetPrefix + wxS("Rec_Id"));
        m_dates = m_book.AddSheet(sheetPrefix + wxS("Date_QEL"), dateWidths);
        bool sheetsOk = m_recIds && m_dates;
        for (size_t j = 0; sheetsOk && j < job.tags.size(); ++j) {
            if (j >= job.selected.size() || job.selected[j] == 0) continue;
            // A record of a damaged or merged database may hold a tag twice: one sheet, and
            // its rows go to the first as they always did.
            if (Find(job.tags[j])) continue;
            Chosen c;
            c.tag = job.tags[j];
            c.endColumn = ValueCount(j < job.sizes.size() ? job.sizes[j] : 0) + 3;
            c.type = j < job.types.size() ? job.types[j] : -1;
            c.sheet = m_book.AddSheet(sheetPrefix + c.tag);
            sheetsOk = c.sheet != nullptr;
            m_chosen.push_back(c);
        }
        return sheetsOk;
    }
    size_t ChosenCount() const { return m_chosen.size(); }

    bool BeginRecord(int32_t recId, wxSQLite3ResultSet& rs) override {
        return m_recIds->AddRow(&recId, 1) && AddDateCell(m_dates, rs.GetAsString(2), m_style);
    }

    bool AddRow(const wxString& tag, wxSQLite3ResultSet& rs) override {
        const Chosen* c = Find(tag);
        return c ? AddValues(*c, tag, rs) : true;
    }

  private:
    const Chosen* Find(const wxString& tag) const {
        for (const Chosen& c : m_chosen)
            if (c.tag == tag) return &c;
        return nullptr;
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
    std::vector<Chosen> m_chosen;
    int32_t m_ints[kValueColumns];
    double m_reals[kValueColumns];
};

// Log n's rows in the window: at most limit, fewer when the window holds fewer.
int64_t RowLimit(wxSQLite3Database& db, int n, const wxString& from, const wxString& to,
                 int64_t limit) {
    wxSQLite3ResultSet count = db.ExecuteQuery(
        wxString::Format("SELECT COUNT(*) FROM QelLog%d WHERE Date_QEL BETWEEN '", n) + from +
        wxS("' AND '") + to + wxS("';"));
    if (!count.Eof() && count.GetInt64(0).GetValue() <= limit) limit = count.GetInt64(0).GetValue();
    count.Finalize();
    return limit < 0 ? 0 : limit;
}

wxString RowsQuery(int n, const wxString& from, const wxString& to, int64_t limit) {
    return RowsSelect() + wxString::Format(" FROM QelLog%d WHERE Date_QEL BETWEEN '", n) + from +
           wxS("' AND '") + to +
           wxString::Format("' ORDER BY Rec_id LIMIT %lld;", static_cast<long long>(limit));
}

// How the export of one log ended.
enum class LogEnd { kSaved, kFailed, kAborted };

// Log n of job into its workbook, named in list when saved; *failure tells a failed one.
LogEnd ExportLog(wxSQLite3Database& db, const ExportSettings& job, int n, ExportProgress& progress,
                 WholeFileWriter& list, wxString* failure) {
    const wxString m = wxString::Format("%d", n + 1);
    progress.Status(wxS("Идет формирование XLSX файла Журнала №") + m);
    std::unique_ptr<CWorkbook> book(new CWorkbook(wxString()));
    LogSheets sheets(*book, book->AddStyle(kDateFormat));
    if (!sheets.AddSheets(job, wxS("LOG") + m + wxS("_"))) {
        *failure = book->Error();
        return LogEnd::kFailed;
    }
    const wxString from = SqlDate(job.exportFrom), to = SqlDate(job.exportTo);
    const int64_t limit = RowLimit(
        db, n, from, to, int64_t{static_cast<int64_t>(sheets.ChosenCount())} * job.recordLimit);
    wxSQLite3ResultSet rs = db.ExecuteQuery(RowsQuery(n, from, to, limit));
    const RowsEnd end = ExportRows(rs, limit, sheets, progress);
    rs.Finalize();
    if (end == RowsEnd::kFull) {
        *failure = book->Error();
        return LogEnd::kFailed;
    }
    if (end == RowsEnd::kAborted) return LogEnd::kAborted;
    progress.Status(wxS("Идет сжатие XLSX файла Журнала №") + m);
    if (progress.StopRequested()) return LogEnd::kAborted;
    const wxString name = ExportLogFileName(job.dbPath, job.xlsxName, n);
    if (!book->Save(name)) {
        *failure = SaveFailedText(name, book->Error());
        return LogEnd::kFailed;
    }
    list.Write(name + wxS("\r\n"));
    return progress.StopRequested() ? LogEnd::kAborted : LogEnd::kSaved;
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

    LogEnd end = LogEnd::kSaved;
    wxString failure;
    const bool dbOk = RunExportDbJob(
        first.dbPath,
        [&](wxSQLite3Database& db) {
            for (int n = 0; n < kExportLogs && end == LogEnd::kSaved; ++n) {
                const ExportSettings& job = logs[n];
                if (!job.include || job.recordCount == 0) continue;
                end = ExportLog(db, job, n, progress, list, &failure);
            }
        },
        &failure);
    if (!dbOk) end = LogEnd::kFailed;

    if (end != LogEnd::kFailed) {
        // An aborted export keeps the list of what it saved, when that can be written.
        const bool listed = list.Commit();
        if (!listed && end == LogEnd::kSaved) {
            failure = SaveFailedText(list.Path(), list.Error());
            end = LogEnd::kFailed;
        }
    }
    if (end == LogEnd::kFailed) {
        // A list would hand the logs written so far on as the export, and one left from an
        // earlier export names workbooks that this one has partly replaced.
        list.Discard();
        wxLogNull quiet;
        if (wxFileExists(list.Path())) wxRemoveFile(list.Path());
        *resultText = failure;
        return kExportFailed;
    }
    const bool aborted = end == LogEnd::kAborted;
    *resultText = aborted ? kTextAborted : kTextDone;
    return aborted ? kExportNoCompletion : kExportOk;
}
