// Texts of the export dialogs shown whole: the prefix field holds the default prefix, and the
// parameter list its longest parameter name.
#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/textctrl.h>

#include "export/ui/export_choice_dlgs.h"
#include "export/ui/export_frames.h"
#include "support/layout_check.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "tests/export/export_fixtures.h"

using namespace qeltest;

namespace {

// The field shows its whole text: as wide as the toolkit says that text needs.
void ExpectFieldWhole(wxTextCtrl* t) {
    const int need = t->GetSizeFromTextSize(t->GetTextExtent(t->GetValue()).x).x;
    EXPECT_GE(t->GetSize().x, need) << t->GetValue();
}

TEST(ExportWholeTexts, PrefixFieldShowsTheDefaultPrefix) {
    TempDir dir;
    const std::string db = dir.file("dev.db");
    ASSERT_TRUE(MakeLogDb(db));
    {
        FixtureDb f(db);
        ASSERT_TRUE(
            f.Exec("INSERT INTO QelParams (Name,Serial,Udin) VALUES ('Q','00123456',230);"));
    }
    ExportSettings jobs[kExportLogs];
    ExportFrame d(nullptr, wxID_ANY, wxString::FromUTF8(db.c_str()), jobs,
                  wxS("Экспорт данных в XLSX"), wxPoint(0, 0), wxSize(1000, 700));
    ASSERT_TRUE(d.TransferDataToWindow());
    d.Show();
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(d.m_prefixText->GetValue(), wxS("00123456_"));
    ExpectFieldWhole(d.m_prefixText);
    Screenshot("export_frame_prefix", &d);
}

TEST(ExportWholeTexts, ParameterListHoldsItsLongestItem) {
    ExportSettings job;
    job.descriptions = {wxS("Напряжение"),
                        wxS("Коэффициент несимметрии напряжений по обратной последовательности "
                            "(10 мин.), %")};
    job.tags = {wxS("U"), wxS("K2U_10M")};
    job.selected = {0, 0};
    DBExpTagsDlg tags(nullptr, wxID_ANY, &job, wxS("Список параметров для экспорта"));
    tags.TransferDataToWindow();
    tags.Show();
    PumpFor(std::chrono::milliseconds(100));
    wxCheckListBox* list = tags.CheckList();
    qeltest::ExpectCheckListRowsWhole(list);
    // A short list keeps its width.
    ExportSettings shortJob;
    shortJob.descriptions = {wxS("Напряжение")};
    shortJob.tags = {wxS("U")};
    DBExpTagsDlg shortTags(nullptr, wxID_ANY, &shortJob, wxS("Список параметров для экспорта"));
    EXPECT_EQ(shortTags.CheckList()->GetSize().x, 500);
    Screenshot("db_exp_tags_long", &tags);
}

}  // namespace
