// The largest 10-minute value of each interharmonic subgroup 2 to 40 per phase.
#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

bool CalcInterharmonicsPhase(int p, ReportContext& c) {
    const char letter = "abc"[p < 0 || p > 2 ? 0 : p];
    RunReportDbJob(c, [&](wxSQLite3Database& db) {
        // All 39 maxima in one pass over the phase's rows: a query per column would join the
        // same rows 39 times.
        wxString sql = "SELECT ";
        for (int j = 1; j <= 39; ++j)
            sql += wxString::Format("%sMAX(t1.Val%d)", j > 1 ? "," : "", j);
        sql += " FROM QelLog1 t1, QelLog0 t2 " +
               wxString::Format(
                   "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = 'UIHARMSUBGROUP_L%d_10M' "
                   "AND t2.Tag = 'MARKER_10M' AND t2.Val1=0 ",
                   p + 1) +
               ReportWindow(c) + ";";
        wxSQLite3ResultSet q = db.ExecuteQuery(sql);
        const bool row = q.NextRow();
        for (int j = 1; j <= 39; ++j) {
            double v = 0.0;
            if (row && !q.IsNull(j - 1)) v = q.GetDouble(j - 1);
            SetReportNumber(c, wxString::Format("ki%c%d", letter, j + 1), v, "%.2f");
        }
        q.Finalize();
    });
    return true;
}

bool CalcInterharmonics(ReportContext& c) {
    for (int p = 0; p < 3; ++p) CalcInterharmonicsPhase(p, c);
    return true;
}
