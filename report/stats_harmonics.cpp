// Total harmonic distortion per phase and the harmonic components of orders 2 to 40.
#include <algorithm>
#include <string>
#include <vector>

#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_messages.h"
#include "report/report_stats.h"

namespace {

// Keeps the class usable as an index into the four-column limit tables.
int ClassIndex(int c) { return c >= 0 && c <= 3 ? c : 0; }

// Rows of the 95 % limit table: the orders of a row share its four limits.
struct HarmonicRow {
    std::vector<int> orders;
    // Indexed by voltage class 0 to 3.
    double limit[4];
};

// Each order from 2 to 40 stands in exactly one row, so the order of the rows does not matter. An
// order left out would get limit 0, and each positive value of it would count as exceeding.
const HarmonicRow kHarmonicRows[] = {
    {{2, 17}, {2.0, 1.5, 1.0, 0.5}},
    {{3}, {5.0, 3.0, 3.0, 1.5}},
    {{4}, {1.0, 0.7, 0.5, 0.3}},
    {{5}, {6.0, 4.0, 3.0, 1.5}},
    {{6, 8, 10}, {0.5, 0.3, 0.3, 0.2}},
    {{7}, {5.0, 3.0, 2.5, 1.0}},
    {{9, 19, 23, 25, 29, 31, 35, 37}, {1.5, 1.0, 1.0, 0.4}},
    {{11}, {3.5, 2.0, 2.0, 1.0}},
    {{13}, {3.0, 2.0, 1.5, 0.7}},
    {{15}, {0.3, 0.3, 0.3, 0.2}},
    {{12, 14, 16, 18, 20, 21, 22, 24, 26, 27, 28, 30, 32, 33, 34, 36, 38, 39, 40},
     {0.2, 0.2, 0.2, 0.2}},
};

wxString MarkerCond(const char* tag) {
    // Joins a measurement to the marker row of the same record and keeps only those whose Val1 is
    // 0. The trailing space is needed because ReportWindow starts directly with AND.
    return wxString("WHERE t1.Rec_id = t2.Rec_id AND t1.Tag = '") + tag +
           "' AND t2.Tag = 'MARKER_10M' AND t2.Val1=0 ";
}

// The harmonic rows check their tag first and say which one is missing.
void SetChecked(ReportContext& c, const wxString& tag, double value, const char* format) {
    if (c.m_tags.find(tag) == c.m_tags.end()) {
        ReportMessage(" NF: " + tag, "Message", wxOK | wxCENTRE);
        return;
    }
    SetReportNumber(c, tag, value, format);
}

// A value as the statistics read it (NULL as 0), with what ORDER BY ranks it by: NULL first,
// then numbers by value, then texts and blobs by their bytes.
struct SqlValue {
    int rank = 0;  // 0 NULL, 1 number, 2 text, 3 blob
    double x = 0.0;
    std::string bytes;
};

SqlValue ReadSqlValue(wxSQLite3ResultSet& q, int col) {
    SqlValue v;
    switch (q.GetColumnType(col)) {
        case WXSQLITE_NULL:
            return v;
        case WXSQLITE_INTEGER:
        case WXSQLITE_FLOAT:
            v.rank = 1;
            break;
        default: {
            // The type is read before the bytes or the number are fetched, since SQLite may
            // convert the value on access and the type is then no longer reliable.
            v.rank = q.GetColumnType(col) == WXSQLITE_TEXT ? 2 : 3;
            int len = 0;
            const unsigned char* b = q.GetBlob(col, len);
            // The bytes are copied at once: the GetDouble below may convert the value and
            // invalidate SQLite's pointer.
            if (b) v.bytes.assign(reinterpret_cast<const char*>(b), static_cast<size_t>(len));
        }
    }
    v.x = q.GetDouble(col);
    return v;
}

bool SqlOrderedBefore(const SqlValue& a, const SqlValue& b) {
    // Equal values, two NULLs included, compare as not before each other, as std::sort requires.
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 1) return a.x < b.x;
    return a.bytes < b.bytes;
}

}  // namespace

double ThdLimit95(int c) {
    static const double t[4] = {8.0, 5.0, 4.0, 2.0};
    return t[ClassIndex(c)];
}

double ThdLimit100(int c) {
    static const double t[4] = {12.0, 8.0, 6.0, 3.0};
    return t[ClassIndex(c)];
}

double HarmonicLimit95(int order, int c) {
    for (const HarmonicRow& r : kHarmonicRows)
        if (std::find(r.orders.begin(), r.orders.end(), order) != r.orders.end())
            return r.limit[ClassIndex(c)];
    return 0.0;
}

// Judges one phase against a limit for 95 % of the time and one for all of it. Distortion has only
// an upper limit, so no two-sided window is needed: one position in the ascending list gives the
// 95 % value.
bool CalcThdPhase(int p, ReportContext& c, bool* noData) {
    if (noData) *noData = false;
    const double l95 = ThdLimit95(c.m_voltageClass), l100 = ThdLimit100(c.m_voltageClass);
    const wxString from = "FROM QelLog1 t1, QelLog0 t2 ";
    const wxString cond = MarkerCond("UTHD_10M") + ReportWindow(c);
    bool result = false;
    RunReportDbJob(c, [&](wxSQLite3Database& db) {
        // The count comes first because the 95 % position must be known before the ordered rows
        // are read.
        const long n = ReportCount(db, "SELECT COUNT(*) " + from + cond + ";");
        if (n == 0) {
            if (noData) *noData = true;
            return;
        }
        // 200 rows give position 190; a single row gives 0, which is raised below.
        long p95 = static_cast<long>(0.95 * n);
        if (p95 < 1) p95 = 1;  // position 0 takes position 1
        double v95 = 0, largest = 0;
        long i = 0, above95 = 0, above100 = 0;
        wxSQLite3ResultSet q =
            db.ExecuteQuery(wxString::Format("SELECT t1.Val%d  ", p) + from + cond + " " +
                            wxString::Format("ORDER BY t1.Val%d ASC;", p));
        while (q.NextRow()) {
            const double x = q.IsNull(0) ? 0.0 : q.GetDouble(0);
            ++i;
            if (i == p95) v95 = x;
            // The rows ascend, so the last one read stays as the largest.
            largest = x;
            if (x > l95) ++above95;
            if (x > l100) ++above100;
        }
        q.Finalize();
        const double share95 = 100.0 * above95 / n, share100 = 100.0 * above100 / n;
        // Six rows per phase: phase 1 uses ku6 to ku11.
        auto tag = [p](int k) { return wxString::Format("ku%d", 6 * p + k); };
        SetReportNumber(c, tag(0), v95, "%.2f");
        SetReportNumber(c, tag(1), l95, "%.2f");
        SetReportNumber(c, tag(2), share95);
        SetReportNumber(c, tag(3), largest, "%.2f");
        SetReportNumber(c, tag(4), l100, "%.2f");
        SetReportNumber(c, tag(5), share100);
        result = !(share95 > 5.0 || share100 > 0);
    });
    return result;
}

bool CalcThd(ReportContext& c, bool* noData) {
    bool all = true, none = true;
    // A phase returns false both for exceeded limits and for a database error; comparing this
    // count afterwards tells the two apart.
    const int errors = c.m_dbErrors;
    for (int p = 0; p < 3; ++p) {
        bool empty = false;
        // The call stands before the && so that the remaining phases are still computed and
        // written after one has failed.
        all = CalcThdPhase(p, c, &empty) && all;
        none = none && empty;
    }
    if (noData) *noData = none;
    // kun of a phase that stopped on an error would be a number the data never gave.
    if (c.m_dbErrors != errors) return false;
    double m = 0;
    // These are the largest values of phases 0, 1 and 2, written as tag(3) by CalcThdPhase.
    for (const char* t : {"ku3", "ku9", "ku15"}) {
        auto it = c.m_tags.find(t);
        if (it != c.m_tags.end()) m = std::max(m, it->second->m_value);
    }
    // A largest distortion of 4.0 gives 0.2.
    SetReportNumber(c, "kun", 0.05 * m, "%.2f");
    return all;
}

// Loads all orders of a phase in one query, then sorts and judges each column in memory, writing
// six rows per order. An order can add two failures, one for each limit, and a single failure in
// any order fails the phase.
bool CalcHarmonicsPhase(int p, ReportContext& c, bool* noData) {
    const char letter = "abc"[p < 0 || p > 2 ? 0 : p];
    const wxString tag = wxString::Format("UHARMSUBGROUP_L%d_10M", p + 1);
    const wxString from = "FROM QelLog0 t1, QelLog0 t2 ";
    const wxString cond = MarkerCond(tag.c_str()) + ReportWindow(c);
    // Kept outside the job because the closing rows and the verdict need them after it.
    int failures = 0;
    long n = 0;
    double m = 0;
    const bool ok = RunReportDbJob(c, [&](wxSQLite3Database& db) {
        // The phase's rows are joined once for all 39 orders; each order's column is then
        // ordered here exactly as ORDER BY would order it.
        wxString columns;
        // Val1 to Val39 hold orders 2 to 40, so the order is always the column number plus one.
        for (int j = 1; j <= 39; ++j)
            columns += wxString::Format("%st1.Val%d", j > 1 ? "," : "", j);
        std::vector<std::vector<SqlValue>> values(39);
        {
            wxSQLite3ResultSet q = db.ExecuteQuery("SELECT " + columns + " " + from + cond + ";");
            while (q.NextRow())
                for (int j = 0; j < 39; ++j) values[j].push_back(ReadSqlValue(q, j));
            q.Finalize();
        }
        // Each row adds one value to every column, NULLs included, so the first column's size
        // holds for all.
        n = static_cast<long>(values[0].size());
        if (n == 0) return;
        long p95 = static_cast<long>(0.95 * n);
        if (p95 < 1) p95 = 1;
        for (int j = 1; j <= 39; ++j) {
            const int h = j + 1;
            // For order 5 in class 0 the limits are 6.0 and 9.0.
            const double l95 = HarmonicLimit95(h, c.m_voltageClass), l100 = 1.5 * l95;
            double v95 = 0, largest = 0;
            long i = 0, above95 = 0, above100 = 0;
            std::vector<SqlValue>& column = values[j - 1];
            // Each column is sorted on its own; the link between values of one interval is lost
            // here and not needed afterwards.
            std::sort(column.begin(), column.end(), SqlOrderedBefore);
            for (const SqlValue& v : column) {
                const double x = v.x;
                ++i;
                if (i == p95) v95 = x;
                largest = x;
                if (x > l95) ++above95;
                if (x > l100) ++above100;
            }
            const double share95 = 100.0 * above95 / n, share100 = 100.0 * above100 / n;
            if (share95 > 5.0) ++failures;
            if (share100 > 0) ++failures;
            m = std::max(m, largest);
            auto t = [letter, h](const char* s) {
                // For phase 0 and order 5, the prefix k95 becomes k95a5.
                return wxString::Format("%s%c%d", s, letter, h);
            };
            SetChecked(c, t("k95"), v95, "%.2f");
            SetChecked(c, t("k100"), largest, "%.2f");
            SetChecked(c, t("kt1"), share95, "%.2f");
            SetChecked(c, t("kt2"), share100, "%.2f");
            SetChecked(c, t("k95n"), l95, "%.2f");
            SetChecked(c, t("k100n"), l100, "%.2f");
        }
    });
    if (noData) *noData = ok && n == 0;
    if (!ok) return false;
    // The largest value of all orders scales this, with a floor: 4.0 gives 0.1, anything below 1.0
    // gives 0.025. An empty period also writes 0.025.
    const double d = m < 1.0 ? 0.025 : 0.025 * m;
    SetChecked(c, wxString::Format("k%cn", letter), d, "%.3f");
    SetChecked(c, wxString::Format("k%cd", letter), d, "%.3f");
    // An empty period is not a pass; noData lets the caller tell it from exceeded limits.
    return n > 0 && failures == 0;
}
