// Marker tables: the stamps of the period's events and the flags of the marker rows.
#include "report_db_fixture.h"

#include <algorithm>

#include "report/report_stats.h"

namespace {

using qeltest::LogDbBuilder;

class MarkerTables : public qeltest::ReportDbTest {
  protected:
    // Reads the stamps in Base_id order, so comparing the lists checks their order and their
    // repeats as well as their values.
    std::vector<std::string> Table(const char* t) {
        return Rows(std::string("SELECT Date_QEL FROM ") + t + " ORDER BY Base_id;");
    }
};

struct StampCase {
    const char* name;
    // An event is stored with the time it ends; its start is found by going back the duration.
    const char* end;
    int64_t ms;
    int kind;
    int flag;
    std::vector<std::string> st, mt;  // seconds and minutes, as "HH:MM:SS" on 2024-03-06
};

// A stamp names the end of a slot. An event of 3000 ms ending at 12:00:08 starts at 12:00:05, in
// the ten-second slot that ends at 12:00:10. The minute stamp is the next ten-minute mark after
// that, and a stamp of 12:10:00 itself goes on to 12:20:00. A slot the event enters last but does
// not fill gets no stamp of its own: 20500 ms ending at 12:00:25 gives 12:00:10 and 12:00:20, not
// 12:00:30.
TEST_F(MarkerTables, StampsOfOneEvent) {
    const StampCase cases[] = {
        {"3000 ms", "12:00:08", 3000, 0, 0, {"12:00:10"}, {"12:10:00"}},
        {"20500 ms", "12:00:25", 20500, 1, 0, {"12:00:10", "12:00:20"}, {"12:10:00", "12:10:00"}},
        {"on a 10-minute boundary", "12:09:55", 1000, 0, 0, {"12:10:00"}, {"12:20:00"}},
        // A partial second counts whole: the start moves back a second, into the slot before.
        {"500 ms ending at 12:00:19.5", "12:00:19.500", 500, 0, 0, {"12:00:20"}, {"12:10:00"}},
        {"500 ms ending at 12:00:20", "12:00:20", 500, 0, 0, {"12:00:20"}, {"12:10:00"}},
        {"fraction without digits", "12:00:19.", 500, 0, 0, {}, {}},
        {"dip of 60000 ms",
         "12:01:00",
         60000,
         0,
         0,
         {"12:00:10", "12:00:20", "12:00:30", "12:00:40", "12:00:50", "12:01:00"},
         {"12:10:00", "12:10:00", "12:10:00", "12:10:00", "12:10:00", "12:10:00"}},
        {"dip of 60001 ms", "12:01:00", 60001, 0, 0, {}, {}},
        {"swell with Val2 not 0", "12:01:00", 65536 + 10, 1, 0, {}, {}},
        {"long interruption",
         "12:02:00",
         65536 + 4464,
         2,
         0,
         {"12:01:00", "12:01:10", "12:01:20", "12:01:30", "12:01:40", "12:01:50", "12:02:00"},
         {"12:10:00", "12:10:00", "12:10:00", "12:10:00", "12:10:00", "12:10:00", "12:10:00"}},
        {"Val1 not 0", "12:00:08", 3000, 0, 1, {}, {}},
    };
    // The inner braces end the builder before BuildMarkerTables works on the same file.
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            LogDbBuilder db(Db());
            db.Event(1, std::string("2024-03-06 ") + c.end, c.kind, c.ms, 2000, c.flag);
        }
        Period(2024, 3, 6);
        ASSERT_TRUE(BuildMarkerTables(m_ctx));
        std::vector<std::string> st, mt;
        for (const auto& s : c.st) st.push_back("2024-03-06 " + s);
        for (const auto& s : c.mt) mt.push_back("2024-03-06 " + s);
        EXPECT_EQ(Table("QelMarker10ST"), st);
        EXPECT_EQ(Table("QelMarker10MT"), mt);
        // QelMarker10MT keeps one minute stamp for each second stamp, repeats included, while
        // QelMarker10M holds each mark once. Equal marks stand side by side because the stamps
        // rise, so unique is enough without a sort.
        std::vector<std::string> m = mt;
        m.erase(std::unique(m.begin(), m.end()), m.end());
        EXPECT_EQ(Table("QelMarker10M"), m);
    }
    EXPECT_TRUE(m_boxes.Calls().empty());
}

TEST_F(MarkerTables, FlagsOfTheMarkerRows) {
    {
        LogDbBuilder db(Db());
        db.Marker10M(1, "2024-03-06 12:10:00", 0x001);  // listed
        db.Marker10M(2, "2024-03-06 12:20:00", 0x010);  // not listed
        db.Marker10M(3, "2024-03-06 13:10:00", 0);      // listed, no device marker
        db.Marker10M(4, "2024-03-01 12:10:00", 0x100);  // outside the period
        // A flag left from an earlier run on a row outside the period. It must go back to 0 too,
        // as the row "4|0" below shows.
        db.Exec("UPDATE QelLog0 SET Val1=5 WHERE Rec_id=4;");
        db.Marker10S(1, "2024-03-06 12:00:10", 0x002);
        db.Marker10S(2, "2024-03-06 12:00:20", 0x003);
        db.Event(10, "2024-03-06 12:00:08", 0, 3000, 2000);
        db.Event(11, "2024-03-06 13:00:08", 0, 3000, 2000);
        db.Event(12, "2024-03-06 25:00:00", 0, 3000, 2000);  // no time: skipped
    }
    Period(2024, 3, 6);
    // The second pass works on tables and flags that are already filled. The same result shows
    // that they are rebuilt and not added to.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(BuildMarkerTables(m_ctx));
        EXPECT_EQ(Table("QelMarker10M"),
                  (std::vector<std::string>{"2024-03-06 12:10:00", "2024-03-06 13:10:00"}));
        EXPECT_EQ(Table("QelMarker10ST"),
                  (std::vector<std::string>{"2024-03-06 12:00:10", "2024-03-06 13:00:10"}));
        // A listed row gets its Val0 copied into Val1 and the others get 0. Row 1 keeps its marker
        // 1, row 2 loses 0x010 because no event lists 12:20:00, and row 3 is listed but has
        // nothing to copy.
        EXPECT_EQ(Rows("SELECT Rec_id, Val1 FROM QelLog0 ORDER BY Rec_id;"),
                  (std::vector<std::string>{"1|1", "2|0", "3|0", "4|0"}));
        EXPECT_EQ(Rows("SELECT Rec_id, Val1 FROM QelLog3 ORDER BY Rec_id;"),
                  (std::vector<std::string>{"1|2", "2|0"}));
    }
    EXPECT_TRUE(m_boxes.Calls().empty());
}

TEST_F(MarkerTables, NoEventsLeaveEmptyTablesAndNoFlags) {
    {
        LogDbBuilder db(Db());
        db.Marker10M(1, "2024-03-06 12:10:00", 0x111);
        db.Event(10, "2024-03-07 00:00:00", 0, 3000, 2000);  // at the end: next period
    }
    Period(2024, 3, 6);
    ASSERT_TRUE(BuildMarkerTables(m_ctx));
    // The SELECT needs the tables to exist, so this checks that all four are made even when there
    // is nothing to put in them.
    for (const char* t : {"QelMarker10M", "QelMarker10MT", "QelMarker10S", "QelMarker10ST"})
        EXPECT_TRUE(Table(t).empty()) << t;
    EXPECT_EQ(Rows("SELECT Val1 FROM QelLog0;"), (std::vector<std::string>{"0"}));
}

TEST_F(MarkerTables, AnEventStraddlingTheEndOf32BitTimeGivesOneStamp) {
    { LogDbBuilder(Db()).Event(1, "2038-01-19 03:14:20", 0, 30000, 2000); }
    Period(2038, 1, 19);
    ASSERT_TRUE(BuildMarkerTables(m_ctx));
    // The event starts at 03:13:50, which gives 03:14:00. The next stamp, 03:14:10, would lie past
    // the last 32-bit second, 03:14:07 UTC, so the series ends there.
    EXPECT_EQ(Table("QelMarker10ST"), (std::vector<std::string>{"2038-01-19 03:14:00"}));
    EXPECT_EQ(Table("QelMarker10MT").size(), 1u);
}

TEST_F(MarkerTables, AcrossTheSpringChangeOnlyValidLocalTimes) {
    UseTz("Europe/Berlin");
    // 03:00:30 CEST is 01:00:30 UTC; two minutes before it lie in CET.
    { LogDbBuilder(Db()).Event(1, "2024-03-31 03:00:30", 2, 120000, 0); }
    Period(2024, 3, 31);
    ASSERT_TRUE(BuildMarkerTables(m_ctx));
    const std::vector<std::string> st = Table("QelMarker10ST");
    // 120000 ms is twelve ten-second slots. Counted in elapsed time they run straight over the
    // change, although the printed times jump from 01:59:50 to 03:00:00.
    ASSERT_EQ(st.size(), 12u);
    EXPECT_EQ(st.front(), "2024-03-31 01:58:40");
    EXPECT_EQ(st.back(), "2024-03-31 03:00:30");
    // Characters 11 and 12 are the hour. Local times from 02:00 to 02:59 do not exist on this day,
    // so a stamp with that hour would match no logged row.
    for (const auto& s : st) EXPECT_NE(s.substr(11, 2), "02") << s;
    EXPECT_EQ(Table("QelMarker10M"),
              (std::vector<std::string>{"2024-03-31 03:00:00", "2024-03-31 03:10:00"}));
}

TEST_F(MarkerTables, WithoutTheEventLogOneBox) {
    { LogDbBuilder db(Db(), {0, 3}); }
    // The database has logs 0 and 3 but no event log, so reading the events fails after the marker
    // tables have been made.
    Period(2024, 3, 6);
    EXPECT_FALSE(BuildMarkerTables(m_ctx));
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].caption, "Message");
    // 1 is SQLite's general error code, the one a missing table gives.
    EXPECT_TRUE(m_boxes.Calls()[0].text.StartsWith("1:"));
    // The table statements ran outside the transaction and stay.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QelMarker10M;"), (std::vector<std::string>{"0"}));
}

TEST(EventStamps, EndsAndOutOfRange) {
    std::vector<int64_t> s;
    EventStamps(100, 0, s);  // start equals end: still one stamp
    EXPECT_EQ(s, (std::vector<int64_t>{110}));
    s.clear();
    EventStamps(-50, 3000, s);  // before 1970
    // A time before 1970 is not stamped with a slot; the single stamp -1 stands in its place.
    EXPECT_EQ(s, (std::vector<int64_t>{-1}));
    s.clear();
    EventStamps(120, 500, s);  // 500 ms up to a slot's end: one second back, that slot only
    EXPECT_EQ(s, (std::vector<int64_t>{120}));
}

}  // namespace
