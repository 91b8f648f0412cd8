// The toolkit prompt's number entry (the count dialog of the full profile editor): every
// control inside the dialog at the width it asks for, and the answer or the cancel. The rule of
// typed numbers: each key, a pasted number, the count dialog's spin control.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>

#include "device/ui/number_entry.h"
#include "device/ui/prompt.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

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

// What a key typed into a number field puts there: the separator the field shows for a point
// or a comma, nothing for a key that cannot be part of the number.
TEST(NumberKeys, EachTypedCharacterByTheRule) {
    const NumberRule real{false, 2, -100.0, 650.0};
    const NumberRule whole{true, 0, 1.0, 247.0};
    const NumberRule unsignedReal{false, 1, 0.0, 6553.5};
    const struct {
        const char* text;
        long pos;
        char ch;
        const NumberRule* rule;
        const char* put;  // "" refused
    } cases[] = {
        {"2", 1, '.', &real, ","},       {"2", 1, ',', &real, ","},
        {"2,5", 3, '.', &real, ""},      {"2.5", 1, ',', &real, ""},
        {"", 0, '5', &real, "5"},        {"2,55", 4, '1', &real, ""},
        {"2555", 1, ',', &real, ""},     {"25", 1, ',', &real, ","},
        {"", 0, 'e', &real, ""},         {"1", 1, 'e', &real, ""},
        {"1", 1, '+', &real, ""},        {"", 0, '-', &real, "-"},
        {"-5", 0, '-', &real, ""},       {"5", 1, '-', &real, ""},
        {"-5", 0, '3', &real, ""},       {"-", 1, ',', &real, ","},
        {"-100", 4, '0', &real, ""},     {"65", 2, '0', &real, "0"},
        {"650", 3, '0', &real, ""},      {"650", 3, ',', &real, ","},
        {"650,", 4, '1', &real, ""},     {"0", 1, '5', &real, ""},
        {"0", 1, ',', &real, ","},       {"2", 1, ' ', &real, ""},
        {"2", 1, '.', &whole, ""},       {"2", 1, ',', &whole, ""},
        {"", 0, '0', &whole, ""},        {"24", 2, '7', &whole, "7"},
        {"24", 2, '8', &whole, ""},      {"", 0, '-', &whole, ""},
        {"1", 1, 'a', &whole, ""},       {"230", 3, '.', &unsignedReal, "."},
        {"", 0, '-', &unsignedReal, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" + '" << c.ch << "' at " << c.pos);
        const wxUniChar separator = c.rule == &unsignedReal ? '.' : ',';
        EXPECT_EQ(NumberKeyText(c.text, c.pos, c.ch, *c.rule, separator), wxString(c.put));
    }
}

TEST(NumberKeys, TypedNumbersReadWithEitherSeparator) {
    const struct {
        const char* text;
        bool integer;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", false, true, 2.5},       {"2,5", false, true, 2.5},
        {" -0,25 ", false, true, -0.25}, {"230", false, true, 230},
        {"5,5,5", false, false, 0},      {"1e3", false, false, 0},
        {"abc", false, false, 0},        {"", false, false, 0},
        {"-", false, false, 0},          {"2,5", true, false, 0},
        {"-17", true, true, -17},        {"4294967295", true, true, 4294967295.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(ParseTypedNumber(c.text, c.integer, &v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    // Shown with the desktop's separator.
    EXPECT_EQ(FormatTypedNumber(2.5, NumberRule{false, 3}), qeltest::LocaleNumber("2.500"));
    EXPECT_EQ(FormatTypedNumber(-17, NumberRule{}), "-17");
}

// A number pasted from a document: taken whole with the desktop's separator, or refused whole.
TEST(NumberKeys, PastedNumbers) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    wxValidator::SuppressBellOnError(true);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "paste", wxPoint(40, 40), wxSize(260, 80));
    double value = 0;
    auto* text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                NumberValidator(&value, 2));
    frame->Show();
    qeltest::PumpFor(std::chrono::milliseconds(100));
    const struct {
        const char* clip;
        const char* shown;  // in the C form; "" refused
    } cases[] = {{"2.5", "2.5"}, {" 230,75\n", "230.75"}, {"5,5,5", ""}, {"1e3", ""}, {"abc", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(c.clip));
        wxTheClipboard->Close();
        text->ChangeValue(wxString());
        const unsigned long before = RefusedNumberKeys();
        text->Paste();
        qeltest::PumpUntil(
            [&] { return !text->GetValue().empty() || RefusedNumberKeys() > before; },
            std::chrono::seconds(3));
        EXPECT_EQ(text->GetValue(), qeltest::LocaleNumber(c.shown));
        EXPECT_EQ(RefusedNumberKeys() - before, *c.shown ? 0u : 1u);
    }
    text->SetValue(qeltest::LocaleNumber("2.5"));
    EXPECT_TRUE(frame->TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(value, 2.5);
    frame->Destroy();
    qeltest::PumpFor(std::chrono::milliseconds(20));
    wxValidator::SuppressBellOnError(false);
}

// The count dialog's spin control refuses a separator audibly instead of dropping it.
TEST(NumberEntry, CountSpinRefusesASeparator) {
    wxValidator::SuppressBellOnError(true);
    for (const char* keys : {"2,5", "2.5"}) {
        SCOPED_TRACE(keys);
        unsigned long refused = 0;
        wxString shown;
        Ask(7, [&](wxNumberEntryDialog* d) {
            wxSpinCtrl* spin = SpinOf(d);
            ASSERT_NE(spin, nullptr);
            spin->SetValue(wxString());
            ASSERT_TRUE(qeltest::ClickInto(spin, wxPoint(8, spin->GetSize().y / 2)));
            spin->SetValue(wxString());
            const unsigned long before = RefusedNumberKeys();
            wxUIActionSimulator().Text(keys);
            qeltest::PumpUntil(
                [&] { return spin->GetTextValue().length() + RefusedNumberKeys() - before == 3; },
                std::chrono::seconds(3));
            refused = RefusedNumberKeys() - before;
            shown = spin->GetTextValue();
            d->EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(refused, 1u);
        EXPECT_EQ(shown, "25");
    }
    wxValidator::SuppressBellOnError(false);
}
