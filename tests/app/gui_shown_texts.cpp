// Texts as the user reads them in the windows built for real: the main window (toolbar, pages,
// grids), the parameter chooser, the register picker, the export's parameter list, the report
// wizard and the clock dialog. No label has a double blank or ends in a comma, none holds a
// misspelling or English phrase of the table below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/ctrlsub.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treelist.h>
#include <wx/weakref.h>

#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "app/sel_view_reg_dialog.h"
#include "config/clock_set_dlg.h"
#include "config/sel_reg_dialog.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "export/export_settings.h"
#include "export/ui/export_choice_dlgs.h"
#include "report/report_settings.h"
#include "report/ui/rep_wizard.h"
#include "report/ui/report_pictures.h"
#include "support/test_support.h"

namespace {

// Words and phrases that must not be shown, each with the reason.
const struct {
    const wchar_t* text;
    const char* why;
} kForbidden[] = {
    {L"положитнльное", "misspelt"},
    {L"Действующие значение", "misspelt"},
    {L"визуализация данных", "misspelt"},
    {L"присоеденит", "misspelt"},
    {L"кВА*ч)", "stray bracket"},
    {L"Частота напряжения питания, В", "the frequency's unit is Гц"},
    {L"Полная мощность (L1, L2, L3, SUM), Вт", "the apparent power is in В*А"},
    {L"files (", "English file filter"},
    {L"Время PC", "English"},
    {L"Size:", "English"},
};

struct Shown {
    wxString where;
    wxString text;
};

void Add(std::vector<Shown>* out, const wxString& where, const wxString& text) {
    if (!text.empty()) out->push_back({where, text});
}

void AddTree(wxTreeListCtrl* tree, std::vector<Shown>* out) {
    for (wxTreeListItem i = tree->GetFirstItem(); i.IsOk(); i = tree->GetNextItem(i))
        Add(out, "tree", tree->GetItemText(i, 0));
}

// Every text of w and its children: labels, tool tips, list entries, tree items, grid labels
// and the toolbar's tools.
void Collect(wxWindow* w, std::vector<Shown>* out) {
    const wxString name = w->GetClassInfo()->GetClassName();
    if (!dynamic_cast<wxTextCtrl*>(w)) Add(out, name, w->GetLabel());
    Add(out, name + " tooltip", w->GetToolTipText());
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(w))
        for (unsigned i = 0; i < items->GetCount(); ++i)
            Add(out, name + " item", items->GetString(i));
    if (auto* tree = dynamic_cast<wxTreeListCtrl*>(w)) AddTree(tree, out);
    if (auto* grid = dynamic_cast<wxGrid*>(w)) {
        for (int r = 0; r < grid->GetNumberRows(); ++r)
            Add(out, "grid row", grid->GetRowLabelValue(r));
        for (int c = 0; c < grid->GetNumberCols(); ++c)
            Add(out, "grid column", grid->GetColLabelValue(c));
    }
    if (auto* bar = dynamic_cast<wxToolBar*>(w)) {
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            Add(out, "tool", tool->GetLabel());
            Add(out, "tool tip", tool->GetShortHelp());
        }
    }
    for (wxWindow* child : w->GetChildren()) Collect(child, out);
}

// The checks on one text: padding at either end is the layout's, so it is left out.
void ExpectTidy(const std::vector<Shown>& texts) {
    ASSERT_FALSE(texts.empty());
    for (const Shown& s : texts) {
        const wxString t = wxString(s.text).Trim().Trim(false);
        const std::string at = (s.where + ": \"" + s.text + "\"").utf8_string();
        // A grid's empty row label is a single blank.
        if (t.empty()) continue;
        EXPECT_FALSE(t.Contains("  ")) << "double blank in " << at;
        EXPECT_FALSE(t.EndsWith(",")) << "ends in a comma: " << at;
        for (const auto& f : kForbidden) EXPECT_FALSE(t.Contains(f.text)) << f.why << ": " << at;
    }
}

class ShownTexts : public testing::Test {
  protected:
    void SetUp() override {
        RegisterTable::Build();
        m_oldHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", m_home.path().c_str(), 1);
    }
    void TearDown() override { setenv("HOME", m_oldHome.c_str(), 1); }

    qeltest::TempDir m_home;
    std::string m_oldHome;
    ScriptedPrompt m_prompt;
};

TEST_F(ShownTexts, MainWindowAndItsPages) {
    wxWeakRef<MyFrame> frame =
        new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    std::vector<Shown> texts;
    Collect(frame.get(), &texts);
    ExpectTidy(texts);
    frame->Close(true);
    qeltest::PumpUntil([&] { return !frame; });
}

TEST_F(ShownTexts, ParameterChoosersAndTheExportList) {
    DeviceLink link;
    link.m_device.path = m_home.path();
    std::vector<Shown> texts;
    {
        SelViewRegDialog chooser(nullptr, &link, 2, "table_set_db.xml", -1,
                                 wxS("Выбор показателей для записи в БД"));
        Collect(&chooser, &texts);
    }
    {
        int reg = 0;
        SelRegDialog picker(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        Collect(&picker, &texts);
    }
    {
        // The export lists the families of a database by their catalogue descriptions.
        ExportSettings settings;
        for (const RegisterInfo& r : RegisterTable::m_grouped)
            settings.descriptions.push_back(r.desc);
        DBExpTagsDlg list(nullptr, wxID_ANY, &settings, wxS("Выбор параметров"));
        Collect(&list, &texts);
    }
    // The picker shows every register and every group.
    EXPECT_GT(texts.size(), size_t(kRegisterRowCount));
    ExpectTidy(texts);
}

TEST_F(ShownTexts, ReportWizardAndClockDialog) {
    ReportSettings settings;
    LoadReportDefs(settings);
    std::vector<Shown> texts;
    auto* wizard = new REP_ExpWizard(
        nullptr, nullptr, &settings, 6598, wxS("Мастер построения отчета по ГОСТ 32144-2013"),
        wxBitmap(rep_wizard_xpm), wxPoint(10, 10), wxSize(800, 600), wxDEFAULT_DIALOG_STYLE);
    Collect(wizard, &texts);
    bool frequencyInHz = false;
    for (const Shown& s : texts)
        frequencyInHz = frequencyInHz || s.text.StartsWith(wxS("Частота напряжения питания, Гц ("));
    EXPECT_TRUE(frequencyInHz);
    wizard->Destroy();
    wxDateTime value = wxDateTime::Now();
    {
        ClockSetDlg clock(nullptr, wxID_ANY, &value, wxS("Установка часов QEL-500"));
        Collect(&clock, &texts);
    }
    ExpectTidy(texts);
    qeltest::PumpFor(std::chrono::milliseconds(10));
}

}  // namespace
