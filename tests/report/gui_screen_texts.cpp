// Texts of the report windows as the user reads them: every label of the normative dialog and
// of the wizard's pages spelt right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <wx/statbox.h>
#include <wx/stattext.h>

#include "report/report_settings.h"
#include "report/ui/normative_dialogs.h"
#include "report/ui/rep_wizard.h"
#include "report/ui/report_pictures.h"
#include "support/test_support.h"

namespace {

// The labels of w's static texts and boxes, at any depth.
void CollectLabels(wxWindow* w, std::vector<wxString>* out) {
    // A static box is not a static text, so group captions need a test of their own. The window
    // passed in is looked at too, not just its children.
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxStaticBox*>(w))
        out->push_back(w->GetLabel());
    // Children are visited whether shown or hidden, so the labels of all wizard pages are found
    // without running it.
    for (wxWindow* child : w->GetChildren()) CollectLabels(child, out);
}

// The whole label must match, with its leading and trailing spaces.
bool HasLabel(const std::vector<wxString>& labels, const wxString& text) {
    for (const wxString& l : labels)
        if (l == text) return true;
    return false;
}

// Misspellings the windows must not show.
const wchar_t* const kMisspelt[] = {L"Договременная", L"Нессиметрия", L"посторении"};

class ScreenTexts : public testing::Test {
  protected:
    // Set before the test body loads the settings, so the user's own home directory is not
    // consulted.
    void SetUp() override { m_homeEnv.emplace("HOME", m_home.path().c_str()); }
    void TearDown() override { m_homeEnv.reset(); }

    qeltest::ScopedTz m_tz{"Europe/Moscow"};
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
};

}  // namespace

TEST_F(ScreenTexts, ReportWindowsShowTheirLabelsSpeltRight) {
    std::vector<int32_t> corrections(16, 0);
    // The dialog is given the address of corrections, so the vector is declared first and outlives
    // it.
    wxOffsetDlg offset(nullptr, &corrections);
    std::vector<wxString> offsetLabels;
    CollectLabels(&offset, &offsetLabels);

    ReportSettings settings;
    LoadReportDefs(settings);
    auto* wizard = new REP_ExpWizard(
        nullptr, nullptr, &settings, 6598, wxS("Мастер построения отчета по ГОСТ 32144-2013"),
        wxBitmap(rep_wizard_xpm), wxPoint(10, 10), wxSize(800, 600), wxDEFAULT_DIALOG_STYLE);
    std::vector<wxString> wizardLabels;
    // The labels are collected as strings of their own before Destroy(), so the checks below need
    // no window.
    CollectLabels(wizard, &wizardLabels);
    wizard->Destroy();

    const struct Case {
        const char* window;
        const std::vector<wxString>* labels;
        const wchar_t* text;
    } cases[] = {
        {"correction dialog", &offsetLabels, L" Долговременная "},
        {"correction dialog", &offsetLabels, L" Несимметрия напряжений по последовательности "},
        {"wizard", &wizardLabels, L" Диапазон номинального напряжения при построении отчета : "},
    };
    for (const Case& c : cases) EXPECT_TRUE(HasLabel(*c.labels, c.text)) << c.window;
    // Here a part of a label is enough: a wrong spelling fails the test wherever it stands in any
    // collected text, and the label is printed.
    for (const auto* labels : {&offsetLabels, &wizardLabels})
        for (const wxString& l : *labels)
            for (const wchar_t* wrong : kMisspelt) EXPECT_FALSE(l.Contains(wrong)) << l;
}
