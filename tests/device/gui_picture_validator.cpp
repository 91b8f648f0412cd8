// wxPXPictureValidator on a real text control: typed characters (key events), validation
// with its message, transfers and the malformed-picture message.
#include <memory>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "device/picture_mask.h"
#include "device/ui/picture_validator.h"
#include "device/ui/scripted_prompt.h"
#include "support/test_support.h"

namespace {

// Runs the validator on a text control in a shown frame, without real keyboard input. Attach
// installs a validator bound to m_value, Type sends a string through Key as single character
// events, and Validator returns the installed copy for direct calls. Messages the validator raises
// land in m_prompt, where the tests count and inspect them instead of facing a modal box. A test
// must attach a validator before it types or validates.
class PictureValidatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An active loop lets the pumping helpers dispatch the display's events.
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        // Refused keys would otherwise beep; the setting is process-wide, so TearDown restores it.
        wxValidator::SuppressBellOnError(true);
        m_frame = new wxFrame(nullptr, wxID_ANY, "validator");
        m_text = new wxTextCtrl(m_frame, wxID_ANY);
        m_frame->Show();
    }
    void TearDown() override {
        m_frame->Destroy();
        // Destroy only schedules a top-level window for deletion, so the loop has to be pumped
        // while the activator still holds it active.
        qeltest::PumpFor(std::chrono::milliseconds(10));
        wxValidator::SuppressBellOnError(false);
        m_activator.reset();
    }

    void Attach(const wxString& picture, bool autoFill = false) {
        // The control keeps a clone and drops any earlier validator, but the text already in it
        // stays. The clone still points at m_value, so transfers reach the fixture.
        m_text->SetValidator(wxPXPictureValidator(picture, &m_value, autoFill));
    }

    // One character event, as the toolkit sends it for a typed key. Returns whether the
    // event was left to the control (skipped).
    bool Key(wxChar ch, int keyCode = 0) {
        wxKeyEvent ev(wxEVT_CHAR);
        ev.m_uniChar = ch;
        // An explicit code wins; otherwise an ASCII character is its own key code, and any other
        // character has only its Unicode value.
        ev.m_keyCode =
            keyCode ? keyCode : (ch < 128 ? static_cast<int>(ch) : static_cast<int>(WXK_NONE));
        ev.SetEventObject(m_text);
        ev.SetId(m_text->GetId());
        // True both when no handler took the event and when one took it but called Skip.
        return !m_text->GetEventHandler()->ProcessEvent(ev) || ev.GetSkipped();
    }

    void Type(const wxString& s) {
        for (wxUniChar ch : s) Key(static_cast<wxChar>(ch.GetValue()));
    }

    wxPXPictureValidator* Validator() {
        // The cast is unchecked, so the control must already carry a wxPXPictureValidator.
        return static_cast<wxPXPictureValidator*>(m_text->GetValidator());
    }

    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    ScriptedPrompt m_prompt;
    wxFrame* m_frame = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxString m_value;
};

}  // namespace

TEST_F(PictureValidatorTest, TypingKeepsOnlyWhatTheAddressAllows) {
    Attach(AddressPicture());
    struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"192.168.0.1", "192.168.0.1"},
        {"10.0.0.255", "10.0.0.255"},
        {"1x9a2", "192"},                // letters are dropped
        {"256", "25"},                   // "6" after "25" cannot be followed by "."
        {"192 168 0 1", "192.168.0.1"},  // a blank types the dot
        {"2 ", "25"},                    // a blank where a literal digit may stand
        {"1.2.3.4.5", "1.2.3.45"},       // the fourth dot is dropped
        {"300", "30"},
        {"192..", "192."},
        {"abc", ""},
    };
    // Each refused key leaves the text as it was and the next key is tried against that. "300"
    // stops at "30" because 300 exceeds 255, and the second dot of "192.." has no digit before it.
    for (const auto& c : cases) {
        m_text->ChangeValue("");
        Type(wxString::FromUTF8(c.typed));
        EXPECT_EQ(m_text->GetValue(), wxString::FromUTF8(c.kept)) << "typed " << c.typed;
        EXPECT_EQ(m_text->GetInsertionPoint(), static_cast<long>(m_text->GetValue().length()));
    }
    // Refusing a key is silent; only validation and a malformed picture raise a message.
    EXPECT_EQ(m_prompt.Count(), 0u);
}

TEST_F(PictureValidatorTest, TypingInTheMiddleAndKeysThatTypeNothing) {
    Attach(AddressPicture());
    m_text->ChangeValue("12.3.4");
    // The caret stands between 1 and 2, so the 9 makes "192.3.4" and the caret moves on to 2. The
    // whole resulting text is checked, not just the part before the caret.
    m_text->SetInsertionPoint(1);
    Type("9");
    EXPECT_EQ(m_text->GetValue(), "192.3.4");
    EXPECT_EQ(m_text->GetInsertionPoint(), 2);
    Type("9");  // 1992 is no octet
    EXPECT_EQ(m_text->GetValue(), "192.3.4");

    // Backspace, Enter, Tab and cursor keys are left to the control.
    EXPECT_TRUE(Key(8, WXK_BACK));
    EXPECT_TRUE(Key(13, WXK_RETURN));
    EXPECT_TRUE(Key(9, WXK_TAB));
    EXPECT_TRUE(Key(WXK_NONE, WXK_LEFT));
    EXPECT_FALSE(Key('5'));  // refused ("1952"), but handled by the validator itself
    EXPECT_EQ(m_text->GetValue(), "192.3.4");
}

TEST_F(PictureValidatorTest, UpperCaseAndAutoFill) {
    Attach("&&");
    Type("ab");
    EXPECT_EQ(m_text->GetValue(), "AB");
    Type("c");
    EXPECT_EQ(m_text->GetValue(), "AB");

    Attach("##-##", true);
    // The text of the previous picture survives Attach and has to be cleared by hand.
    m_text->ChangeValue("");
    Type("1");
    EXPECT_EQ(m_text->GetValue(), "1");
    Type("2");
    // Auto-fill adds the dash as soon as the second digit leaves it as the only continuation, so
    // "34" can follow directly.
    EXPECT_EQ(m_text->GetValue(), "12-");
    Type("34");
    EXPECT_EQ(m_text->GetValue(), "12-34");
    Type("5");
    EXPECT_EQ(m_text->GetValue(), "12-34");

    Attach("##-##", false);
    m_text->ChangeValue("");
    Type("12");
    // Without auto-fill the dash must be typed; until then "12" stays as it is and the x is
    // refused.
    EXPECT_EQ(m_text->GetValue(), "12");
    Type("x");
    EXPECT_EQ(m_text->GetValue(), "12");
    Type("-34");
    EXPECT_EQ(m_text->GetValue(), "12-34");
}

TEST_F(PictureValidatorTest, ValidateRefusesIncompleteTextWithItsMessage) {
    Attach(AddressPicture());
    struct {
        const char* text;
        bool valid;
        const char* after;
    } cases[] = {
        {"192.168.0.1", true, "192.168.0.1"}, {"", true, ""},
        {"192 168 0 1", true, "192.168.0.1"}, {"192.168", false, "192.168"},
        {"256.1.1.1", false, "256.1.1.1"},    {"1.2.3.4 ", false, "1.2.3.4 "},
    };
    for (const auto& c : cases) {
        m_prompt.Clear();
        m_text->ChangeValue(wxString::FromUTF8(c.text));
        EXPECT_EQ(Validator()->Validate(m_frame), c.valid) << c.text;
        // Accepted text is written back in its normal form, so blanks become dots; refused text
        // stays exactly as entered, including a trailing blank.
        EXPECT_EQ(m_text->GetValue(), wxString::FromUTF8(c.after)) << c.text;
        EXPECT_EQ(m_text->GetInsertionPoint(), static_cast<long>(m_text->GetValue().length()));
        if (c.valid) {
            EXPECT_EQ(m_prompt.Count(), 0u) << c.text;
        } else {
            ASSERT_EQ(m_prompt.Count(), 1u) << c.text;
            const ScriptedPrompt::Call call = m_prompt.Last();
            EXPECT_EQ(call.text, wxString::Format("'%s' is invalid input ( %s )",
                                                  wxString::FromUTF8(c.text), AddressPicture()));
            EXPECT_EQ(call.caption, "Validation conflict");
            EXPECT_EQ(call.style & (wxOK | wxICON_EXCLAMATION), wxOK | wxICON_EXCLAMATION);
            // The window passed to Validate becomes the parent of the message.
            EXPECT_EQ(call.parent, m_frame);
        }
    }

    // A disabled control is not checked.
    m_text->ChangeValue("192.168");
    m_text->Disable();
    m_prompt.Clear();
    EXPECT_TRUE(Validator()->Validate(m_frame));
    EXPECT_EQ(m_prompt.Count(), 0u);
    m_text->Enable();

    // Without a data target the validator refuses.
    m_text->SetValidator(wxPXPictureValidator(AddressPicture(), nullptr, false));
    m_text->ChangeValue("1.2.3.4");
    // The address is complete, so the refusal comes from the null target alone.
    EXPECT_FALSE(Validator()->Validate(m_frame));
}

TEST_F(PictureValidatorTest, TransfersAndClone) {
    Attach(AddressPicture());
    m_value = "10.1.2.3";
    // The frame's transfer calls reach the validators of its child controls: first m_value goes
    // into the control, then the edited text comes back.
    ASSERT_TRUE(m_frame->TransferDataToWindow());
    EXPECT_EQ(m_text->GetValue(), "10.1.2.3");
    m_text->ChangeValue("10.1.2.4");
    ASSERT_TRUE(m_frame->TransferDataFromWindow());
    EXPECT_EQ(m_value, "10.1.2.4");

    // Clone hands over a new object that the caller must delete. It carries the picture, the
    // window and the auto-fill flag along.
    std::unique_ptr<wxPXPictureValidator> copy(
        static_cast<wxPXPictureValidator*>(Validator()->Clone()));
    EXPECT_EQ(copy->GetPicture(), AddressPicture());
    EXPECT_EQ(copy->GetWindow(), m_text);
    EXPECT_FALSE(copy->GetAutoFill());

    // Not on a text control: nothing to transfer.
    wxPXPictureValidator loose(AddressPicture(), &m_value, false);
    EXPECT_FALSE(loose.TransferToWindow());
    EXPECT_FALSE(loose.TransferFromWindow());
    EXPECT_FALSE(loose.Validate(m_frame));
}

TEST_F(PictureValidatorTest, MalformedPictureIsReportedAndLetsTypingThrough) {
    for (const char* bad : {"*", "[#", "#;"}) {
        m_prompt.Clear();
        // The constructor itself checks the picture and reports, before any control is involved.
        wxPXPictureValidator v(bad, &m_value, false);
        ASSERT_EQ(m_prompt.Count(), 1u) << bad;
        EXPECT_EQ(m_prompt.Last().text, "Wrong Pic syntax");
        EXPECT_EQ(m_prompt.Last().caption, "Validation conflict");
        EXPECT_EQ(m_prompt.Last().style & wxICON_EXCLAMATION, wxICON_EXCLAMATION);
    }
    m_prompt.Clear();
    wxPXPictureValidator good(AddressPicture(), &m_value, false);
    EXPECT_EQ(m_prompt.Count(), 0u);

    Attach("[#");
    m_text->ChangeValue("");
    Type("x1");
    EXPECT_EQ(m_text->GetValue(), "x1");
    // Attaching the bad picture has already raised a message, so the count is reset to see only
    // the one from Validate. Typing is unfiltered with such a picture, but validation still fails.
    m_prompt.Clear();
    EXPECT_FALSE(Validator()->Validate(m_frame));
    EXPECT_EQ(m_prompt.Count(), 1u);
}
