// The export settings and choice dialogs built for real and transferred both ways; choice
// dialogs cancelled from inside their modal loop; optional screenshots of all five.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <wx/app.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include "device/ui/scripted_prompt.h"
#include "export/export_db_info.h"
#include "export/ui/export_choice_dlgs.h"
#include "export/ui/export_frames.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"
#include "support/top_level.h"
#include "tests/export/export_fixtures.h"

using namespace qeltest;

namespace {

// Drives the export dialogs against small SQLite files and checks what passes between the controls
// and the ExportSettings records they are given. The test and the dialog work on the same records:
// TransferDataToWindow fills the frames' records from the database and then the controls, and
// TransferDataFromWindow writes edits back, so the first has to run before the second. A dialog
// opened by a button click blocks its caller, so its actions are queued before the click and run
// inside its modal loop. ScriptedPrompt is created ahead of the frames in the tests that expect
// message boxes, and records their text, caption and parent.
class ExportDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logDb = dir.file("dev.db");
        ASSERT_TRUE(MakeLogDb(logDb));
        // The fixture's handle lives only until SetUp returns, so it is gone before a dialog opens
        // the same file.
        FixtureDb f(logDb);
        ASSERT_TRUE(f.Exec("INSERT INTO QelParams (Name,Serial,Udin) VALUES ('Q','12345',230);"));
        // Records 1 and 2 each take two rows, one for U and one for C. The four rows must
        // therefore show as a count of 2, with a period from 00:00 to 00:10.
        ASSERT_TRUE(f.LogRow(0, 1, "U", "2024-05-01 00:00:00", 1, {"1", "2", "3"}));
        ASSERT_TRUE(f.LogRow(0, 1, "C", "2024-05-01 00:00:00", 0, {"1"}));
        ASSERT_TRUE(f.LogRow(0, 2, "U", "2024-05-01 00:10:00", 1, {"1", "2", "3"}));
        ASSERT_TRUE(f.LogRow(0, 2, "C", "2024-05-01 00:10:00", 0, {"1"}));
        // A log with a single record, whose period must start and end at the same moment.
        ASSERT_TRUE(
            f.LogRow(7, 9, "EVT_DATA", "2024-05-03 12:00:00", 0, {"1", "0", "0", "5", "1", "0"}));
    }
    TempDir dir;
    std::string logDb;
};

}  // namespace

TEST_F(ExportDialogsTest, ExportFrameTransfersBothWays) {
    ScriptedPrompt prompt;
    ExportSettings jobs[8];
    ExportFrame dlg(nullptr, wxID_ANY, wxString::FromUTF8(logDb.c_str()), jobs,
                    wxS("Экспорт данных в XLSX"), wxPoint(0, 0), wxSize(1000, 700));
    EXPECT_EQ(dlg.GetSize(), wxSize(1000, 700));  // not fitted
    // This call reads the database: the records start out empty, and afterwards hold the path, the
    // tags and the counts that the checks below look at.
    ASSERT_TRUE(dlg.TransferDataToWindow());
    // The default prefix is the serial from QelParams followed by an underscore, here 12345 and
    // "_".
    EXPECT_EQ(dlg.m_prefixText->GetValue(), wxS("12345_"));
    EXPECT_EQ(dlg.m_limitSpin->GetValue(), 100000);
    EXPECT_FALSE(dlg.m_postProcessCheck->GetValue());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(jobs[i].dbPath, wxString::FromUTF8(logDb.c_str()));
        EXPECT_TRUE(dlg.m_includeCheck[i]->GetValue()) << i;
    }
    EXPECT_EQ(dlg.m_countText[0]->GetLabel(), wxS("2"));
    EXPECT_EQ(dlg.m_countText[1]->GetLabel(), wxS("0"));
    EXPECT_EQ(dlg.m_dataPeriodText[0]->GetLabel(),
              wxS("01-05-2024 00:00:00\n до 01-05-2024 00:10:00"));
    EXPECT_EQ(dlg.m_exportPeriodText[7]->GetLabel(),
              wxS("03-05-2024 12:00:00\n до 03-05-2024 12:00:00"));
    // The tags come in the order in which the rows of a record were inserted, U before C, not
    // alphabetically.
    EXPECT_EQ(jobs[0].tags, (std::vector<wxString>{wxS("U"), wxS("C")}));

    dlg.m_prefixText->ChangeValue(wxS("../x/"));
    dlg.m_limitSpin->SetValue(1234);
    dlg.m_postProcessCheck->SetValue(true);
    // One log is switched off among eight, so a flag written to the wrong index shows up in the
    // loop below.
    dlg.m_includeCheck[2]->SetValue(false);
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    // Prefix, limit and post-processing have one control for the whole frame and must reach all
    // eight records, while the include flag stays separate for each log.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(jobs[i].xlsxName, wxS("../x/"));  // taken as typed; made safe by the export
        EXPECT_EQ(jobs[i].recordLimit, 1234);
        EXPECT_TRUE(jobs[i].postProcess);
        EXPECT_EQ(jobs[i].include, i != 2);
    }
    // The frame is shown and laid out before the measuring, as the sizes compared below are those
    // the sizers give to the controls.
    dlg.Show();
    dlg.Layout();
    // Real dates run wider than the placeholder the cells were made for: every period text
    // still holds each line of its label in its own font.
    for (int i = 0; i < 8; ++i)
        for (wxStaticText* t : {dlg.m_dataPeriodText[i], dlg.m_exportPeriodText[i]}) {
            // The space needed is the widest line by the sum of the line heights. A label such as
            // "01-05-2024 00:00:00\n до 01-05-2024 00:10:00" splits in two, and its second line,
            // longer by the leading word, sets the width.
            wxSize need(0, 0);
            // The '\0' turns off wxSplit's escape character, so the label is cut at line breaks
            // and nowhere else.
            for (const wxString& line : wxSplit(t->GetLabel(), '\n', '\0')) {
                const wxSize e = t->GetTextExtent(line);
                need.x = std::max(need.x, e.x);
                need.y += e.y;
            }
            EXPECT_GE(t->GetSize().x, need.x) << i << " " << t->GetLabel();
            EXPECT_GE(t->GetSize().y, need.y) << i << " " << t->GetLabel();
        }
    Screenshot("export_frame", &dlg);
}

TEST_F(ExportDialogsTest, CancelledChoiceDialogsRestoreTheWholeRecord) {
    ScriptedPrompt prompt;
    ExportSettings jobs[8];
    ExportFrame dlg(nullptr, wxID_ANY, wxString::FromUTF8(logDb.c_str()), jobs,
                    wxS("Экспорт данных в XLSX"), wxDefaultPosition, wxSize(1000, 700));
    ASSERT_TRUE(dlg.TransferDataToWindow());
    // A full copy, taken after the transfer has filled the record, is what both cancelled dialogs
    // are compared with.
    const ExportSettings before = jobs[0];

    // The parameter choice: every item starts checked; unchecked and cancelled.
    bool allChecked = false;
    // Queued before the click, this runs once the choice dialog's modal loop handles events. The
    // captured locals are still alive then, because the click handler does not return until that
    // loop ends.
    wxTheApp->CallAfter([&] {
        ExportTagsDlg* tags = TopDialog<ExportTagsDlg>();
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->GetTitle(), wxS("Список параметров для экспорта"));
        // The result is kept in a flag and checked after the click. It starts as false, so the
        // test also fails if the callback never gets this far.
        allChecked = tags->CheckList()->GetCount() == 2 && tags->CheckList()->IsChecked(0) &&
                     tags->CheckList()->IsChecked(1);
        tags->CheckList()->Check(0, false);
        tags->TransferDataFromWindow();  // even an edit of the record is undone
        // The count is no part of the tag choice. Changing it here shows that cancelling brings
        // back the entire record and not just the checked items.
        jobs[0].recordCount = 99;
        tags->EndModal(wxID_CANCEL);
    });
    wxCommandEvent tagsClick(wxEVT_BUTTON, dlg.m_tagsButtonId[0]);
    // ProcessEvent is synchronous: it returns after the dialog has closed and the frame has dealt
    // with the cancel, so the record can be compared straight away.
    dlg.GetEventHandler()->ProcessEvent(tagsClick);
    EXPECT_TRUE(allChecked);
    EXPECT_EQ(jobs[0], before);

    // The interval choice: cancelled, the record comes back and its text is drawn again.
    dlg.m_exportPeriodText[0]->SetLabel(wxS("changed"));
    wxTheApp->CallAfter([&] {
        ExportRangeDlg* range = TopDialog<ExportRangeDlg>();
        ASSERT_TRUE(range);
        EXPECT_EQ(range->GetTitle(), wxS("Интервал времени для экспорта"));
        // The present moment differs from the stored start in May 2024, so a start that was not
        // restored would fail the comparison.
        jobs[0].exportFrom = wxDateTime::Now();
        range->EndModal(wxID_CANCEL);
    });
    wxCommandEvent rangeClick(wxEVT_BUTTON, dlg.m_rangeButtonId[0]);
    dlg.GetEventHandler()->ProcessEvent(rangeClick);
    EXPECT_EQ(jobs[0], before);
    // The label was set to "changed" before the click, so finding the period here proves that the
    // frame wrote it again.
    EXPECT_EQ(dlg.m_exportPeriodText[0]->GetLabel(),
              wxS("01-05-2024 00:00:00\n до 01-05-2024 00:10:00"));
}

TEST_F(ExportDialogsTest, DatabaseErrorShowsTheBoxAndCancels) {
    ScriptedPrompt prompt;
    ExportSettings jobs[8];
    ExportFrame dlg(nullptr, wxID_ANY, wxString::FromUTF8(dir.file("none.db").c_str()), jobs,
                    wxS("Экспорт данных в XLSX"), wxDefaultPosition, wxSize(900, 600));
    // Nothing is queued to close the frame. ShowModal initialises the dialog, the database read
    // fails during that, and the frame ends itself with the cancel code.
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    ASSERT_EQ(prompt.Count(), 1u);
    EXPECT_EQ(prompt.Last().caption, wxS("Ошибка работы с БД в выбранном файле"));
    // 14 is SQLite's code for a file it cannot open. The message begins with the code and a colon.
    EXPECT_TRUE(prompt.Last().text.StartsWith(wxS("14:")));
    EXPECT_EQ(prompt.Last().parent, nullptr);
    // Looking at a missing database must not create it, which SQLite would do if opened with its
    // default flags.
    EXPECT_FALSE(FileExists(dir.file("none.db")));

    // A log database in the registration dialog.
    ExportSettings job;
    DBExpFrame reg(nullptr, wxID_ANY, wxString::FromUTF8(logDb.c_str()), &job,
                   wxS("Экспорт данных в XLSX"), wxDefaultPosition, wxSize(900, 600));
    // This file opens without trouble but has no Qel table, so the error comes from the query and
    // not from the opening. The prompt was not cleared, hence the count of 2.
    EXPECT_EQ(reg.ShowModal(), wxID_CANCEL);
    ASSERT_EQ(prompt.Count(), 2u);
    EXPECT_TRUE(prompt.Last().text.EndsWith(wxS("no such table: Qel")));
}

TEST_F(ExportDialogsTest, DBExpFrameAndTheParameterChoice) {
    const std::string regDb = dir.file("qel1.db");
    ASSERT_TRUE(MakeRegDb(regDb));
    {
        FixtureDb f(regDb);
        ASSERT_TRUE(f.RegRow(41, "URMS", "2024-05-01 00:00:03", {"1", "2", "3"}));
    }
    ExportSettings job;
    // A limit of 5 is put in to show that this frame ignores it: the control starts at 10000, and
    // the transfer back replaces the 5 with that value.
    job.recordLimit = 5;
    DBExpFrame dlg(nullptr, wxID_ANY, wxString::FromUTF8(regDb.c_str()), &job,
                   wxS("Экспорт данных в XLSX"), wxPoint(0, 0), wxSize(900, 500));
    ASSERT_TRUE(dlg.TransferDataToWindow());
    // One row was added with the number 41, yet the count reads 42, so the figure is not a tally
    // of the rows inserted here.
    EXPECT_EQ(dlg.m_countText->GetLabel(), wxS("42"));
    EXPECT_EQ(dlg.m_limitSpin->GetValue(), 10000);
    EXPECT_EQ(dlg.m_exportPeriodText->GetLabel(),
              wxS("01-05-2024 00:00:03\n до 01-05-2024 00:00:03"));
    ASSERT_FALSE(job.tags.empty());
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(job.recordLimit, 10000);
    dlg.Show();
    Screenshot("db_exp_frame", &dlg);

    // Nothing checked at first; two checked and applied; then nothing checked stores zeros.
    {
        DBExpTagsDlg tags(&dlg, wxID_ANY, &job, wxS("Список параметров для экспорта"));
        // 500 pixels, or wider where a parameter's name needs it.
        EXPECT_GE(tags.CheckList()->GetSize().x, 500);
        for (const wxString& d : job.descriptions)
            EXPECT_GE(tags.CheckList()->GetClientSize().x, tags.CheckList()->GetTextExtent(d).x)
                << d;
        ASSERT_TRUE(tags.TransferDataToWindow());
        EXPECT_EQ(tags.CheckList()->GetCount(), job.descriptions.size());
        for (unsigned i = 0; i < tags.CheckList()->GetCount(); ++i)
            EXPECT_FALSE(tags.CheckList()->IsChecked(i));
        EXPECT_EQ(tags.CheckList()->GetString(0), job.descriptions[0]);
        tags.CheckList()->Check(0);
        tags.CheckList()->Check(2);
        ASSERT_TRUE(tags.TransferDataFromWindow());
        // The flags are 0 or 1, so two checked items among the first three add up to 2.
        EXPECT_EQ(job.selected[0] + job.selected[1] + job.selected[2], 2);
        tags.Show();
        Screenshot("db_exp_tags_dlg", &tags);
        for (unsigned i = 0; i < tags.CheckList()->GetCount(); ++i)
            tags.CheckList()->Check(i, false);
        ASSERT_TRUE(tags.TransferDataFromWindow());
        // With nothing checked the vector keeps one zero for each tag; it is not emptied, so it
        // still lines up with tags.
        EXPECT_EQ(job.selected, std::vector<int32_t>(job.tags.size(), 0));
    }
    {
        ExportSettings log;
        // This record is filled by hand with tags and flags alone, which is enough for the dialog
        // to be built and drawn without a database.
        log.tags = {wxS("U"), wxS("C")};
        log.selected = {1, 1};
        ExportTagsDlg tags(&dlg, wxID_ANY, &log, wxS("Список параметров для экспорта"));
        tags.TransferDataToWindow();
        tags.Show();
        Screenshot("export_tags_dlg", &tags);
    }
}

TEST_F(ExportDialogsTest, RangeDialogDropsMillisecondsAndKeepsAnInvertedInterval) {
    ExportSettings job;
    // The start carries 500 milliseconds and lies after the end, so one round trip covers both
    // cases: 14:10:20.500 comes back as 14:10:20.000, and the two ends are not swapped.
    job.exportFrom = wxDateTime(9, wxDateTime::Mar, 2024, 14, 10, 20, 500);
    job.exportTo = wxDateTime(1, wxDateTime::Feb, 2024, 1, 2, 3, 0);
    ExportRangeDlg dlg(nullptr, wxID_ANY, &job, wxS("Интервал времени для экспорта"));
    ASSERT_TRUE(dlg.TransferDataToWindow());
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(job.exportFrom, wxDateTime(9, wxDateTime::Mar, 2024, 14, 10, 20, 0));
    EXPECT_EQ(job.exportTo,
              wxDateTime(1, wxDateTime::Feb, 2024, 1, 2, 3, 0));  // start after end kept

    // The controls edited: date from the calendar, time from the picker.
    dlg.m_toDate->SetDate(wxDateTime(31, wxDateTime::Dec, 2024));
    // Date and time sit in separate controls and are joined on transfer: 31 December with 23:59:58
    // gives one wxDateTime.
    dlg.m_toTime->SetTime(23, 59, 58);
    ASSERT_TRUE(dlg.TransferDataFromWindow());
    EXPECT_EQ(job.exportTo, wxDateTime(31, wxDateTime::Dec, 2024, 23, 59, 58, 0));

    // An unreadable stored time starts the pickers at the present moment, without an assertion.
    ExportSettings bad;
    ExportRangeDlg fresh(nullptr, wxID_ANY, &bad, wxS("Интервал времени для экспорта"));
    const wxDateTime now = wxDateTime::Now();
    ASSERT_TRUE(fresh.TransferDataToWindow());
    EXPECT_EQ(fresh.m_fromDate->GetDate().GetDay(), now.GetDay());
    dlg.Show();
    Screenshot("export_range_dlg", &dlg);
}

// A record limit typed as "2,5" is no 25: both dialogs refuse it with its message and keep the
// limit; a whole number within 1 to 3000000 lands.
TEST_F(ExportDialogsTest, AWrongRecordLimitIsRefusedWithItsMessage) {
    ScriptedPrompt prompt;
    ExportSettings jobs[8];
    ExportFrame dlg(nullptr, wxID_ANY, wxString::FromUTF8(logDb.c_str()), jobs,
                    wxS("Экспорт  данных в XLSX"), wxPoint(0, 0), wxSize(1000, 700));
    ASSERT_TRUE(dlg.TransferDataToWindow());
    dlg.Show();
    for (const char* wrong : {"2,5", "2.5", "abc", "3000001"}) {
        SCOPED_TRACE(wrong);
        // The limit is reset to 7 on each pass, a value none of the inputs could produce, so any
        // write to the record is noticed.
        jobs[0].recordLimit = 7;
        // The text goes in as typed, since SetValue with a number could not express "2,5" or
        // "abc". 3000001 is the first whole number above the range.
        qeltest::PutIntoSpin(dlg.m_limitSpin, wxString::FromUTF8(wrong));
        // Clearing the record of prompts lets each input be held to exactly one message.
        prompt.Clear();
        EXPECT_FALSE(dlg.Validate());
        ASSERT_EQ(prompt.Count(), 1u);
        EXPECT_EQ(prompt.Last().text,
                  wxString::Format(wxS("Ограничить количество записей при экспорте: \"%s\" — "
                                       "нужно целое число от 1 до 3000000"),
                                   wxString::FromUTF8(wrong)));
        EXPECT_EQ(jobs[0].recordLimit, 7);
    }
    qeltest::PutIntoSpin(dlg.m_limitSpin, wxS("25"));
    // Validate runs first and the && skips the transfer if it fails, so the limit changes only
    // after the text is accepted.
    EXPECT_TRUE(dlg.Validate() && dlg.TransferDataFromWindow());
    EXPECT_EQ(jobs[0].recordLimit, 25);
}
