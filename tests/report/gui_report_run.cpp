// The report tool of the main window end to end: the wizard driven from inside its loop, the
// statistics over a fixture log database, the document read back by python3-docx.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/progdlg.h>
#include <wx/timectrl.h>
#include <wx/weakref.h>

#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "report/report_run.h"
#include "report/report_settings.h"
#include "report/ui/rep_file_page.h"
#include "report/ui/rep_wizard.h"
#include "support/log_db_builder.h"
#include "support/readout_fixtures.h"
#include "support/test_support.h"
#include "report_run_driver.h"
#include "wizard_driver.h"

namespace {

using qeltest::Press;

// Message texts are compared as whole strings, so a change of wording in the program has to be
// made here too.
const wxString kSuccess = wxS("Построение отчета успешно завершено!");
const wxString kAborted = wxS("Построение отчета завершено (прервано пользователем)!");
const wxString kSaveQuestion = wxS("Сохранить введенные в форму отчета данные?");

// Presses the progress dialog's abort button as soon as the dialog is there: a fast repeating
// timer, so it fires in the first yield of the run.
class AbortPresser : public wxTimer {
  public:
    // Ticks that come while the wizard is still open find no progress dialog and change nothing.
    // After the first press the timer stops, so one run gets one press.
    void Notify() override {
        if (auto* p = qeltest::TopOf<wxProgressDialog>()) {
            Press(p, wxID_CANCEL);
            m_pressed = true;
            Stop();
        }
    }
    bool m_pressed = false;
};

// Each test gets a temporary home, a new main window and a log database with one full day. A test
// plans the answers to the message boxes, installs the steps that drive the wizard, calls Run()
// and then checks the recorded messages and the document.
class ReportRun : public testing::Test {
  protected:
    void SetUp() override {
        // HOME is redirected before the frame exists, so settings saved during a run land under
        // m_home, where the tests look for them.
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
        // The report template is looked for under this directory;
        // MissingTemplateEndsWithTheErrorMessage points it elsewhere to make the run fail.
        m_frame->m_programDir = QEL_BIN_DIR;
        m_db = m_home.file("log.db");
        BuildDay(m_db);
    }
    void TearDown() override {
        // Close() only schedules the destruction of a top-level window. The event loop is pumped
        // until the weak reference turns null, and only then is HOME put back, so the frame never
        // outlives its environment.
        if (m_frame) m_frame->Close(true);
        qeltest::PumpUntil([&] { return !m_frame; });
        m_homeEnv.reset();
    }
    // One day, 2024-03-05, every value well inside its limits.
    static void BuildDay(const std::string& path) {
        qeltest::LogDbBuilder db(path);
        // 144 intervals of ten minutes make 24 hours. For i = 7 the hour is 7 / 6 = 1 and the
        // minute (7 % 6) * 10 = 10, so the row is stamped 01:10:00.
        for (int i = 0; i < 144; ++i) {
            const std::string t = qeltest::SqlTime(2024, 3, 5, i / 6, (i % 6) * 10, 0);
            db.Marker10M(i + 1, t);
            db.Values(0, i + 1, "U0UNBALANCE_10M", t, {0.4});
            db.Values(0, i + 1, "FLICKER_10M", t, {0.3, 0.3, 0.3});
            db.Values(1, i + 1, "UTHD_10M", t, {1.5, 1.5, 1.5});
            db.Values(2, i + 1, "URMSUNDER_10M", t, {1.0, 1.2, 0.8});
            db.Values(2, i + 1, "URMSOVER_10M", t, {0.5, 0.6, 0.4});
            db.Values(2, i + 1, "U2UNBALANCE_10M", t, {0.6});
            for (int k = 0; k < 60; ++k) {
                // Six ten-second steps make a minute: i = 7 and k = 13 give 01:12:10. The last
                // row, i = 143 and k = 59, is 23:59:50, the end of data quoted by the period
                // question.
                const std::string ts =
                    qeltest::SqlTime(2024, 3, 5, i / 6, (i % 6) * 10 + k / 6, (k % 6) * 10);
                // Numbering runs on across the ten-minute blocks, from 1 to 143 * 60 + 59 + 1 =
                // 8640, without gaps or repeats.
                const int rec = i * 60 + k + 1;
                // The deviation cycles through -0.02, -0.01, 0, 0.01 and 0.02. Sixty rows hold
                // twelve full cycles, so each block averages zero.
                db.Values(3, rec, "DFREQ_10S", ts, {0.01 * ((k % 5) - 2)});
                db.Marker10S(rec, ts);
            }
        }
    }
    // The wizard to its file page, the files chosen, the 5th of March for one day.
    std::vector<std::function<void()>> ToFilePage(const std::string& report, bool finish) {
        // The 0 gives a period of one day; PeriodPastTheDataAsksFirstAndNoBuildsNothing passes 1
        // and gets two. With finish false the wizard is cancelled instead of completed.
        return qeltest::WizardToFilePage(m_prompt, m_db, report,
                                         wxDateTime(5, wxDateTime::Mar, 2024), 0, finish);
    }

    // The event is handled synchronously and the wizard runs its own loop inside, so this returns
    // only when the whole run is over. Planned answers and scripted steps must be in place before
    // the call.
    void Run() {
        wxCommandEvent tool(wxEVT_TOOL, ID_REPORT_WIZARD);
        m_frame->ProcessWindowEvent(tool);
    }
    // Calls of other kinds are left out, so an index into the result counts message boxes alone,
    // in the order they appeared.
    std::vector<wxString> Messages() {
        std::vector<wxString> out;
        for (const auto& c : m_prompt.Calls())
            if (c.kind == ScriptedPrompt::Kind::Message) out.push_back(c.text);
        return out;
    }
    std::string DocxText(const std::string& docx) { return qeltest::DocxText(m_home, docx); }

    // Declared first, so the zone is fixed before the other members are built and restored after
    // they are gone. Dates then read the same on any machine.
    qeltest::ScopedTz m_tz{"UTC"};
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    std::string m_db;
    // The frame deletes itself after closing; the weak reference turns null at that moment, which
    // TearDown() waits for.
    wxWeakRef<MyFrame> m_frame;
    ScriptedPrompt m_prompt;
};

TEST_F(ReportRun, FinishedRunWritesTheDocumentWithItsVerdicts) {
    const std::string docx = m_home.file("report.docx");
    m_prompt.PlanMessage(wxNO);  // save question
    auto script = qeltest::Script(ToFilePage(docx, true));
    Run();
    const auto msgs = Messages();
    // Two messages mean that no period question came: data ending at 23:59:50 count as covering a
    // period that ends at the next midnight.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], kSaveQuestion);
    EXPECT_EQ(msgs[1], kSuccess);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_EQ(m_prompt.Last().parent, m_frame.get());
    // The save question was answered with No, so no settings file may appear.
    EXPECT_FALSE(qeltest::FileExists(m_home.file("qelcenter2/reportdef.xml")));
    ASSERT_TRUE(qeltest::FileExists(docx));
    const std::string text = DocxText(docx);
    EXPECT_NE(text.find("Лаборатория ГОСТ"), std::string::npos);
    // This word is also part of "не соответствует", so finding it does not prove a pass. The
    // labels below tie the verdict to its row, with the line break right before it.
    EXPECT_NE(text.find("соответствует"), std::string::npos);
    // The fixture holds the rows of the deviation and unbalance statistics, all in range.
    for (const char* label : {"Отрицательное отклонение напряжения δU(−)\nсоответствует\n",
                              "Положительное отклонение напряжения δU(+)\nсоответствует\n",
                              "по нулевой последовательности K0U\nсоответствует\n"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
    // The blank of the time fields survives a word processor that drops unpreserved ones.
    const std::string lo = qeltest::LibreOfficeText(m_home, docx);
    EXPECT_NE(lo.find("с 05-03-2024 00:00:00 по 06-03-2024 00:00:00"), std::string::npos) << lo;
}

TEST_F(ReportRun, PeriodWithoutMeasurementsWritesTheDocumentAndSaysSo) {
    const std::string docx = m_home.file("empty.docx");
    // Answers are planned in the order the boxes appear: the period question comes while the
    // wizard is open, the save question after it.
    m_prompt.PlanMessage(wxYES);  // go on with a period past the data
    m_prompt.PlanMessage(wxNO);
    auto script = qeltest::Script(qeltest::WizardToFilePage(
        m_prompt, m_db, docx, wxDateTime(6, wxDateTime::Mar, 2024), 0, true));
    Run();
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_TRUE(
        msgs[0].StartsWith(wxS("Выбранный период с 06-03-2024 00:00:00 по 07-03-2024 "
                               "00:00:00 не покрыт данными полностью.")))
        << msgs[0];
    EXPECT_EQ(msgs[1], kSaveQuestion);
    EXPECT_EQ(msgs[2],
              wxS("Построение отчета завершено: в выбранном периоде нет данных измерений!"));
    ASSERT_TRUE(qeltest::FileExists(docx));
    // No verdict either way: every one of them reads "no data".
    const std::string text = DocxText(docx);
    // The negative verdict contains the same word, so its absence rules out both.
    EXPECT_EQ(text.find("соответствует"), std::string::npos);
    for (const char* label : {"Отрицательное отклонение напряжения δU(−)\n #нет данных# \n",
                              "по нулевой последовательности K0U\n #нет данных# \n"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
}

TEST_F(ReportRun, PeriodPastTheDataAsksFirstAndNoBuildsNothing) {
    const std::string docx = m_home.file("past.docx");
    m_prompt.PlanMessage(wxNO);  // the period question: do not go on
    m_prompt.PlanMessage(wxNO);  // save question
    // Two days from the 5th of March: the data end on that day.
    auto steps = qeltest::WizardToFilePage(m_prompt, m_db, docx,
                                           wxDateTime(5, wxDateTime::Mar, 2024), 1, true);
    bool stayed = false;
    // This step runs after the refused period question. It records whether the wizard is still on
    // its file page, then cancels, since otherwise the wizard would stay open and Run() would not
    // return.
    steps.push_back([&] {
        auto* wizard = qeltest::TopOf<REP_ExpWizard>();
        ASSERT_NE(wizard, nullptr);
        stayed = dynamic_cast<REPFilePage*>(wizard->GetCurrentPage()) != nullptr;
        qeltest::Press(wizard, wxID_CANCEL);
    });
    auto script = qeltest::Script(steps);
    Run();
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], wxS("Выбранный период с 05-03-2024 00:00:00 по 07-03-2024 00:00:00 не "
                           "покрыт данными полностью.\nВ базе данных содержатся данные с "
                           "05-03-2024 00:00:00 по 05-03-2024 23:59:50.\nПродолжить построение "
                           "отчета?"));
    // Only the first message box is examined; the break leaves the later ones out.
    for (const auto& c : m_prompt.Calls()) {
        if (c.kind != ScriptedPrompt::Kind::Message) continue;
        EXPECT_EQ(c.caption, wxS("Вопрос"));  // the first box is the period question
        EXPECT_TRUE(c.style & wxYES_NO);
        break;
    }
    EXPECT_EQ(msgs[1], kSaveQuestion);
    EXPECT_EQ(msgs[2], wxS("Работа Мастера построения отчета прервана!"));
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(qeltest::FileExists(docx));
}

TEST_F(ReportRun, FailedMarkerTablesEndTheRunWithoutADocument) {
    // Log 3 keeps its dates for the file page but lacks the flag column of its marker rows.
    sqlite3* db = nullptr;
    // The table is rebuilt from a chosen list of columns and renamed back, so Val1 is gone while
    // the dates remain readable.
    ASSERT_EQ(sqlite3_open(m_db.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE L3 AS SELECT Base_id, Rec_id, Tag, Date_QEL, Val0 FROM "
                           "QelLog3; DROP TABLE QelLog3; ALTER TABLE L3 RENAME TO QelLog3;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The connection is closed before the run, so the program opens the changed file with no other
    // handle on it.
    sqlite3_close(db);
    const std::string docx = m_home.file("none.docx");
    m_prompt.PlanMessage(wxNO);
    auto script = qeltest::Script(ToFilePage(docx, true));
    Run();
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_TRUE(msgs[1].StartsWith("1:")) << msgs[1];
    // The database error has to name the missing column, which shows that the run failed for the
    // intended reason.
    EXPECT_NE(msgs[1].Find("Val1"), wxNOT_FOUND) << msgs[1];
    EXPECT_EQ(msgs[2], kReportMarkersFailedText);
    EXPECT_FALSE(qeltest::FileExists(docx));
}

TEST_F(ReportRun, MissingTemplateEndsWithTheErrorMessage) {
    // The temporary home holds the log database but no template, so the run fails after the wizard
    // has finished normally.
    m_frame->m_programDir = m_home.path();
    m_prompt.PlanMessage(wxNO);
    auto script = qeltest::Script(ToFilePage(m_home.file("r.docx"), true));
    Run();
    const auto msgs = Messages();
    // back() on an empty vector is undefined, so the test stops here if no message came.
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back(), wxS("Ошибка построения отчета!"));
    EXPECT_FALSE(qeltest::FileExists(m_home.file("r.docx")));
}

TEST_F(ReportRun, AbortAnsweredYesStopsAndNoGoesOn) {
    // Both passes share one frame and one database. The second starts with the marker tables left
    // by the first, and the count must still be four.
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // Calls recorded in the first pass would otherwise add to the message count of the second.
        m_prompt.Clear();
        const std::string docx = m_home.file(yes ? "a.docx" : "b.docx");
        m_prompt.PlanMessage(wxNO);                // save question
        m_prompt.PlanMessage(yes ? wxYES : wxNO);  // abort question
        auto script = qeltest::Script(ToFilePage(docx, true));
        AbortPresser presser;
        // Started before Run(), which blocks; the ticks are delivered by the event loops running
        // inside it.
        presser.Start(1);
        Run();
        EXPECT_TRUE(presser.m_pressed);
        const auto msgs = Messages();
        ASSERT_EQ(msgs.size(), 3u);
        EXPECT_EQ(msgs[1], wxS("Вы действительно хотите прервать построение отчета?"));
        for (const auto& c : m_prompt.Calls())
            if (c.text == msgs[1]) {
                EXPECT_EQ(c.caption, wxS("Вопрос процесса"));
                EXPECT_TRUE(c.style & wxICON_QUESTION);
                EXPECT_EQ(c.parent, m_frame.get());
            }
        EXPECT_EQ(msgs[2], yes ? kAborted : kSuccess);
        // Yes must leave no document and No must leave a finished one; separate file names keep
        // the first pass from affecting the second.
        EXPECT_EQ(qeltest::FileExists(docx), !yes);
        // The marker tables stay in the database either way.
        EXPECT_EQ(qeltest::SqlRows(m_db,
                                   "SELECT COUNT(*) FROM sqlite_master WHERE type='table' "
                                   "AND name LIKE 'QelMarker%';"),
                  std::vector<std::string>{"4"});
    }
}

TEST_F(ReportRun, CancelledWizardAsksToSaveAndLeavesTheDatabase) {
    // The whole file is compared byte for byte, so even an added empty table would show. A run
    // that goes past the wizard does add marker tables.
    const std::string before = qeltest::ReadFile(m_db);
    m_prompt.PlanMessage(wxYES);
    auto script = qeltest::Script(ToFilePage(m_home.file("c.docx"), false));
    Run();
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], kSaveQuestion);
    EXPECT_EQ(msgs[1], wxS("Работа Мастера построения отчета прервана!"));
    EXPECT_EQ(qeltest::ReadFile(m_db), before);
    EXPECT_FALSE(qeltest::FileExists(m_home.file("c.docx")));
    // Yes to the question wrote the texts of the pages left before the cancel.
    ReportSettings s;
    // HOME still points at the temporary directory here, so this loads what the cancelled wizard
    // has just saved.
    EXPECT_EQ(LoadReportDefs(s), 0);
    EXPECT_EQ(s.m_labName, wxS("Лаборатория ГОСТ"));
}

}  // namespace
