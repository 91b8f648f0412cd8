// ExportRows: the walk over an export's result set with its gauge and stop checks.
#include "export/export_rows.h"

#include <wx/wxsqlite3.h>

#include "export/export_common.h"
#include "export/export_job.h"

namespace qelexport {

RowsEnd ExportRows(wxSQLite3ResultSet& rs, int64_t total, ExportRowSink& sink,
                   ExportProgress& progress) {
    if (rs.Eof()) return RowsEnd::kDone;
    int32_t current = rs.GetInt(0);
    if (!sink.BeginRecord(current, rs)) return RowsEnd::kFull;
    int64_t k = 0;
    int p = 0;
    // The first NextRow stays on the first row.
    while (rs.NextRow()) {
        const int q = total > 0 ? static_cast<int>(k * 100 / total) : 0;
        if (q != p) {
            p = q;
            progress.Gauge(q);
            if (progress.StopRequested()) return RowsEnd::kAborted;
        }
        ++k;
        const int32_t recId = rs.GetInt(0);
        if (recId != current) {
            current = recId;
            if (!sink.BeginRecord(recId, rs)) return RowsEnd::kFull;
        }
        if (!sink.AddRow(rs.GetAsString(1), rs)) return RowsEnd::kFull;
    }
    return RowsEnd::kDone;
}

wxString RowsSelect() {
    wxString sql = wxS("SELECT Rec_id,Tag,Date_QEL,");
    for (int i = 0; i < kValueColumns; ++i) sql += wxString::Format(i ? ",Val%d" : "Val%d", i);
    return sql;
}

}  // namespace qelexport
