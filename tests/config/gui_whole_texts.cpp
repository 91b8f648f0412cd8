// Texts of the configuration windows shown whole: the value editors' buttons in their
// enlarged font, the full profile editor's "Карта регистров" buttons, and the register number
// column of the simple profile editor's tree once a group of long names is opened.
#include <gtest/gtest.h>

#include <wx/notebook.h>
#include <wx/treelist.h>

#include "config/easy_prof_frame.h"
#include "config/profile_frame.h"
#include "config/reg_list_editor.h"
#include "config/value_dialogs.h"
#include "device/device_profile.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

namespace {

// The frame line of a group and a pixel of air inside it.
constexpr int kFrameLine = 3;

class WholeTexts : public ConnectedFrameFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override { o.profile = "demo"; }
};

TEST_F(WholeTexts, ValueEditorButtons) {
    uint32_t raw = 230;
    double value = 0.5;
    wxDateTime t = wxDateTime::Now();
    std::unique_ptr<wxDialog> dialogs[] = {
        std::make_unique<wxEnterNumberDlg>(frame(), wxS(" Редактор "), &raw, 4),
        std::make_unique<wxEnterFloatNumberDlg>(frame(), wxS(" Редактор "), &value, 4, 4),
        std::make_unique<wxEnterDateTimeDlg>(frame(), wxS(" Редактор "), &t)};
    int n = 0;
    for (auto& d : dialogs) {
        SCOPED_TRACE(n);
        d->Show();
        qeltest::PumpFor(std::chrono::milliseconds(100));
        qeltest::ExpectTextsWhole(d.get());
        qeltest::ExpectTidy(d.get());
        qeltest::Screenshot(wxString::Format("value_editor_%d", n++), d.get());
    }
}

TEST_F(WholeTexts, ProfileEditorMapButtons) {
    frame()->SetSize(1024, 768);
    qeltest::PumpFor(std::chrono::milliseconds(200));
    DeviceProfile p;
    link().InitProfile(&p);
    ASSERT_EQ(link().ReadProfile(&p), 0);
    ProfileFrame d(frame(), -1, &p, wxS("Настройки QEL-500"),
                   frame()->m_notebook->GetScreenPosition(), frame()->m_notebook->GetSize());
    d.Show();
    d.TransferDataToWindow();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    wxWindow* page = d.m_notebook->GetPage(0);
    int maps = 0;
    std::function<void(wxWindow*)> look = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (c->GetLabel() == wxS(" Карта регистров ")) {
                ++maps;
                c->InvalidateBestSize();
                const wxRect r(page->ScreenToClient(c->GetScreenPosition()), c->GetSize());
                EXPECT_TRUE(wxRect(page->GetClientSize()).Contains(r)) << c->GetId();
                EXPECT_GE(r.width, c->GetBestSize().x) << c->GetId();
                // Not under the frame line of its group either: clear of the box's edge.
                wxRect box(page->ScreenToClient(w->GetScreenPosition()), w->GetSize());
                EXPECT_TRUE(box.Deflate(kFrameLine).Contains(r))
                    << c->GetId() << ": " << r.GetRight() << " in a box to " << box.GetRight();
            }
            look(c);
        }
    };
    look(page);
    EXPECT_EQ(maps, 8);
    qeltest::Screenshot("profile_frame_map_buttons", &d);
}

TEST_F(WholeTexts, RegisterNumberColumnStaysInViewWhenAGroupOpens) {
    frame()->SetSize(1024, 768);
    qeltest::PumpFor(std::chrono::milliseconds(200));
    DeviceProfile p;
    frame()->BuildSimpleProfile(&p);
    EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"),
                    frame()->m_notebook->GetScreenPosition(), frame()->m_notebook->GetSize());
    d.TransferDataToWindow();
    d.Show();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    wxTreeListCtrl* tree = d.m_editor->m_paramTree;
    // Every group opened, the one with the longest names among them.
    for (wxTreeListItem g = tree->GetFirstChild(tree->GetRootItem()); g.IsOk();
         g = tree->GetNextSibling(g))
        tree->Expand(g);
    qeltest::PumpFor(std::chrono::milliseconds(200));
    EXPECT_GT(tree->GetColumnWidth(1), 0);
    EXPECT_LE(tree->GetColumnWidth(0) + tree->GetColumnWidth(1), tree->GetClientSize().x);
    qeltest::Screenshot("easy_prof_frame_open_group", &d);
}

}  // namespace
