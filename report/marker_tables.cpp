// The marker tables of a report run: the 10-second and 10-minute intervals the period's
// voltage events touch, and the Val1 flags of the device's marker rows.
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <tuple>

#include <wx/wxsqlite3.h>

#include "report/report_db.h"
#include "report/report_stats.h"

namespace {

const char* const kTables[4] = {"QelMarker10M", "QelMarker10MT", "QelMarker10S", "QelMarker10ST"};

// "YYYY-MM-DD HH:MM:SS" of a local date-time, with or without a fraction of a second (cut
// off: the stamps are whole seconds), strictly: a text that names no real moment (hour 25,
// 30 February) is not an event time.
bool ParseLocal(const wxString& text, int64_t& seconds) {
    int y, mo, d, h, mi, s, used = 0;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (std::sscanf(utf8.data(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
            6 ||
        used == 0)
        return false;
    const char* tail = utf8.data() + used;
    if (*tail == '.') {
        ++tail;
        if (!std::isdigit(static_cast<unsigned char>(*tail))) return false;
        while (std::isdigit(static_cast<unsigned char>(*tail))) ++tail;
    }
    if (*tail != '\0') return false;
    if (mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    if (d > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(mo - 1), y)) return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    if (t == static_cast<time_t>(-1) && !(y == 1969 || y == 1970)) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

wxString LocalStamp(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return wxString::FromAscii(b);
}

// The end of the 10-second slot: seconds field set to 0, then (seconds div 10 + 1) × 10 added.
// Zones are whole minutes off UTC, so the local seconds field is the UTC one.
int64_t SlotEnd(int64_t t) {
    int64_t sec = t % 60;
    if (sec < 0) sec += 60;
    return t - sec + (sec / 10 + 1) * 10;
}

int64_t To32(int64_t t) { return t < 0 || t > INT32_MAX ? -1 : t; }

}  // namespace

void EventStamps(int64_t endSeconds, int64_t durationMs, std::vector<int64_t>& stamps) {
    const int64_t s = durationMs / 1000 + (durationMs % 1000 != 0 ? 1 : 0);
    const int64_t start = To32(SlotEnd(endSeconds - s));
    const int64_t end = To32(SlotEnd(endSeconds));
    stamps.push_back(start);
    // An end out of range would walk the whole 32-bit count: such an event keeps its first
    // stamp only.
    if (start < 0 || end < 0) return;
    for (int64_t t = start + 10; t < end; t += 10) stamps.push_back(t);
}

bool BuildMarkerTables(ReportContext& c) {
    auto prepare = [](wxSQLite3Database& db) {
        // The lookup indexes are made again after the flags are set (below), so the updates
        // do not maintain them.
        for (int log : {0, 3})
            db.ExecuteUpdate(wxString::Format("DROP INDEX IF EXISTS QelMarkerRecIndex%d;", log));
        for (const char* t : kTables) {
            db.ExecuteUpdate(wxString::Format("DROP TABLE IF EXISTS %s;", t));
            db.ExecuteUpdate(wxString::Format("CREATE TABLE IF NOT EXISTS %s (", t) +
                             " Base_id INTEGER PRIMARY KEY AUTOINCREMENT," +
                             " Date_QEL DATETIME);");
            db.ExecuteUpdate(
                wxString::Format("CREATE INDEX IF NOT EXISTS %sIndex ON %s(Date_QEL);", t, t));
        }
    };
    auto work = [&c](wxSQLite3Database& db) {
        const wxString sql =
            wxString("SELECT t1.Date_QEL,t1.Val2,t1.Val3 FROM QelLog7 t1 ") +
            "WHERE (((t1.Val0 = 0 OR t1.Val0 = 1) AND t1.Val2 = 0 AND t1.Val3 <= 60000 ) OR "
            "(t1.Val0 = 2)) " +
            "AND t1.Val1 = 0 AND t1.Tag = 'EVT_DATA' " + ReportWindow(c) + " " +
            "ORDER BY t1.Date_QEL;";
        std::vector<int64_t> stamps;
        {
            wxSQLite3ResultSet q = db.ExecuteQuery(sql);
            while (q.NextRow()) {
                int64_t end = 0;
                if (!ParseLocal(q.GetAsString(0), end)) continue;
                const int64_t high = q.GetInt64(1).GetValue(), low = q.GetInt64(2).GetValue();
                // The duration is two 16-bit words; other numbers come from no device and
                // would have the stamps walk decades of 10-second slots.
                if (high < 0 || high > 0xFFFF || low < 0 || low > 0xFFFF) continue;
                EventStamps(end, high * 65536 + low, stamps);
            }
            q.Finalize();
        }
        wxSQLite3Statement st =
            db.PrepareStatement("INSERT INTO QelMarker10ST(Date_QEL) VALUES (?);");
        wxSQLite3Statement mt =
            db.PrepareStatement("INSERT INTO QelMarker10MT(Date_QEL) VALUES (?);");
        for (int64_t t : stamps) {
            st.Bind(1, LocalStamp(t));
            st.ExecuteUpdate();
            st.Reset();
            // Unsigned as the stamps are: the next multiple of 600 s strictly above t.
            const uint64_t u = static_cast<uint32_t>(t);
            mt.Bind(1, LocalStamp(static_cast<int64_t>((u / 600 + 1) * 600)));
            mt.ExecuteUpdate();
            mt.Reset();
        }
        st.Finalize();
        mt.Finalize();
        db.ExecuteUpdate(
            "INSERT INTO QelMarker10S(Date_QEL) SELECT DISTINCT t1.Date_QEL FROM "
            "QelMarker10ST t1 ORDER BY t1.Date_QEL;");
        db.ExecuteUpdate(
            "INSERT INTO QelMarker10M(Date_QEL) SELECT DISTINCT t1.Date_QEL FROM "
            "QelMarker10MT t1 ORDER BY t1.Date_QEL;");
        // Each marker row is written once: its flag is its own Val0 in a listed interval, else 0.
        for (const auto& [log, tag, table] : {std::tuple{0, "MARKER_10M", "QelMarker10M"},
                                              std::tuple{3, "MARKER_10S", "QelMarker10S"}})
            db.ExecuteUpdate(wxString::Format(
                "UPDATE QelLog%d SET Val1 = CASE WHEN Date_QEL IN (SELECT t2.Date_QEL FROM %s "
                "t2) THEN Val0 ELSE '0' END WHERE Tag = '%s';",
                log, table, tag));
        // Every statistic joins its rows with an unflagged marker row by record number: without
        // an index SQLite builds one for each query; this one also covers the flag.
        const std::pair<int, const char*> markers[2] = {{0, "MARKER_10M"}, {3, "MARKER_10S"}};
        for (const auto& m : markers)
            db.ExecuteUpdate(
                wxString::Format("CREATE INDEX IF NOT EXISTS QelMarkerRecIndex%d ON "
                                 "QelLog%d(Rec_id, Val1) WHERE Tag = '%s';",
                                 m.first, m.first, m.second));
    };
    return RunReportDbJob(c, work, prepare);
}
