// Dips, swells and interruptions of the period counted into their tables of magnitude and
// duration classes; the markers play no part.
#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

namespace {

enum class Kind { Dip, Swell, Interruption };

bool Count(ReportContext& c, Kind kind) {
    const char* prefix = kind == Kind::Dip ? "dp" : kind == Kind::Swell ? "sw" : "int";
    const int cells = kind == Kind::Dip ? 30 : kind == Kind::Swell ? 24 : 7;
    auto cell = [prefix](int i) { return wxString::Format("%s%d", prefix, i); };
    return RunReportDbJob(c, [&](wxSQLite3Database& db) {
        // The shown count is the integer part of 0.1 + events.
        for (int i = 0; i < cells; ++i) SetReportNumber(c, cell(i), 0.1, "%d", 2);
        const wxString sql =
            wxString(kind == Kind::Interruption
                         ? "SELECT t1.Val2,t1.Val3 FROM QelLog7 t1 "
                         : "SELECT t1.Val2,t1.Val3,t1.Val4 FROM QelLog7 t1 ") +
            wxString::Format("WHERE t1.Val0 = %d AND t1.Val1 = 0 AND t1.Tag = 'EVT_DATA' ",
                             static_cast<int>(kind)) +
            ReportWindow(c) + ";";
        int64_t longest = 0;
        wxSQLite3ResultSet q = db.ExecuteQuery(sql);
        while (q.NextRow()) {
            // The duration's two 16-bit words; a record with other numbers comes from no device
            // and is skipped. 64 bits: a high word of 32768 or more would overflow 32.
            const int64_t high = q.GetInt64(0).GetValue(), low = q.GetInt64(1).GetValue();
            if (high < 0 || high > 0xFFFF || low < 0 || low > 0xFFFF) continue;
            const int64_t d = high * 65536 + low;
            int index;
            if (kind == Kind::Interruption) {
                index = InterruptionClass(d);
                if (d > longest) longest = d;
            } else {
                const int col = EventDurationClass(d);
                const double v4 = static_cast<double>(q.GetInt64(2).GetValue());
                const int row =
                    kind == Kind::Dip ? DipResidualClass(v4 / 100.0) : SwellClass(v4 / 1000.0);
                if (col < 0 || row < 0) continue;
                index = col + 6 * row;
            }
            auto it = c.m_tags.find(cell(index));
            if (it != c.m_tags.end()) it->second->m_value += 1.0;
        }
        q.Finalize();
        if (kind == Kind::Interruption) {
            SetReportNumber(c, "int7", static_cast<double>(longest));
            SetReportNumber(c, "intn", 0.1);
        } else {
            SetReportNumber(c, wxString(prefix) + "n", 0.1);
        }
    });
}

}  // namespace

int EventDurationClass(int64_t d) {
    if (d <= 10) return -1;
    if (d <= 200) return 0;
    if (d <= 500) return 1;
    if (d <= 1000) return 2;
    if (d <= 5000) return 3;
    if (d <= 20000) return 4;
    if (d <= 60000) return 5;
    return -1;
}

bool CountDips(ReportContext& c) { return Count(c, Kind::Dip); }
bool CountSwells(ReportContext& c) { return Count(c, Kind::Swell); }
bool CountInterruptions(ReportContext& c) { return Count(c, Kind::Interruption); }
