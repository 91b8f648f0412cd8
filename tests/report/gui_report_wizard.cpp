// The report wizard and its file page built for real and run modally, driven from inside the
// loop; file choices and boxes through ScriptedPrompt, databases real SQLite files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include "app/scripted_prompt.h"
#include "report/read_db_range.h"
#include "report/report_settings.h"
#include "report/ui/normative_dialogs.h"
#include "report/ui/prompt_report_messages.h"
#include "report/ui/rep_file_page.h"
#include "report/ui/rep_wizard.h"
#include "report/ui/report_pictures.h"
#include "support/layout_check.h"
#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "support/screenshot.h"
#include "wizard_driver.h"

namespace {

using qeltest::Press;
using qeltest::Texts;

// Runs a real wizard in its modal loop and checks what it leaves in the ReportSettings it was
// given. A test first fills m_settings and builds a list of steps, then calls RunWizard, which
// blocks while the steps press buttons and edit controls on whichever page is current. Steps hand
// their findings out through locals captured by reference, and many of the checks follow once the
// loop has returned. m_prompt holds the planned answers for file choices and boxes and records
// each call, so an answer has to be planned before the press that needs it, and the record is
// cleared where a later count must start from zero.
class ReportWizardTest : public testing::Test {
  protected:
    void SetUp() override {
        // HOME points into the temporary directory before the settings are loaded and the wizard
        // is built, so whatever they look up under the home directory does not come from the
        // user's own.
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        LoadReportDefs(m_settings);
        MakeWizard();
    }
    void TearDown() override {
        // The wizard goes first, while HOME is still replaced and m_settings, whose address it was
        // given, still exists.
        DropWizard();
        m_homeEnv.reset();
    }
    void MakeWizard() {
        // Allocated with new because a wizard is a top-level window that is disposed of with
        // Destroy().
        m_wizard = new REP_ExpWizard(
            nullptr, nullptr, &m_settings, 6598, wxS("Мастер построения отчета по ГОСТ 32144-2013"),
            wxBitmap(rep_wizard_xpm), wxPoint(10, 10), wxSize(800, 600), wxDEFAULT_DIALOG_STYLE);
    }
    void DropWizard() {
        // Destroy() on a top-level window only queues the deletion; the short pump lets the event
        // loop carry it out before the fixture goes on.
        m_wizard->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(10));
    }
    wxWizardPage* Page() const { return m_wizard->GetCurrentPage(); }
    // Null on the other pages, so the tests also use it to ask whether the file page is the one
    // shown.
    REPFilePage* FilePage() const { return dynamic_cast<REPFilePage*>(Page()); }
    // The forward button keeps its id on the last page, so there the same call presses Finish.
    void Next() { Press(m_wizard, wxID_FORWARD); }
    void Back() { Press(m_wizard, wxID_BACKWARD); }
    // Makes a log with two markers, 10 May 14:20:00 and 12 May 09:00:10, so 11 May is the one day
    // it covers from midnight to midnight. The builder is a local and is gone on return, before
    // the wizard opens the file.
    std::string GoodDb(const std::string& name, int udin) {
        const std::string path = m_home.file(name);
        qeltest::LogDbBuilder db(path);
        db.Exec("UPDATE QelParams SET Udin = " + std::to_string(udin) + ";");
        db.Marker10S(1, qeltest::SqlTime(2023, 5, 10, 14, 20, 0));
        db.Marker10S(2, qeltest::SqlTime(2023, 5, 12, 9, 0, 10));
        return path;
    }

    // Declared first so the zone is set before the other members are built; the tests compare
    // local dates and times as text.
    qeltest::ScopedTz m_tz{"Europe/Moscow"};
    qeltest::TempDir m_home;
    // Optional so that the replacement starts in SetUp and can be ended in TearDown at a chosen
    // point, after the wizard is dropped.
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    ReportSettings m_settings;
    REP_ExpWizard* m_wizard = nullptr;
    ScriptedPrompt m_prompt;
    ScopedPromptReportMessages m_boxes{nullptr};
};

// Goes forward to the third page, back to the second, forward to the file page, back once more and
// cancels there on the fourth page. Texts must be stored whichever button leaves a page, and the
// final Cancel must not undo them.
TEST_F(ReportWizardTest, TextsOfPagesLeftAreKeptThoseOfTheCancelledPageAreNot) {
    // Set after SetUp has already built the wizard, yet the first page shows "old": the pages take
    // their texts from the settings later than construction, so a test may still change them here.
    m_settings.m_approvalDate = "old";
    m_settings.m_condMeasuredMin[0] = "20";
    // Each flag starts at the value that fails its check, so a step that never ran cannot pass
    // unnoticed.
    bool noBackFirst = false, finishLast = false, backShown = false, hintShown = false;
    wxString startLabel;
    // The locals the steps refer to are declared before the script and so outlive it.
    auto script = qeltest::Script({
        [&] {
            noBackFirst = !m_wizard->FindWindow(wxID_BACKWARD)->IsEnabled();
            startLabel = m_wizard->FindWindow(wxID_FORWARD)->GetLabel();
            auto t = Texts(Page());
            // Guards the indexes used below. An ASSERT inside a step returns from that lambda
            // only, not from the test.
            ASSERT_EQ(t.size(), 12u);
            EXPECT_EQ(t[9]->GetValue(), "old");
            t[0]->SetValue(wxS("Лаборатория №1 «Контроль»"));
            // ChangeValue sends no text event, unlike SetValue, so the emptied date cannot reach
            // the settings through a change handler.
            t[9]->ChangeValue("");
            hintShown = t[9]->GetHint() == "01.01.2015";
            Next();
        },
        [&] {
            auto t = Texts(Page());
            ASSERT_EQ(t.size(), 5u);
            t[4]->SetValue(wxS("ПС-110 \"Северная\""));
            Next();
        },
        [&] {
            auto t = Texts(Page());
            ASSERT_EQ(t.size(), 16u);
            // Sixteen texts for four instruments make four each: index 13 is 3 * 4 + 1, the second
            // text of the fourth group, stored as m_instrumentType[3].
            t[13]->SetValue(wxS("QEL-500"));  // instrument 4, type
            Back();
        },
        [&] { Next(); },
        [&] { Next(); },
        [&] {
            auto t = Texts(Page());
            ASSERT_EQ(t.size(), 20u);
            EXPECT_EQ(t[0]->GetValue(), "20");
            t[0]->SetValue("25");
            Next();
        },
        [&] {
            // Compared with the label seen on the first page instead of a fixed word, so the check
            // does not depend on the language of the buttons.
            finishLast = m_wizard->FindWindow(wxID_FORWARD)->GetLabel() != startLabel &&
                         FilePage() != nullptr;
            Back();  // nothing chosen: Back needs no files
        },
        [&] {
            backShown = dynamic_cast<REPPage3Page*>(Page()) != nullptr;
            Press(m_wizard, wxID_CANCEL);
        },
    });
    // RunWizard returns true only for a finished run, so Cancel gives false here.
    EXPECT_FALSE(m_wizard->RunWizard(m_wizard->m_firstPage));
    EXPECT_TRUE(noBackFirst);
    EXPECT_TRUE(finishLast);
    EXPECT_TRUE(backShown);
    EXPECT_TRUE(hintShown);
    EXPECT_EQ(m_settings.m_labName, wxS("Лаборатория №1 «Контроль»"));
    EXPECT_EQ(m_settings.m_approvalDate, "");  // empty, not its hint
    EXPECT_EQ(m_settings.m_pointSupply, wxS("ПС-110 \"Северная\""));
    EXPECT_EQ(m_settings.m_instrumentType[3], wxS("QEL-500"));
    EXPECT_EQ(m_settings.m_condMeasuredMin[0], "25");  // left with Next before the file page
    EXPECT_EQ(m_prompt.Count(), 0u);
}

// Back from the file page goes to the page before it with nothing chosen or one file only, and
// shows no box; Finish on the page shown again still names the file missing.
TEST_F(ReportWizardTest, BackFromTheFilePageNeedsNoFiles) {
    struct Case {
        const char* name;
        bool db, report;
        const wchar_t* finishText;
    };
    // The database is checked before the report file, so "neither file" and "report only" expect
    // the same message.
    const Case cases[] = {
        {"neither file", false, false, L"Не выбран файл БД с данными для построения отчета!"},
        {"database only", true, false, L"Не выбрано имя файла для отчета!"},
        {"report only", false, true, L"Не выбран файл БД с данными для построения отчета!"},
    };
    const std::string good = GoodDb("good.db", 220);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c refers into the array, so its address equals the start of the array for the first case
        // only; that case uses the wizard SetUp made.
        if (&c != cases) {  // a wizard of its own: the file page keeps its choices
            DropWizard();
            MakeWizard();
        }
        m_prompt.Clear();
        bool onFilePage = false, previousShown = false, backAgain = false;
        // Starts away from zero, so the check for no boxes fails if the step that reads the count
        // is not reached.
        size_t boxesAfterBack = 99;
        std::vector<ScriptedPrompt::Call> finish;
        auto script = qeltest::Script({
            [&] { Next(); },
            [&] { Next(); },
            [&] { Next(); },
            [&] { Next(); },
            [&] {
                // Noted before the early return: off the file page FilePage() is null and must not
                // be passed to Press.
                onFilePage = FilePage() != nullptr;
                if (!onFilePage) return;
                if (c.db) {
                    // The answer is queued first because the file choice is asked for while the
                    // button press is being handled.
                    m_prompt.PlanFile(wxString::FromUTF8(good));
                    Press(FilePage(), ID_REP_CHOOSE_DB);
                }
                if (c.report) {
                    m_prompt.PlanFile(m_home.file("out.docx"));
                    Press(FilePage(), ID_REP_CHOOSE_REPORT);
                }
                // File choices are recorded as calls too; dropping them leaves only what Back
                // itself might show.
                m_prompt.Clear();
                Back();
            },
            [&] {
                boxesAfterBack = m_prompt.Count();
                previousShown = dynamic_cast<REPPage3Page*>(Page()) != nullptr;
                Next();
            },
            [&] {
                // Leaving here keeps finish empty, which the size check after the run reports.
                if (!FilePage()) return;
                Next();  // Finish: the missing file is named
                // A copy taken before Back, so it holds the box of Finish alone. The total count,
                // compared with 1 after the run, then covers the second Back.
                finish = m_prompt.Calls();
                Back();
            },
            [&] {
                backAgain = dynamic_cast<REPPage3Page*>(Page()) != nullptr;
                Press(m_wizard, wxID_CANCEL);
            },
        });
        EXPECT_FALSE(m_wizard->RunWizard(m_wizard->m_firstPage));
        EXPECT_TRUE(onFilePage);
        EXPECT_EQ(boxesAfterBack, 0u);
        EXPECT_TRUE(previousShown);
        ASSERT_EQ(finish.size(), 1u);
        EXPECT_EQ(finish[0].text, wxString(c.finishText));
        EXPECT_EQ(finish[0].caption, "Message");
        EXPECT_TRUE(backAgain);
        EXPECT_EQ(m_prompt.Count(), 1u);  // the second Back showed nothing either
    }
}

TEST_F(ReportWizardTest, CancelOnAPageDropsItsTexts) {
    m_settings.m_customerName = "kept";
    auto script = qeltest::Script({
        [&] { Next(); },
        [&] {
            Texts(Page())[0]->SetValue("typed");
            Press(m_wizard, wxID_CANCEL);
        },
    });
    EXPECT_FALSE(m_wizard->RunWizard(m_wizard->m_firstPage));
    EXPECT_EQ(m_settings.m_customerName, "kept");
}

TEST_F(ReportWizardTest, PagesAreAtLeastOneAndAThirdTimesAsWideAsTheyNeed) {
    int need = 0;
    // The widest best width among the pages, measured before the wizard is shown; it is the base
    // for the width check at the end.
    for (wxWindow* c : m_wizard->GetChildren())
        if (auto* p = dynamic_cast<wxWizardPage*>(c)) need = std::max(need, p->GetBestSize().x);
    ASSERT_GT(need, 0);
    // Every text of a page is given the width its own (scaled) font draws it in.
    std::function<void(wxWindow*)> texts = [&](wxWindow* w) {
        // The lambda is held in a std::function captured by reference so that it can call itself
        // and reach labels at any depth.
        for (wxWindow* c : w->GetChildren()) {
            if (auto* t = dynamic_cast<wxStaticText*>(c)) {
                EXPECT_GE(t->GetEffectiveMinSize().x, t->GetTextExtent(t->GetLabel()).x)
                    << t->GetLabel();
            }
            texts(c);
        }
    };
    // Walks the whole wizard before it runs, so labels on pages not yet shown are measured as
    // well.
    texts(m_wizard);
    // Shown, a label reports the width of the font the toolkit really draws it in (a group's
    // bold may reach it although its own font says otherwise): each is given at least that.
    std::vector<wxString> clipped;
    std::function<void(wxWindow*)> drawn = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (auto* t = dynamic_cast<wxStaticText*>(c)) {
                // Drops the cached best size; otherwise GetBestSize could return a width worked
                // out before the label was shown with its final font.
                t->InvalidateBestSize();
                if (t->GetSize().x < t->GetBestSize().x)
                    clipped.push_back(t->GetLabel() + wxString::Format(" %d < %d", t->GetSize().x,
                                                                       t->GetBestSize().x));
            }
            drawn(c);
        }
    };
    int width = 0, pages = 0;
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) steps.push_back([] {});  // laid out and drawn
        // i is captured by value because the step runs long after this loop has ended; the other
        // locals are still alive then and are taken by reference.
        steps.push_back([&, i] {
            if (i == 0) width = Page()->GetSize().x;
            drawn(Page());
            ++pages;
            // Pages 0 to 3 go forward and the last one cancels, so the run ends without needing
            // any files.
            Press(m_wizard, i < 4 ? wxID_FORWARD : wxID_CANCEL);
        });
    }
    auto script = qeltest::Script(steps);
    m_wizard->RunWizard(m_wizard->m_firstPage);
    // An empty list of clipped labels means something only if all five pages were really walked.
    EXPECT_EQ(pages, 5);
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
    // The width wanted is capped by the screen. With need at 600 it is 810, but on a display 900
    // wide the limit is 700 and that is enough.
    EXPECT_GE(width, std::min(static_cast<int>(need * 1.35), wxGetDisplaySize().x - 200));
}

// The instruments page, then the conditions, then back: the page laid out again, its four
// instrument groups apart as at first.
TEST_F(ReportWizardTest, PageShownAgainIsLaidOutAgain) {
    int checked = 0;
    std::vector<std::function<void()>> steps;
    // Appends empty steps to the list while it is being built; they give the loop turns for layout
    // and painting before the next real step.
    auto settle = [&] {
        for (int k = 0; k < 3; ++k) steps.push_back([] {});
    };
    auto tidy = [&](const char* name) {
        settle();
        // name is copied into the step since the parameter is gone when it runs; the string
        // literal it points to stays.
        steps.push_back([&, name] {
            SCOPED_TRACE(name);
            ++checked;
            qeltest::ExpectTidy(Page());
            qeltest::Screenshot(wxString("wizard_") + name, m_wizard, false);
        });
    };
    // From here the order of the calls is the order of the script: two moves forward to the
    // instruments, one to the conditions, one back.
    settle();
    steps.push_back([&] { Next(); });
    settle();
    steps.push_back([&] { Next(); });
    tidy("instruments");
    steps.push_back([&] { Next(); });
    tidy("conditions");
    steps.push_back([&] { Back(); });
    tidy("instruments_again");
    steps.push_back([&] { Press(m_wizard, wxID_CANCEL); });
    auto script = qeltest::Script(steps);
    m_wizard->RunWizard(m_wizard->m_firstPage);
    // Shows that all three layout checks ran, as a step that was never reached would report
    // nothing.
    EXPECT_EQ(checked, 3);
}

// With QEL_SCREENSHOT_DIR set: the five pages as the user sees them, the file page with a
// database chosen.
TEST_F(ReportWizardTest, ScreenshotsOfThePages) {
    if (!qeltest::ScreenshotsWanted()) GTEST_SKIP() << "QEL_SCREENSHOT_DIR not set";
    const std::string good = GoodDb("good.db", 220);
    std::vector<std::function<void()>> steps;
    auto settle = [&] {
        for (int k = 0; k < 10; ++k) steps.push_back([] {});
    };
    for (int i = 0; i < 4; ++i) {
        settle();
        // i is copied, so the pictures are named wizard_page1 to wizard_page4 whatever the loop
        // variable has become.
        steps.push_back([this, i] {
            qeltest::Screenshot("wizard_page" + std::to_string(i + 1), m_wizard, false);
            Next();
        });
    }
    settle();
    steps.push_back([&] {
        // ADD_FAILURE yields void, so returning it both records the failure and leaves the step
        // before the null page is used.
        if (!FilePage()) return ADD_FAILURE() << "not on the file page";
        m_prompt.PlanFile(wxString::FromUTF8(good));
        Press(FilePage(), ID_REP_CHOOSE_DB);
    });
    settle();
    steps.push_back([&] {
        qeltest::Screenshot("wizard_page5_file", m_wizard, false);
        // Only a database was chosen, so Finish would stop at the missing report file; Cancel ends
        // the run.
        Press(m_wizard, wxID_CANCEL);
    });
    auto script = qeltest::Script(steps);
    m_wizard->RunWizard(m_wizard->m_firstPage);
}

// Takes the file page through missing, unreadable, empty and good databases, then through Back and
// Next, its three dialogs, and a Finish confirmed with Yes.
TEST_F(ReportWizardTest, FilePageChecksChoicesAndWritesThePeriod) {
    const std::string good = GoodDb("good.db", 220);
    const std::string bad = m_home.file("bad.db");
    // Plain text under a database name: SQLite refuses it with "file is not a database", which the
    // recorded box must contain.
    qeltest::WriteFile(bad, "not a database, not at all");
    const std::string other = m_home.file("other.db");
    { qeltest::LogDbBuilder db(other); }  // QelLog3 empty
    // Values planted in slots 3 and 5 must show up in the dialogs and still be there after slot 0
    // is changed.
    m_settings.m_corrections[3] = "7";
    m_settings.m_norms[5] = "9";
    m_settings.m_eventAppendix = false;
    std::vector<wxString> texts;
    wxString voltageAfterBack, intervals, firstAfterBad;
    int periodAfterBack = -1;
    wxDateTime dateAfterBack;
    bool stillOnPage = false;
    std::vector<ScriptedPrompt::Call> calls;
    // Set by the first step on the file page and used by the later ones, also while a dialog is on
    // top; the wizard keeps its page objects for the whole run.
    REPFilePage* page = nullptr;

    auto script = qeltest::Script({
        [&] { Next(); },
        [&] { Next(); },
        [&] { Next(); },
        [&] { Next(); },
        [&] {
            page = FilePage();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->m_firstDateText->GetLabel(), wxS("нет данных"));
            EXPECT_EQ(page->m_intervalsText->GetLabel(),
                      "00:00:00-00:00:00  00:00:00-00:00:00  00:00:00-00:00:00  "
                      "00:00:00-00:00:00  ");
            Next();                             // neither file: the database message first
            Press(page, ID_REP_CHOOSE_REPORT);  // cancelled: nothing chosen
            Next();
            m_prompt.PlanFile(wxString::FromUTF8(good));
            Press(page, ID_REP_CHOOSE_DB);
            texts = {page->m_firstDateText->GetLabel(), page->m_lastDateText->GetLabel(),
                     page->m_nominalText->GetLabel(),
                     page->m_startDate->GetValue().Format("%Y-%m-%d"),
                     page->m_periodChoice->GetStringSelection()};
            Next();  // no report file yet
            m_prompt.PlanFile(wxString::FromUTF8(bad));
            Press(page, ID_REP_CHOOSE_DB);
            firstAfterBad = page->m_firstDateText->GetLabel();
            m_prompt.PlanFile(m_home.file("out.docx"));
            Press(page, ID_REP_CHOOSE_REPORT);
            // The earlier good choice no longer counts after a failed read, although its dates are
            // still displayed, so the message is again the one for a missing database.
            Next();  // the failed database blocks Finish
            m_prompt.PlanFile(wxString::FromUTF8(other));
            Press(page, ID_REP_CHOOSE_DB);
            m_prompt.PlanFile(wxString::FromUTF8(good));
            Press(page, ID_REP_CHOOSE_DB);
            // Copied before Clear, which empties the record for the second half of the test.
            calls = m_prompt.Calls();
            m_prompt.Clear();
            // Entry 2 means three days, as the list index is the number of days less one. From 11
            // May 00:00 the period ends on 14 May, past the last record of 12 May.
            page->m_periodChoice->SetSelection(2);
            page->m_voltageChoice->SetSelection(3);
            page->m_startTime->SetTime(0, 0, 0);
            page->m_eventLogCheck->SetValue(true);
            Back();
        },
        [&] { Next(); },
        [&] {
            stillOnPage = FilePage() == page;
            voltageAfterBack = page->m_voltageChoice->GetStringSelection();
            periodAfterBack = page->m_periodChoice->GetSelection();
            dateAfterBack = page->m_startDate->GetValue();
            // Differs from the entry chosen before Back, so the stored class must come from this
            // last choice.
            page->m_voltageChoice->SetSelection(1);
            // The dialog runs a modal loop of its own, and the next step finds it there as the top
            // window.
            Press(page, ID_REP_INTERVALS);
        },
        [&] {
            auto* dlg = qeltest::TopOf<wxMaxInterDlg>();
            ASSERT_NE(dlg, nullptr);
            // Controls 0 to 3 are the starts and 4 to 7 the ends, so interval 2 is the pair 1 and
            // 5. Entered as 12:00 to 08:30, it comes out as 08:30:00-12:00:00, with the two times
            // exchanged.
            dlg->m_controls[1]->SetTime(12, 0, 0);  // start 2 after its end
            dlg->m_controls[5]->SetTime(8, 30, 0);
            dlg->m_controls[2]->SetTime(9, 0, 0);
            dlg->m_controls[6]->SetTime(17, 15, 5);
            Press(dlg, wxID_OK);
        },
        [&] {
            intervals = page->m_intervalsText->GetLabel();
            Press(page, ID_REP_CORRECTIONS);
        },
        [&] {
            auto* dlg = qeltest::TopOf<wxOffsetDlg>();
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->m_controls[3]->GetValue(), 7);
            dlg->m_controls[0]->SetValue(-12);
            dlg->EndModal(wxID_CANCEL);  // not applied
        },
        [&] { Press(page, ID_REP_CORRECTIONS); },
        [&] {
            auto* dlg = qeltest::TopOf<wxOffsetDlg>();
            ASSERT_NE(dlg, nullptr);
            dlg->m_controls[0]->SetValue(-12);
            Press(dlg, wxID_OK);
        },
        [&] { Press(page, ID_REP_NORMS); },
        [&] {
            auto* dlg = qeltest::TopOf<wxMinMaxDlg>();
            ASSERT_NE(dlg, nullptr);
            EXPECT_DOUBLE_EQ(dlg->m_controls[5]->GetValue(), 9.0);
            dlg->m_controls[0]->SetValue(9.5);
            Press(dlg, wxID_OK);
        },
        [&] {
            // Cleared so that the question asked by Finish is the only call counted after the run.
            m_prompt.Clear();
            m_prompt.PlanMessage(wxYES);  // three days, past the data: go on
            Next();
        },
    });
    EXPECT_TRUE(m_wizard->RunWizard(m_wizard->m_firstPage));

    // The calls in order: 0 no database, 1 report choice cancelled, 2 no database, 3 good file, 4
    // no report, 5 and 6 bad file and its error, 7 report chosen, 8 no database, 9 and 10 empty
    // file and its error, 11 good file again.
    ASSERT_EQ(calls.size(), 12u);
    auto text = [&](size_t i) { return calls[i].text; };
    EXPECT_EQ(text(0), wxS("Не выбран файл БД с данными для построения отчета!"));
    EXPECT_EQ(calls[0].caption, "Message");
    EXPECT_EQ(calls[1].kind, ScriptedPrompt::Kind::File);
    EXPECT_EQ(calls[1].wildcard, wxS("Файлы DOCX (*.docx)|*.docx"));
    EXPECT_TRUE(calls[1].style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(text(2), wxS("Не выбран файл БД с данными для построения отчета!"));
    EXPECT_EQ(calls[3].kind, ScriptedPrompt::Kind::File);
    EXPECT_EQ(calls[3].wildcard, wxS("Файлы БД (*.db)|*.db"));
    EXPECT_EQ(calls[3].defaultFile, "default");
    EXPECT_EQ(calls[3].text, wxS("Выбор файла"));
    EXPECT_EQ(text(4), wxS("Не выбрано имя файла для отчета!"));
    EXPECT_TRUE(text(6).Contains("file is not a database")) << text(6);
    EXPECT_EQ(calls[6].caption, "Message");
    EXPECT_EQ(text(8), wxS("Не выбран файл БД с данными для построения отчета!"));
    EXPECT_TRUE(text(10).EndsWith(wxS("в БД нет данных о начальной дате"))) << text(10);

    EXPECT_EQ(texts[0], "10-05-2023 14:20:00");
    EXPECT_EQ(texts[1], "12-05-2023 09:00:10");
    EXPECT_EQ(texts[2], "220");
    EXPECT_EQ(texts[3], "2023-05-11");  // the one whole day the data cover
    EXPECT_EQ(texts[4], wxS(" 1 сутки"));
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_TRUE(
        m_prompt.Last().text.StartsWith(wxS("Выбранный период с 11-05-2023 00:00:00 по "
                                            "14-05-2023 00:00:00")))
        << m_prompt.Last().text;
    EXPECT_EQ(firstAfterBad, "10-05-2023 14:20:00");  // a failed read keeps the last texts

    EXPECT_TRUE(stillOnPage);
    EXPECT_EQ(voltageAfterBack, wxS("0.38 кВ"));
    EXPECT_EQ(periodAfterBack, 2);
    EXPECT_EQ(dateAfterBack.Format("%Y-%m-%d"), "2023-05-11");
    EXPECT_EQ(intervals,
              "00:00:00-00:00:00  08:30:00-12:00:00  09:00:00-17:15:05  00:00:00-00:00:00  ");

    EXPECT_EQ(m_settings.m_dbFile, wxString::FromUTF8(good));
    EXPECT_EQ(m_settings.m_reportFile, m_home.file("out.docx"));
    EXPECT_EQ(m_settings.m_start, wxDateTime(11, wxDateTime::May, 2023, 0, 0, 0));
    EXPECT_EQ(m_settings.m_end, wxDateTime(14, wxDateTime::May, 2023, 0, 0, 0));
    EXPECT_EQ(m_settings.m_periodIndex, 2);
    EXPECT_EQ(m_settings.m_voltageClass, 1);
    EXPECT_TRUE(m_settings.m_eventAppendix);
    // Accepting the corrections and norms dialogs stores their numbers but does not switch their
    // use on.
    EXPECT_FALSE(m_settings.m_useCorrections);
    EXPECT_FALSE(m_settings.m_useMinMaxLoad);
    EXPECT_EQ(m_settings.m_corrections[0], "-12");
    EXPECT_EQ(m_settings.m_corrections[3], "7");
    EXPECT_EQ(m_settings.m_norms[0], "9.5");
    EXPECT_EQ(m_settings.m_norms[5], "9");
    // Only the time of day matters in these values; the date part is always 1 January 2000 here.
    EXPECT_EQ(m_settings.m_maxLoadStart[1], wxDateTime(1, wxDateTime::Jan, 2000, 8, 30, 0));
    EXPECT_EQ(m_settings.m_maxLoadEnd[1], wxDateTime(1, wxDateTime::Jan, 2000, 12, 0, 0));
    EXPECT_EQ(m_settings.m_maxLoadEnd[2], wxDateTime(1, wxDateTime::Jan, 2000, 17, 15, 5));
}

// The proposal on a week of records that ends in the small hours: the whole days inside the
// data, and a period past the data asks first; No stays on the page, and Cancel then ends the
// wizard without a finished run.
TEST_F(ReportWizardTest, ProposedPeriodLiesInsideTheDataAndAPeriodPastItAsks) {
    struct Case {
        wxDateTime first, last;
        const char* start;  // proposed start date
        int period;         // proposed list entry
    };
    const Case cases[] = {
        // The demo's week: 09.12 03:46 to 16.12 03:46, six whole days from the 10th.
        {wxDateTime(9, wxDateTime::Dec, 2026, 3, 46, 0),
         wxDateTime(16, wxDateTime::Dec, 2026, 3, 46, 0), "2026-12-10", 5},
        // Ten days from midnight: seven at most, from the first day itself.
        {wxDateTime(1, wxDateTime::Mar, 2025, 0, 0, 0),
         wxDateTime(11, wxDateTime::Mar, 2025, 0, 0, 0), "2025-03-01", 6},
        // A whole day whose last ten-second record is at 23:59:50.
        {wxDateTime(5, wxDateTime::Mar, 2024, 0, 0, 0),
         wxDateTime(5, wxDateTime::Mar, 2024, 23, 59, 50), "2024-03-05", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        wxDateTime start;
        int days = -1;
        ProposeReportPeriod(c.first, c.last, &start, &days);
        EXPECT_EQ(start.Format("%Y-%m-%d %H:%M:%S"), wxString(c.start) + " 00:00:00");
        // The period is a list index, so entry 5 stands for six days.
        EXPECT_EQ(days, c.period + 1);
        EXPECT_TRUE(PeriodCoveredByData(start, start + wxDateSpan::Days(days), c.first, c.last));
        // Below the limit of seven, one more day must not fit, which shows the proposal is the
        // longest. For the first case that would end on 17 December 00:00, after the last record
        // of 16 December 03:46. At seven the data may well cover more, so the check is left out.
        if (days < 7) {
            EXPECT_FALSE(
                PeriodCoveredByData(start, start + wxDateSpan::Days(days + 1), c.first, c.last));
        }
    }
    // Under one whole day: nothing inside to propose.
    wxDateTime start;
    int days = -1;
    // From 08:00 to 20:00 of one day there is no midnight-to-midnight stretch. days starts at -1,
    // so the 0 must have been written by the call.
    ProposeReportPeriod(wxDateTime(5, wxDateTime::Mar, 2024, 8, 0, 0),
                        wxDateTime(5, wxDateTime::Mar, 2024, 20, 0, 0), &start, &days);
    EXPECT_EQ(days, 0);

    // The same through the page, on a database whose records end mid-day.
    const std::string path = m_home.file("week.db");
    {
        qeltest::LogDbBuilder db(path);
        db.Marker10S(1, qeltest::SqlTime(2026, 12, 9, 3, 46, 0));
        db.Marker10S(2, qeltest::SqlTime(2026, 12, 12, 12, 0, 0));
        db.Marker10S(3, qeltest::SqlTime(2026, 12, 16, 3, 46, 0));
    }
    // Differs from the six days expected, so the check shows that choosing a database replaces the
    // stored period.
    m_settings.m_periodIndex = 6;  // the stored choice: seven days
    wxString proposedDate, proposedPeriod, question;
    int hour = -1, minute = -1, second = -1;
    bool stayed = false;
    auto script = qeltest::Script({
        [&] { Next(); },
        [&] { Next(); },
        [&] { Next(); },
        [&] { Next(); },
        [&] {
            REPFilePage* page = FilePage();
            ASSERT_NE(page, nullptr);
            // A time other than midnight, which the proposal has to set back to 00:00:00.
            page->m_startTime->SetTime(12, 30, 0);
            m_prompt.PlanFile(wxString::FromUTF8(path));
            Press(page, ID_REP_CHOOSE_DB);
            proposedDate = page->m_startDate->GetValue().Format("%Y-%m-%d");
            proposedPeriod = page->m_periodChoice->GetStringSelection();
            page->m_startTime->GetTime(&hour, &minute, &second);
            m_prompt.PlanFile(m_home.file("week.docx"));
            Press(page, ID_REP_CHOOSE_REPORT);
            // Seven days from 10 December end on 17 December 00:00, while the records stop on the
            // 16th at 03:46.
            page->m_periodChoice->SetSelection(6);  // up to 17.12 00:00: past the data
            m_prompt.Clear();
            m_prompt.PlanMessage(wxNO);
            Next();
        },
        [&] {
            stayed = FilePage() != nullptr;
            question = m_prompt.Last().text;
            Press(m_wizard, wxID_CANCEL);
        },
    });
    EXPECT_FALSE(m_wizard->RunWizard(m_wizard->m_firstPage));
    EXPECT_EQ(proposedDate, "2026-12-10");
    EXPECT_EQ(proposedPeriod, wxS(" 6 суток"));
    // Zero only if all three parts are zero; the starting values of -1 would give -3661.
    EXPECT_EQ(hour * 3600 + minute * 60 + second, 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Вопрос"));
    EXPECT_TRUE(m_prompt.Last().style & wxYES_NO);
    EXPECT_EQ(question,
              wxS("Выбранный период с 10-12-2026 00:00:00 по 17-12-2026 00:00:00 не покрыт "
                  "данными полностью.\nВ базе данных содержатся данные с 09-12-2026 "
                  "03:46:00 по 16-12-2026 03:46:00.\nПродолжить построение отчета?"));
}

}  // namespace
