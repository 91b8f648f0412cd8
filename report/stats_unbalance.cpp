// Voltage unbalance K2U (negative sequence, log 2) and K0U (zero sequence, log 0).
#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

namespace {

// Finds the percentile by position, so the rows are counted first and then read once in ascending
// order. That one walk yields the 95 % value, the largest value and the counts above both limits.
// The result stays false when there are no rows or the job doesn't reach its end; only the first
// case sets noData, and it writes no field.
bool Unbalance(ReportContext& c, int log, const char* tag, const char* prefix, int c95, int c100,
               bool* noData) {
    if (noData) *noData = false;
    const double lim95 = CorrectedLimit(2.0, Correction(c, c95));
    const double lim100 = CorrectedLimit(4.0, Correction(c, c100));
    const wxString from = wxString::Format("FROM QelLog%d t1, QelLog0 t2 ", log);
    const wxString cond = wxString("WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = '") + tag +
                          "' AND t2.Tag = 'MARKER_10M' AND t2.Val1=0 " + ReportWindow(c);
    bool result = false;
    RunReportDbJob(c, [&](wxSQLite3Database& db) {
        const long n = ReportCount(db, "SELECT COUNT(*) " + from + cond + ";");
        if (n == 0) {
            if (noData) *noData = true;
            return;
        }
        // Position 0 (N = 1) takes position 1.
        long p95 = static_cast<long>(0.95 * n);
        // The cast cuts the fraction: 1008 rows give 957.6, so position 957.
        if (p95 < 1) p95 = 1;
        double v95 = 0, largest = 0;
        long i = 0, above95 = 0, above100 = 0;
        wxSQLite3ResultSet q =
            db.ExecuteQuery("SELECT t1.Val0 " + from + cond + " " + "ORDER BY t1.Val0 ASC;");
        while (q.NextRow()) {
            const double x = q.IsNull(0) ? 0.0 : q.GetDouble(0);
            ++i;
            if (i == p95) v95 = x;
            // Rows ascend, so the last one read leaves the largest value here. SQLite sorts nulls
            // first, so those read as 0 take the lowest positions.
            largest = x;
            if (x > lim95) ++above95;
            if (x > lim100) ++above100;
        }
        q.Finalize();
        const double share95 = 100.0 * above95 / n;
        const double share100 = 100.0 * above100 / n;
        auto t = [prefix](const char* s) { return wxString(prefix) + s; };
        SetReportNumber(c, t("0"), v95);
        SetReportNumber(c, t("1"), lim95);
        SetReportNumber(c, t("2"), share95);
        SetReportNumber(c, t("3"), largest);
        SetReportNumber(c, t("4"), lim100);
        SetReportNumber(c, t("5"), share100);
        SetReportNumber(c, t("n"), 0.1);
        // Exactly 5 % still passes: of 1008 rows, 50 above lim95 are 4.96 % and pass, 51 are 5.06
        // % and fail. One row above lim100 is enough to fail.
        result = !(share95 > 5.0 || share100 > 0);
    });
    return result;
}

}  // namespace

bool CalcUnbalanceK2(ReportContext& c, bool* noData) {
    return Unbalance(c, 2, "U2UNBALANCE_10M", "k2", 10, 12, noData);
}

bool CalcUnbalanceK0(ReportContext& c, bool* noData) {
    return Unbalance(c, 0, "U0UNBALANCE_10M", "k0", 11, 13, noData);
}
