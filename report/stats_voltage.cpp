// Voltage deviation δU(-) and δU(+) per phase: the whole period, or maximum and minimum load.
#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

namespace {

enum class Variant { All, MaxLoad, MinLoad };

// Ends the statement that Run's query leaves inside an open quote after the end time, so each
// branch must begin by closing that quote. The load variants then add a filter on the time of day.
wxString VariantTail(const ReportContext& c, Variant v) {
    if (v == Variant::All) return "';";
    wxString s = "'";
    // Minimum load is the negation of the same four intervals, so a row with a valid time belongs
    // to exactly one of the two loads.
    s += v == Variant::MaxLoad ? "AND (" : "AND NOT (";
    for (int i = 0; i < 4; ++i) {
        const wxString b = c.m_maxLoadStart[i].IsValid() ? c.m_maxLoadStart[i].Format("%H:%M:%S")
                                                         : wxString("00:00:00");
        const wxString e = c.m_maxLoadEnd[i].IsValid() ? c.m_maxLoadEnd[i].Format("%H:%M:%S")
                                                       : wxString("00:00:00");
        // The start is included and the end is not, so touching intervals share no row. An unset
        // interval becomes 00:00:00 to 00:00:00 and matches nothing; with all four unset, every
        // row counts as minimum load.
        s += wxString(i == 0 ? "" : " OR ") + "(time(t1.Date_QEL) >= '" + b +
             "' AND time(t1.Date_QEL) < '" + e + "')";
    }
    return s + ");";
}

// Sets the limits per phase, reads the under and over rows in two passes, then writes five numbers
// per phase. Returns true only if there were rows and no value passed its limit.
bool Run(ReportContext& c, Variant v, int& under, int& over, bool* noData) {
    under = over = 0;
    if (noData) *noData = false;
    const char* prefix = v == Variant::All ? "duf" : v == Variant::MaxLoad ? "duma" : "dumi";
    double limUnder[3], limOver[3];
    for (int p = 0; p < 3; ++p) {
        double nu = 10.0, no = 10.0;
        if (v != Variant::All) {
            // m_norms holds six values for minimum load, then six for maximum load, each as under
            // and over per phase: phase B at maximum load takes 8 and 9. Entries past the end of
            // the list fall back to 10.
            const int base = v == Variant::MaxLoad ? 6 : 0;
            auto norm = [&c](int i) {
                return i < static_cast<int>(c.m_norms.size()) ? c.m_norms[i] : 10.0;
            };
            nu = norm(base + 2 * p);
            no = norm(base + 2 * p + 1);
        }
        limUnder[p] = CorrectedLimit(nu, Correction(c, 2 * p));
        limOver[p] = CorrectedLimit(no, Correction(c, 2 * p + 1));
    }
    long n = 0;
    double maxUnder[3] = {0, 0, 0}, maxOver[3] = {0, 0, 0};
    int cntUnder[3] = {0, 0, 0}, cntOver[3] = {0, 0, 0};
    auto query = [&](const char* tag) {
        return wxString("SELECT t1.Val0, t1.Val1, t1.Val2 FROM QelLog2 t1, QelLog0 t2 ") +
               "WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = '" + tag +
               "' AND t2.Tag = 'MARKER_10M' AND t2.Val1=0 " + "AND t1.Date_QEL >= '" +
               ReportSqlTime(c.m_start) + "' AND t1.Date_QEL < '" + ReportSqlTime(c.m_end) +
               VariantTail(c, v);
    };
    const bool ok = RunReportDbJob(c, [&](wxSQLite3Database& db) {
        for (int pass = 0; pass < 2; ++pass) {
            wxSQLite3ResultSet q =
                db.ExecuteQuery(query(pass == 0 ? "URMSUNDER_10M" : "URMSOVER_10M"));
            double* mx = pass == 0 ? maxUnder : maxOver;
            int* cnt = pass == 0 ? cntUnder : cntOver;
            const double* lim = pass == 0 ? limUnder : limOver;
            while (q.NextRow()) {
                // Only the under pass counts rows, and that n later divides the counts of both
                // passes.
                if (pass == 0) ++n;
                for (int p = 0; p < 3; ++p) {
                    const double x = q.IsNull(p) ? 0.0 : q.GetDouble(p);
                    if (x > mx[p]) mx[p] = x;
                    if (x > lim[p]) ++cnt[p];
                }
            }
            q.Finalize();
        }
    });
    // A failed job leaves noData false and both counts at 0, so the caller can tell it from a
    // period without rows.
    if (!ok) return false;
    if (n == 0) {
        if (noData) *noData = true;
        return false;
    }
    SetReportNumber(c, "dufn", 0.1);
    for (int p = 0; p < 3; ++p) {
        const int b = 5 * p;
        auto tag = [prefix](int i) { return wxString::Format("%s%d", prefix, i); };
        SetReportNumber(c, tag(b), maxUnder[p]);
        SetReportNumber(c, tag(b + 1), limUnder[p]);
        // Share of both directions together: 20 under and 31 over in 1008 rows give 5.06 %.
        SetReportNumber(c, tag(b + 2), 100.0 * (cntUnder[p] + cntOver[p]) / static_cast<double>(n));
        SetReportNumber(c, tag(b + 3), maxOver[p]);
        SetReportNumber(c, tag(b + 4), limOver[p]);
        under += cntUnder[p];
        over += cntOver[p];
    }
    return under == 0 && over == 0;
}

}  // namespace

bool CalcVoltageDeviationAll(ReportContext& c, int& under, int& over, bool* noData) {
    return Run(c, Variant::All, under, over, noData);
}

bool CalcVoltageDeviationMaxLoad(ReportContext& c, int& under, int& over, bool* noData) {
    return Run(c, Variant::MaxLoad, under, over, noData);
}

bool CalcVoltageDeviationMinLoad(ReportContext& c, int& under, int& over, bool* noData) {
    return Run(c, Variant::MinLoad, under, over, noData);
}

// Chooses between one run over the whole period and two runs by load. The report's m_minMaxLoad
// setting thus decides which field prefixes get values: duf, or duma and dumi.
bool CalcVoltageDeviation(ReportContext& c, int& under, int& over, bool* noData) {
    if (!c.m_minMaxLoad) return CalcVoltageDeviationAll(c, under, over, noData);
    // Run zeroes the counts it is given, so the first load needs its own pair; sharing under and
    // over would lose its counts on the second call.
    int u = 0, o = 0;
    bool noMax = false, noMin = false;
    const bool maxOk = CalcVoltageDeviationMaxLoad(c, u, o, &noMax);
    // Both results are taken before they are combined: a short-circuited && would leave the dumi
    // fields unwritten whenever maximum load fails.
    const bool minOk = CalcVoltageDeviationMinLoad(c, under, over, &noMin);
    under += u;
    over += o;
    // Rows of either load judge the counts; only both without rows is no data.
    if (noData) *noData = noMax && noMin;
    return maxOk && minOk;
}
