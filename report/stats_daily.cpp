// Per day of the period: the share of its 10-minute intervals that are flagged and carry a
// device marker of each phase.
#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

// Fills five dictionary rows for each day: its start, its end and one percentage per phase. For
// each day a count of the marker rows gives the divisor, then a second query over the same window
// gives the marker words whose bits are tallied by phase. A day without marker rows is left
// unwritten and turns the result false, but later days are still worked through. The result is
// true only if the database job also succeeded.
bool CalcDailyMarkers(ReportContext& c) {
    bool all = true;
    const bool ok = RunReportDbJob(c, [&](wxSQLite3Database& db) {
        // The index is the last day's number, so index 6 means seven days, the most the rows
        // provide for.
        for (int d = 0; d <= c.m_periodIndex && d < 7; ++d) {
            const wxDateTime from = c.m_start + wxDateSpan::Days(d);
            const wxDateTime to = from + wxDateSpan::Days(1);
            const wxString window = "AND t1.Date_QEL >= '" + ReportSqlTime(from) +
                                    "' AND t1.Date_QEL < '" + ReportSqlTime(to) + "';";
            const long n = ReportCount(db, wxString("SELECT COUNT(*) FROM QelLog0 t1 ") +
                                               "WHERE t1.Tag = 'MARKER_10M' " + window);
            long phase[3] = {0, 0, 0};
            wxSQLite3ResultSet q = db.ExecuteQuery(
                wxString("SELECT t2.Val0 FROM QelLog2 t1, QelLog0 t2 ") +
                "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = 'URMSUNDER_10M' AND t2.Tag = "
                "'MARKER_10M' AND (t1.Date_QEL IN (SELECT t3.Date_QEL FROM QelMarker10M t3))  " +
                window);
            while (q.NextRow()) {
                const int64_t m = q.IsNull(0) ? 0 : q.GetInt64(0).GetValue();
                // Each phase owns four bits, and an interval counts once however many are set:
                // 0x30 adds one to phase 1 only.
                for (int p = 0; p < 3; ++p)
                    if ((m >> (4 * p)) & 15) ++phase[p];
            }
            q.Finalize();
            if (n <= 0) {
                all = false;
                continue;
            }
            // Day 2 uses md10 to md14.
            auto tag = [d](int k) { return wxString::Format("md%d", 5 * d + k); };
            for (int k = 0; k < 2; ++k) {
                auto it = c.m_tags.find(tag(k));
                if (it == c.m_tags.end()) continue;
                it->second->m_kind = 0;
                it->second->m_text = (k == 0 ? from : to).Format("%d-%m-%Y %H:%M:%S");
            }
            for (int p = 0; p < 3; ++p)
                SetReportNumber(c, tag(2 + p), 100.0 * phase[p] / static_cast<double>(n));
        }
    });
    return ok && all;
}
