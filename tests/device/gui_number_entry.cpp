// The toolkit prompt's number entry (the count dialog of the full profile editor): every
// control inside the dialog at the width it asks for, and the answer or the cancel.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>

#include <functional>

#include "device/ui/prompt.h"
#include "support/test_support.h"

namespace {

wxNumberEntryDialog* ShownNumberDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxNumberEntryDialog*>(w))
            if (d->IsShown()) return d;
    return nullptr;
}

wxSpinCtrl* SpinOf(wxWindow* d) {
    for (wxWindow* c : d->GetChildren())
        if (auto* s = dynamic_cast<wxSpinCtrl*>(c)) return s;
    return nullptr;
}

// Runs the count question through the toolkit's prompt; act sees the shown dialog.
long Ask(long value, const std::function<void(wxNumberEntryDialog*)>& act) {
    bool seen = false;
    wxTheApp->CallAfter([&] {
        wxNumberEntryDialog* d = ShownNumberDialog();
        ASSERT_NE(d, nullptr);
        seen = true;
        act(d);
    });
    const long answer =
        AskNumber(wxString(), wxS(">>"), wxS("Количество записей"), value, 0, 2147483647L);
    EXPECT_TRUE(seen);
    return answer;
}

}  // namespace

TEST(NumberEntry, SpinControlLiesInsideTheDialog) {
    // The widest number the count dialog takes, and a short one.
    for (long value : {2147483647L, 7L}) {
        SCOPED_TRACE(value);
        Ask(value, [](wxNumberEntryDialog* d) {
            qeltest::PumpFor(std::chrono::milliseconds(100));
            EXPECT_EQ(d->GetTitle(), wxS("Количество записей"));
            wxSpinCtrl* spin = SpinOf(d);
            ASSERT_NE(spin, nullptr);
            const wxRect client(wxPoint(0, 0), d->GetClientSize());
            // The spin button draws its entry, "-" and "+" in the width it asks for; less
            // cuts the "+" off.
            EXPECT_GE(spin->GetSize().x, spin->GetBestSize().x);
            std::vector<wxWindow*> shown;
            for (wxWindow* c : d->GetChildren())
                if (c->IsShown()) shown.push_back(c);
            for (size_t i = 0; i < shown.size(); ++i) {
                const wxRect r = shown[i]->GetRect();
                EXPECT_TRUE(client.Contains(r)) << shown[i]->GetClassInfo()->GetClassName();
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(r.Intersects(shown[j]->GetRect()))
                        << shown[i]->GetClassInfo()->GetClassName() << " / "
                        << shown[j]->GetClassInfo()->GetClassName();
            }
            d->EndModal(wxID_CANCEL);
        });
    }
}

TEST(NumberEntry, AnswersTheValueOrCancel) {
    auto press = [](wxNumberEntryDialog* d, int id, long value) {
        if (value >= 0) SpinOf(d)->SetValue(int(value));
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(d->FindWindow(id));
        d->FindWindow(id)->ProcessWindowEvent(e);
    };
    EXPECT_EQ(Ask(10, [&](wxNumberEntryDialog* d) { press(d, wxID_OK, 123456); }), 123456);
    EXPECT_EQ(Ask(10, [&](wxNumberEntryDialog* d) { press(d, wxID_OK, -1); }), 10);
    EXPECT_EQ(Ask(10, [&](wxNumberEntryDialog* d) { press(d, wxID_CANCEL, 5); }), -1);
}
