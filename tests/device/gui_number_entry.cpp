// The toolkit prompt's number entry (the count dialog of the full profile editor): every
// control inside the dialog at the width it asks for, and the answer or the cancel. The rule of
// typed numbers at commit: typed, pasted or put in without keys; the count dialog's spin.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>

#include "device/ui/number_entry.h"
#include "device/ui/prompt.h"
#include "device/ui/scripted_prompt.h"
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

// Runs the count question through the toolkit's prompt; act sees the shown dialog (looked for
// again until the modal loop shows it).
long Ask(long value, const std::function<void(wxNumberEntryDialog*)>& act) {
    bool seen = false;
    std::function<void()> look = [&] {
        wxNumberEntryDialog* d = ShownNumberDialog();
        if (!d) {
            wxTheApp->CallAfter(look);
            return;
        }
        seen = true;
        act(d);
    };
    wxTheApp->CallAfter(look);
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

// Every way text gets into a number field (typed keys, a paste, WriteText, a text set without
// any key event as a middle-click or a drop puts it) meets the same check at commit: the text
// stays as it came, a wrong one is refused with its message naming the field and the field
// keeps the focus, the bound value unchanged; a right one lands.
TEST(NumberFields, EveryWayInMeetsTheCommitCheck) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    wxValidator::SuppressBellOnError(true);
    ScriptedPrompt prompt;
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "numbers", wxPoint(40, 40), wxSize(300, 120));
    double value = 7;
    NumberValidator validator(&value, 2);
    validator.SetRange(0, 650);
    validator.SetFieldName(wxS("Уставка"));
    auto* text = new wxTextCtrl(dialog, wxID_ANY, wxString(), wxPoint(10, 10), wxSize(200, -1), 0,
                                validator);
    auto* other = new wxTextCtrl(dialog, wxID_ANY, wxString(), wxPoint(10, 50), wxSize(200, -1));
    dialog->Show();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    const std::function<void(const char*)> ways[] = {
        [&](const char* t) {
            ASSERT_TRUE(qeltest::ClickInto(text));
            text->ChangeValue(wxString());
            wxUIActionSimulator().Text(t);
            qeltest::PumpUntil([&] { return text->GetValue() == wxString::FromUTF8(t); });
        },
        [&](const char* t) {
            ASSERT_TRUE(wxTheClipboard->Open());
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(t)));
            wxTheClipboard->Close();
            text->ChangeValue(wxString());
            text->SetFocus();
            text->Paste();
            qeltest::PumpUntil([&] { return text->GetValue() == wxString::FromUTF8(t); });
        },
        [&](const char* t) {
            text->ChangeValue(wxString());
            text->SetInsertionPoint(0);
            text->WriteText(wxString::FromUTF8(t));
        },
        [&](const char* t) { text->ChangeValue(wxString::FromUTF8(t)); },
    };
    const struct {
        const char* text;
        double taken;  // -1: refused
    } cases[] = {{"2,5", 2.5}, {"2.5", 2.5}, {"-", -1},     {"2,5,1", -1},
                 {"abc", -1},  {"1e3", -1},  {"650,01", -1}};
    int way = 0;
    for (const auto& fill : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "way " << way << " <- \"" << c.text << '"');
            value = 7;
            fill(c.text);
            EXPECT_EQ(text->GetValue(), wxString::FromUTF8(c.text)) << "kept as it came";
            other->SetFocus();
            qeltest::PumpFor(std::chrono::milliseconds(10));
            prompt.Clear();
            const bool ok = dialog->Validate() && dialog->TransferDataFromWindow();
            if (c.taken < 0) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(value, 7);
                ASSERT_EQ(prompt.Count(), 1u);
                EXPECT_EQ(prompt.Last().text,
                          NumberRefusalText(wxS("Уставка"), wxString::FromUTF8(c.text),
                                            RealNumberRule(2, 0, 650)));
                EXPECT_EQ(wxWindow::FindFocus(), text);
            } else {
                EXPECT_TRUE(ok);
                EXPECT_DOUBLE_EQ(value, c.taken);
                EXPECT_EQ(prompt.Count(), 0u);
            }
        }
        ++way;
    }
    dialog->Destroy();
    qeltest::PumpFor(std::chrono::milliseconds(20));
    wxValidator::SuppressBellOnError(false);
}

// The field shows a wrong text at once: the error look and a tooltip saying what it takes.
TEST(NumberFields, AWrongTextShowsAtOnce) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "look", wxPoint(40, 40), wxSize(260, 80));
    uint16_t port = 0;
    auto* text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                NumberValidator(&port));
    const wxColour normal = text->GetBackgroundColour();
    text->SetValue("65536");
    EXPECT_NE(text->GetBackgroundColour(), normal);
    EXPECT_EQ(text->GetToolTipText(), wxS("Нужно целое число от 0 до 65535"));
    text->SetValue("65535");
    EXPECT_EQ(text->GetBackgroundColour(), normal);
    EXPECT_TRUE(text->GetToolTipText().empty());
    frame->Destroy();
}

// The count dialog's spin control keeps "2,5" as typed and refuses it with its message; the
// dialog stays open until a whole number is given.
TEST(NumberEntry, CountSpinRefusesAFraction) {
    // The toolkit's count dialog, with the messages scripted.
    class MessagesScripted : public ScriptedPrompt {
      public:
        explicit MessagesScripted(Prompt& real) : m_real(real) {}
        long Number(const wxString& message, const wxString& text, const wxString& caption,
                    long value, long min, long max, wxWindow* parent) override {
            return m_real.Number(message, text, caption, value, min, max, parent);
        }

      private:
        Prompt& m_real;
    };
    MessagesScripted prompt(GetPrompt());
    bool stayed = false;
    size_t messages = 0;
    wxString message;
    const long answer = Ask(7, [&](wxNumberEntryDialog* d) {
        wxSpinCtrl* spin = SpinOf(d);
        ASSERT_NE(spin, nullptr);
        // Put in as a middle-click or a drop puts it: no key.
        qeltest::PutIntoSpin(spin, wxS("2,5"));
        EXPECT_EQ(spin->GetTextValue(), wxS("2,5"));
        wxCommandEvent e(wxEVT_BUTTON, wxID_OK);
        e.SetEventObject(d->FindWindow(wxID_OK));
        d->FindWindow(wxID_OK)->ProcessWindowEvent(e);
        stayed = d->IsModal();
        messages = prompt.Count();
        message = prompt.Last().text;
        EXPECT_EQ(spin->GetTextValue(), wxS("2,5"));
        spin->SetValue(wxS("25"));
        d->FindWindow(wxID_OK)->ProcessWindowEvent(e);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages, 1u);
    EXPECT_EQ(message, wxS("Количество записей: \"2,5\" — нужно целое число от 0 до 2147483647"));
    EXPECT_EQ(answer, 25);
}
