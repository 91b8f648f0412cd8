// What the statistics share: the 95 % window, the event classes, corrected limits, the query
// window and the writing of number rows.
#include <cstdlib>

#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

// Supplies the arithmetic and row access the statistics build on: window positions, class numbers,
// limits, SQL fragments and dictionary writes. A statistic takes its limits from Correction and
// CorrectedLimit, restricts its query with ReportWindow, and stores results through
// SetReportNumber. The window function works on positions in an ascending list, where below and
// above are the numbers of places taken at each end by values outside the limits. Its lo can come
// out as 0, which the caller must raise to 1.
void Window95Bounds(int n, int below, int above, int& lo, int& hi) {
    const double t = 0.05 * n;
    if (t >= below + above) {
        // The outliers fit into the 5 % left out, and the four formulas split the remaining slack
        // evenly. With n = 1000, below = 10 and above = 20, lo is 20 and hi 970.
        if (below == 0 && above == 0)
            lo = static_cast<int>(0.025 * n);
        else if (below == 0)
            lo = static_cast<int>((t - above) * 0.5);
        else if (above == 0)
            lo = static_cast<int>((t + below) * 0.5);
        else
            lo = static_cast<int>((below - above) * 0.5 + 0.025 * n);
        hi = static_cast<int>(0.95 * n + lo);
    } else if (below > 0 && above > 0) {
        // Too many outliers on both sides: the 5 % is shared in proportion. With n = 1000, below =
        // 30 and above = 60, lo is 16 and hi 966.
        lo = static_cast<int>(t * below / (below + above));
        hi = static_cast<int>(0.95 * n + lo);
    } else if (below == 0) {
        lo = 1;
        hi = static_cast<int>(0.95 * n);
    } else {
        lo = static_cast<int>(t);
        hi = n;
    }
}

int DipResidualClass(double depth) {
    // Classes go by the voltage that remains, in percent: a depth of 30 leaves 70 and gives class
    // 1.
    const double r = 100.0 - depth;
    if (r >= 85 && r < 90) return 0;
    if (r >= 70 && r < 85) return 1;
    if (r >= 40 && r < 70) return 2;
    if (r >= 10 && r < 40) return 3;
    if (r >= 0 && r < 10) return 4;
    return -1;
}

int SwellClass(double x) {
    if (x > 1.1 && x <= 1.2) return 0;
    if (x > 1.2 && x <= 1.4) return 1;
    if (x > 1.4 && x <= 1.6) return 2;
    if (x > 1.6 && x <= 1.8) return 3;
    return -1;
}

int InterruptionClass(int64_t t) {
    if (t <= 500) return 0;
    if (t <= 1000) return 1;
    if (t <= 5000) return 2;
    if (t <= 20000) return 3;
    if (t <= 60000) return 4;
    if (t <= 180000) return 5;
    return 6;
}

double CorrectedLimit(double limit, int correction) {
    return limit * (1.0 + static_cast<double>(correction) / 100.0);
}

int Correction(const ReportContext& c, int index) {
    return index >= 0 && index < static_cast<int>(c.m_corrections.size()) ? c.m_corrections[index]
                                                                          : 0;
}

void SetReportNumber(ReportContext& c, const wxString& tag, double value, const char* format,
                     int kind) {
    auto it = c.m_tags.find(tag);
    // An unknown tag or an empty row pointer is passed over silently.
    if (it == c.m_tags.end() || !it->second) return;
    ReportRow& r = *it->second;
    r.m_kind = kind;
    r.m_value = value;
    if (format) r.m_format = format;
}

wxString ReportWindow(const ReportContext& c) {
    // The end is exclusive, so adjoining periods share no row. The text begins with AND and no
    // space: the condition before it must end in one, and the query must name its table t1.
    return "AND t1.Date_QEL >= '" + ReportSqlTime(c.m_start) + "' AND t1.Date_QEL < '" +
           ReportSqlTime(c.m_end) + "'";
}

long ReportCount(wxSQLite3Database& db, const wxString& sql) {
    wxSQLite3ResultSet q = db.ExecuteQuery(sql);
    long n = 0;
    if (q.NextRow()) n = std::strtol(q.GetAsString(0).utf8_str().data(), nullptr, 10);
    q.Finalize();
    return n;
}
