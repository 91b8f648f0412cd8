// Prompt: the scripted prompt records what it is asked and answers from its plans; installing
// and removing it restores the prompt before.
#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/filedlg.h>

#include <string>

#include "app/prompt.h"
#include "app/scripted_prompt.h"

// Calls the free asking functions, which go to whichever prompt is current, and checks two prompts
// that open no window. ScriptedPrompt makes itself current when constructed and puts the earlier
// one back when destroyed, so nested ones have to end in reverse order. QuietPrompt is installed
// by hand: SetPrompt returns the prompt it replaces, and the caller must set that one again. The
// two differ on an unplanned question: the scripted prompt says No, the quiet one takes the
// default button.
TEST(Prompt, ScriptedRecordsAndAnswers) {
    Prompt* before = &GetPrompt();
    {
        ScriptedPrompt sp;
        EXPECT_EQ(&GetPrompt(), &sp);
        sp.PlanMessage(wxYES);
        sp.PlanNumber(1234);
        sp.PlanFile("/tmp/a b.xml");
        sp.PlanFolder("/tmp/dir");

        EXPECT_TRUE(AskYesNo(wxS("Выйти из программы?"), wxS("Подтверждение")));
        // Unplanned: an OK box gives wxOK, a question No, a number -1, a choice nothing.
        EXPECT_EQ(ShowMessage("text", "caption", wxOK | wxICON_ERROR), wxOK);
        // The planned wxYES was used up by the first question, so each plan answers one call.
        EXPECT_FALSE(AskYesNo("again?", "q"));
        EXPECT_EQ(AskNumber("", wxS("Введите пароль"), "cap", 0, 0, 9999), 1234);
        // -1 lies outside the allowed 0 to 9999, so a cancelled entry can't be mistaken for a
        // number.
        EXPECT_EQ(AskNumber("", "p", "c", 0, 0, 9999), -1);
        EXPECT_EQ(
            ChooseFile(nullptr, "m", "/home", "qel_500", "xml files (*.xml)|*.xml", wxFD_SAVE),
            "/tmp/a b.xml");
        // The folder planned above is still waiting, yet this call gets nothing: files and folders
        // have separate plans.
        EXPECT_EQ(ChooseFile(nullptr, "m", "", "", "*.*", wxFD_OPEN), "");
        EXPECT_EQ(ChooseFolder(nullptr, "f", "/"), "/tmp/dir");

        // Three messages, two numbers, two files and one folder. The test stops here on a wrong
        // count because the lines below index the calls.
        ASSERT_EQ(sp.Count(), 8u);
        const auto& c = sp.Calls();
        EXPECT_EQ(c[0].kind, ScriptedPrompt::Kind::Message);
        EXPECT_EQ(c[0].text, wxS("Выйти из программы?"));
        EXPECT_EQ(c[0].caption, wxS("Подтверждение"));
        // A yes/no question is recorded as a message. Only the button bits are tested, as the
        // style may carry others.
        EXPECT_TRUE(c[0].style & wxYES_NO);
        EXPECT_EQ(c[1].style, wxOK | wxICON_ERROR);
        EXPECT_EQ(c[3].kind, ScriptedPrompt::Kind::Number);
        EXPECT_EQ(c[3].prompt, wxS("Введите пароль"));
        EXPECT_EQ(c[3].max, 9999);
        EXPECT_EQ(c[5].kind, ScriptedPrompt::Kind::File);
        EXPECT_EQ(c[5].defaultFile, "qel_500");
        EXPECT_EQ(c[5].wildcard, "xml files (*.xml)|*.xml");
        EXPECT_EQ(c[5].name, "filedlg");
        EXPECT_EQ(c[5].style, wxFD_SAVE);
        EXPECT_EQ(sp.Count(ScriptedPrompt::Kind::Message), 3u);
        EXPECT_EQ(sp.Last().kind, ScriptedPrompt::Kind::Folder);

        {
            ScriptedPrompt inner;
            ShowMessage("inner", "c", wxOK);
            EXPECT_EQ(inner.Count(), 1u);
        }
        EXPECT_EQ(&GetPrompt(), &sp);
        // The message shown while inner was current was recorded there and did not reach sp.
        EXPECT_EQ(sp.Count(), 8u);
    }
    EXPECT_EQ(&GetPrompt(), before);
}

// The quiet prompt opens no window: each box is one line on standard error (caption and text,
// line breaks made blanks), and the answer is the box's default button; entries and choices
// are cancelled.
TEST(Prompt, QuietWritesOneLineAndTakesTheDefault) {
    // Without a default flag the answer is Yes, or OK where there is no Yes button. wxNO_DEFAULT
    // and wxCANCEL_DEFAULT move it to the button they name.
    const struct {
        long style;
        int answer;
    } answers[] = {
        {wxOK, wxOK},
        {wxOK | wxICON_ERROR | wxCENTRE, wxOK},
        {wxYES_NO, wxYES},
        {wxYES_NO | wxNO_DEFAULT, wxNO},
        {wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT, wxCANCEL},
        {wxOK | wxCANCEL, wxOK},
        {wxOK | wxCANCEL | wxCANCEL_DEFAULT, wxCANCEL},
    };
    for (const auto& a : answers) EXPECT_EQ(DefaultMessageAnswer(a.style), a.answer) << a.style;

    Prompt* before = SetPrompt(&QuietPrompt());
    testing::internal::CaptureStderr();
    // The text has a blank before its line break. The expected output has one blank there, so the
    // pair is merged, not turned into two.
    const int ok =
        ShowMessage(wxS("Прибор работает под устаревшей версией прошивки. \nОбновите ее"),
                    wxS("Информация"), wxOK);
    const bool yes = AskYesNo(wxS("Выйти из программы?"), wxS("Подтверждение"));
    const long number = AskNumber(wxS("Пароль"), wxS("Введите пароль"), wxS("Пароль"), 0, 0, 9999);
    const wxString file = ChooseFile(nullptr, wxS("Выберите файл"), "", "", "*.*", wxFD_OPEN);
    const std::string err = testing::internal::GetCapturedStderr();
    // The answers are kept in locals and checked only after the capture has ended and the earlier
    // prompt is back.
    SetPrompt(before);
    EXPECT_EQ(&GetPrompt(), before);
    EXPECT_EQ(ok, wxOK);
    EXPECT_TRUE(yes);
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(file.empty());
    // The caption comes first, then a colon and the text. A number entry joins its message and
    // prompt with a blank, and a file choice has only its message. The comparison is on UTF-8
    // bytes.
    EXPECT_EQ(err, std::string(wxString(wxS("Информация: Прибор работает под устаревшей версией "
                                            "прошивки. Обновите ее\n"
                                            "Подтверждение: Выйти из программы?\n"
                                            "Пароль: Пароль Введите пароль\n"
                                            "Выберите файл\n"))
                                   .utf8_str()));
}
