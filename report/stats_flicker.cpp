// Short-term flicker (largest unflagged Pst per phase) and long-term flicker (Plt of blocks of
// twelve intervals in time order, a block with a flagged interval dropped).
#include <algorithm>
#include <cmath>

#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

namespace {

// Reads back the values already stored under prefix0 to prefix2, so it must run after the phases
// are written. The limit under prefix3 is left out, and the result is at least 0.
double LargestOf(ReportContext& c, const char* prefix) {
    double m = 0;
    for (int p = 0; p < 3; ++p) {
        auto it = c.m_tags.find(wxString::Format("%s%d", prefix, p));
        if (it != c.m_tags.end()) m = std::max(m, it->second->m_value);
    }
    return m;
}

}  // namespace

bool CalcPst(ReportContext& c, bool* noData) {
    // A correction of 10 raises the limit to 1.518.
    const double limit = CorrectedLimit(1.38, Correction(c, 14));
    bool conforms = true;
    int nulls = 0;
    const bool ok = RunReportDbJob(c, [&](wxSQLite3Database& db) {
        for (int p = 0; p < 3; ++p) {
            wxSQLite3ResultSet q = db.ExecuteQuery(
                wxString::Format("SELECT MAX(t1.Val%d) FROM QelLog0 t1, QelLog0 t2 ", p) +
                "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = 'FLICKER_10M' AND t2.Tag = "
                "'MARKER_10M' AND t2.Val1=0 " +
                ReportWindow(c) + ";");
            double v = 0.0;
            // MAX without grouping returns one row even when nothing matched, holding NULL; the
            // phase is then printed as 0 and counted as empty.
            if (q.NextRow() && !q.IsNull(0))
                v = q.GetDouble(0);
            else
                ++nulls;
            q.Finalize();
            if (v > limit) conforms = false;
            SetReportNumber(c, wxString::Format("pst%d", p), v, "%.2f");
        }
        SetReportNumber(c, "pst3", limit, "%.2f");
        // A largest Pst of 1.20 gives 0.03.
        const double d = 0.025 * LargestOf(c, "pst");
        SetReportNumber(c, "pstn", d, "%.2f");
        SetReportNumber(c, "pstd", d, "%.2f");
    });
    // The zeros of an empty period can pass the limit, so the caller needs this flag to tell no
    // data from a pass. A database error leaves it false.
    if (noData) *noData = ok && nulls == 3;
    return ok && conforms;
}

bool CalcPlt(ReportContext& c, bool* noData) {
    const double limit = 1.0 + static_cast<double>(Correction(c, 15)) / 100.0;
    // These live outside the job because the verdict and noData are worked out after it ends.
    double largest[3] = {0, 0, 0};
    int blocks = 0;
    const bool ok = RunReportDbJob(c, [&](wxSQLite3Database& db) {
        wxSQLite3ResultSet q = db.ExecuteQuery(
            wxString("SELECT t1.Val0,t1.Val1,t1.Val2,t2.Val1 FROM QelLog0 t1, QelLog0 t2 ") +
            "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = 'FLICKER_10M' AND t2.Tag = 'MARKER_10M' " +
            ReportWindow(c) + "ORDER BY t1.Date_QEL ASC;");
        int count = 0;
        bool flagged = false;
        double sums[3] = {0, 0, 0};
        while (q.NextRow()) {
            ++count;
            for (int p = 0; p < 3; ++p) {
                const double x = q.IsNull(p) ? 0.0 : q.GetDouble(p);
                // The long-term value is the cube root of the mean cube, so peaks weigh heavily:
                // one 1.2 among eleven zeros gives about 0.52. A NULL adds 0.
                sums[p] += x * x * x;
            }
            if (!q.IsNull(3) && q.GetInt64(3).GetValue() != 0) flagged = true;
            // Only full blocks are judged: 30 rows make two blocks, and the last 6 are dropped.
            if (count == 12) {
                if (!flagged) {
                    ++blocks;
                    for (int p = 0; p < 3; ++p)
                        largest[p] = std::max(largest[p], std::pow(sums[p] / 12.0, 1.0 / 3.0));
                }
                // The reset also follows a dropped block; otherwise its flag and sums would spill
                // into the next one.
                count = 0;
                flagged = false;
                sums[0] = sums[1] = sums[2] = 0;
            }
        }
        q.Finalize();
        for (int p = 0; p < 3; ++p)
            SetReportNumber(c, wxString::Format("plt%d", p), largest[p], "%.2f");
        SetReportNumber(c, "plt3", limit, "%.2f");
        const double d = 0.025 * LargestOf(c, "plt");
        SetReportNumber(c, "pltn", d, "%.2f");
        SetReportNumber(c, "pltd", d, "%.2f");
    });
    if (noData) *noData = ok && blocks == 0;
    return ok && largest[0] <= limit && largest[1] <= limit && largest[2] <= limit;
}
