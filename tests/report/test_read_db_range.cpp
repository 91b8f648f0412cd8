// ReadDbRange over real log database files: the times, Udin, and one "Message" box per fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "report/read_db_range.h"
#include "report/report_messages.h"
#include "support/fifo_trap.h"
#include "support/log_db_builder.h"
#include "support/test_support.h"

namespace {

using qeltest::LogDbBuilder;
using qeltest::SqlTime;

class ReadDbRangeTest : public testing::Test {
  protected:
    qeltest::ScopedTz m_tz{"Europe/Moscow"};
    qeltest::TempDir m_dir;
};

struct Case {
    const char* name;
    bool log3Rows, params, database, exists;
    const wchar_t* tail;  // end of the box text; nullptr: no box
};

TEST_F(ReadDbRangeTest, TimesNominalAndFaults) {
    const Case cases[] = {
        {"good", true, true, true, true, nullptr},
        {"log3 empty", false, true, true, true, L"[-1]: Ошибка: в БД нет данных о начальной дате"},
        {"params empty", true, false, true, true,
         L"[-1]: Ошибка: в БД нет данных о номинальном напряжении"},
        {"not a database", true, true, false, true, L"file is not a database"},
        {"missing file", true, true, true, false, L"[-1]: Ошибка: файл БД не найден"},
        {"empty file", true, true, false, true, L"[-1]: Ошибка: файл БД пуст"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.file(std::string(c.name) + ".db");
        if (!c.database) {
            qeltest::WriteFile(
                path, c.name == std::string("empty file") ? std::string() : std::string(4096, 'x'));
        } else if (c.exists) {
            LogDbBuilder db(path);
            if (!c.params)
                db.Exec("DELETE FROM QelParams;");
            else
                db.Exec("UPDATE QelParams SET Udin = 57;");
            if (c.log3Rows) {
                // Out of order on purpose: the range comes from ORDER BY, not from the row order.
                db.Marker10S(2, SqlTime(2023, 5, 10, 18, 0, 0));
                db.Marker10S(1, SqlTime(2023, 5, 10, 14, 20, 0));
                db.Marker10S(3, SqlTime(2023, 5, 13, 9, 5, 30));
            }
            // Another log's rows do not count.
            db.Marker10M(1, SqlTime(2023, 5, 1, 0, 0, 0));
        }
        const std::string before = c.exists ? qeltest::ReadFile(path) : std::string();

        RecordingReportMessages boxes;
        wxDateTime first, last;
        int nominal = -1;
        const bool ok = ReadDbRange(wxString::FromUTF8(path), &first, &last, &nominal);
        EXPECT_EQ(ok, c.tail == nullptr);
        if (c.tail == nullptr) {
            EXPECT_TRUE(boxes.Calls().empty());
            EXPECT_EQ(first.Format("%d-%m-%Y %H:%M:%S"), "10-05-2023 14:20:00");
            EXPECT_EQ(last.Format("%d-%m-%Y %H:%M:%S"), "13-05-2023 09:05:30");
            EXPECT_EQ(nominal, 57);
        } else {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_TRUE(boxes.Calls()[0].text.EndsWith(c.tail)) << boxes.Calls()[0].text;
            EXPECT_EQ(boxes.Calls()[0].caption, "Message");
            EXPECT_EQ(boxes.Calls()[0].style, wxOK | wxCENTRE);
        }
        // Reading neither creates nor changes the file.
        EXPECT_EQ(qeltest::FileExists(path), c.exists);
        if (c.exists && !c.database) {
            // Also the empty file: it is not made a database.
            EXPECT_EQ(qeltest::ReadFile(path), before);
        }
    }
}

// A FIFO at the database's name or at its journal's: the box names it and says why, nothing is
// opened, the database stays as it was.
TEST_F(ReadDbRangeTest, AFifoAtTheDatabaseOrItsJournalIsRefusedByName) {
    const std::string path = m_dir.file("a.db");
    {
        LogDbBuilder db(path);
        db.Marker10S(1, SqlTime(2023, 5, 10, 14, 20, 0));
    }
    const std::string before = qeltest::ReadFile(path);
    for (const std::string& fifo : {m_dir.file("fifo.db"), path + "-journal"}) {
        SCOPED_TRACE(fifo);
        const std::string db = fifo == path + "-journal" ? path : fifo;
        qeltest::FifoTrap trap(fifo);
        ASSERT_TRUE(trap.Made());
        RecordingReportMessages boxes;
        wxDateTime first, last;
        int nominal = -1;
        EXPECT_FALSE(ReadDbRange(wxString::FromUTF8(db), &first, &last, &nominal));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_TRUE(boxes.Calls()[0].text.EndsWith(wxS("Ошибка: ") + wxString::FromUTF8(fifo) +
                                                   wxS(": это не обычный файл")))
            << boxes.Calls()[0].text;
        EXPECT_FALSE(trap.Opened()) << "the FIFO was opened";
        EXPECT_TRUE(trap.StillThere());
        EXPECT_EQ(before, qeltest::ReadFile(path));
        EXPECT_EQ(0, unlink(fifo.c_str()));
    }
}

TEST_F(ReadDbRangeTest, EmptyLog3ReportsTheStartDateOnly) {
    const std::string path = m_dir.file("a.db");
    { LogDbBuilder db(path); }
    RecordingReportMessages boxes;
    wxDateTime first, last;
    int nominal = -1;
    EXPECT_FALSE(ReadDbRange(wxString::FromUTF8(path), &first, &last, &nominal));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Calls()[0].text.EndsWith(wxS("начальной дате")));
    // The database is closed again: a writer gets it at once.
    LogDbBuilder again(path);
    again.Marker10S(1, SqlTime(2023, 5, 10, 14, 20, 0));
}

}  // namespace
