// The largest 10-minute value of each interharmonic subgroup 2 to 40 per phase.
#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

bool CalcInterharmonicsPhase(int p, ReportContext& c) {
    const char letter = "abc"[p < 0 || p > 2 ? 0 : p];
    RunReportDbJob(c.m_dbFile, [&](wxSQLite3Database& db) {
        for (int j = 1; j <= 39; ++j) {
            const wxString sql =
                wxString::Format("SELECT MAX(t1.Val%d) FROM QelLog1 t1, QelLog0 t2 ", j) +
                wxString::Format(
                    "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = 'UIHARMSUBGROUP_L%d_10M' "
                    "AND t2.Tag = 'MARKER_10M' AND t2.Val1=0 ",
                    p + 1) +
                ReportWindow(c) + ";";
            wxSQLite3ResultSet q = db.ExecuteQuery(sql);
            double v = 0.0;
            if (q.NextRow() && !q.IsNull(0)) v = q.GetDouble(0);
            q.Finalize();
            SetReportNumber(c, wxString::Format("ki%c%d", letter, j + 1), v, "%.2f");
        }
    });
    return true;
}

bool CalcInterharmonics(ReportContext& c) {
    for (int p = 0; p < 3; ++p) CalcInterharmonicsPhase(p, c);
    return true;
}
