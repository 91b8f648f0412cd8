// Frequency deviation from the unflagged 10-second values: the 95 % window, the extremes and
// the shares beyond ±0.2 Hz and ±0.4 Hz.
#include <vector>

#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

// Judges the period's frequency deviations against two pairs of limits, each side with its own
// correction. One query delivers the values in ascending order; a single pass stores them and
// counts those beyond each limit. Window95Bounds turns the positions of the outliers into the two
// places where the 95 % values are read. All rows are then written together, so an empty period
// leaves them untouched and sets noData.
bool CalcFrequencyDeviation(ReportContext& c, bool* noData) {
    if (noData) *noData = false;
    // The lower limits are negated after correction, so a positive correction widens the band: 10
    // turns -0.2 into -0.22.
    const double lo95 = -CorrectedLimit(0.2, Correction(c, 6));
    const double hi95 = CorrectedLimit(0.2, Correction(c, 7));
    const double lo100 = -CorrectedLimit(0.4, Correction(c, 8));
    const double hi100 = CorrectedLimit(0.4, Correction(c, 9));
    const wxString cond = wxString(
                              "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = 'DFREQ_10S' AND t2.Tag = "
                              "'MARKER_10S' AND t2.Val1=0 ") +
                          ReportWindow(c);
    const wxString values =
        "SELECT t1.Val0 FROM QelLog3 t1, QelLog3 t2 " + cond + " " + "ORDER BY t1.Val0 ASC;";
    // Becomes true only at the job's last statement, so an empty period or a database error
    // returns false without looking at the job's own result.
    bool result = false;
    RunReportDbJob(c, [&](wxSQLite3Database& db) {
        // One ordered pass: its values are kept for the window's positions, and their number
        // is the count of the joined rows.
        std::vector<double> ordered;
        int below95 = 0, above95 = 0, below100 = 0, above100 = 0;
        int lastBelow = 0, firstAbove = 0;
        {
            wxSQLite3ResultSet q = db.ExecuteQuery(values);
            while (q.NextRow()) {
                const double x = q.IsNull(0) ? 0.0 : q.GetDouble(0);
                ordered.push_back(x);
                const int n = static_cast<int>(ordered.size());
                if (x < lo95) {
                    ++below95;
                    // Positions counted from 1 are kept beside the counts because the window is
                    // laid out by place in the list.
                    lastBelow = n;
                }
                if (x > hi95) {
                    ++above95;
                    // 0 means none so far, so only the first value above the limit is recorded.
                    if (!firstAbove) firstAbove = n;
                }
                if (x < lo100) ++below100;
                if (x > hi100) ++above100;
            }
            q.Finalize();
        }
        const int n = static_cast<int>(ordered.size());
        if (n == 0) {
            if (noData) *noData = true;
            return;
        }
        const double smallest = ordered.front(), largest = ordered.back();
        int lo = 0, hi = 0;
        // The second argument is the number of places from the first value above to the end: with
        // n = 1000 and firstAbove = 991 it is 10.
        Window95Bounds(n, lastBelow, firstAbove ? n - firstAbove + 1 : 0, lo, hi);
        // Position 0 matches no value: it takes position 1, the smallest.
        if (lo < 1) lo = 1;
        // A single value gives 0.95, cut to 0, so hi is raised to that one value.
        if (hi < 1) hi = 1;
        if (hi > n) hi = n;
        const double loValue = lo <= n ? ordered[lo - 1] : smallest;
        const double hiValue = ordered[hi - 1];
        const double share95 = 100.0 * (below95 + above95) / n;
        const double share100 = 100.0 * (below100 + above100) / n;
        SetReportNumber(c, "df0", loValue, "%.2f");
        SetReportNumber(c, "df1", lo95, "%.2f");
        SetReportNumber(c, "df2", share95);
        SetReportNumber(c, "df3", hiValue, "%.2f");
        SetReportNumber(c, "df4", hi95, "%.2f");
        SetReportNumber(c, "df5", smallest, "%.2f");
        SetReportNumber(c, "df6", lo100, "%.2f");
        SetReportNumber(c, "df7", share100);
        SetReportNumber(c, "df8", largest, "%.2f");
        SetReportNumber(c, "df9", hi100, "%.2f");
        SetReportNumber(c, "dfn", 0.01, "%.2f");
        // Exactly 5 % beyond the inner limits still passes, while a single value beyond the outer
        // ones fails.
        result = !(share95 > 5.0 || share100 > 0);
    });
    return result;
}
