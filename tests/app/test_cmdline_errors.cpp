// A wrong command line of qelcenter: one Russian line naming what is wrong above the usage text,
// nothing of the toolkit's English or its assertions, exit code -1, and no display needed.
#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <string>

#include "app/cmdline.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

bool HasCyrillic(const wxString& s) {
    for (wxUniChar c : s)
        if (c >= 0x410 && c <= 0x44F) return true;
    return false;
}

struct Wrong {
    std::vector<std::string> args;
    const char* named;  // what the line names, as typed
};

// clang-format off
const Wrong kWrong[] = {
    {{"--minimaizedx"},              "--minimaizedx"},
    {{"-x"},                         "-x"},
    {{"--unknown=5"},                "--unknown"},
    {{"-c"},                         "-c"},
    {{"--connect"},                  "--connect"},
    {{"-c", "abc"},                  "abc"},
    {{"-d"},                         "-d"},
    {{"positional"},                 "positional"},
    {{"-c", "1", "extra"},           "extra"},
};
// clang-format on

TEST(CmdLineErrors, OneRussianLineNamingTheEntryThenTheUsage) {
    for (const Wrong& w : kWrong) {
        wxString line;
        for (const std::string& a : w.args) line += (line.empty() ? "" : " ") + wxString(a);
        SCOPED_TRACE(line.ToStdString());
        wxCmdLineParser parser;
        parser.SetCmdLine(line);
        wxString text;
        ASSERT_EQ(CheckCmdLine(parser, text), -1);
        const wxString first = text.BeforeFirst('\n');
        EXPECT_TRUE(HasCyrillic(first)) << text;
        EXPECT_NE(first.Find(wxString(w.named)), wxNOT_FOUND) << first;
        EXPECT_TRUE(text.AfterFirst('\n').StartsWith(wxS("Использование: "))) << text;
        EXPECT_EQ(text.AfterFirst('\n'), CmdLineHelpText(parser));
    }
}

TEST(CmdLineErrors, RightLinesAndTheHelp) {
    wxString text;
    {
        wxCmdLineParser parser;
        parser.SetCmdLine("-c 0 -d /tmp/x -s -t -r -q --minimaized");
        EXPECT_EQ(CheckCmdLine(parser, text), 0);
        EXPECT_TRUE(text.empty()) << text;
    }
    wxCmdLineParser parser;
    parser.SetCmdLine("--help");
    EXPECT_EQ(CheckCmdLine(parser, text), -1);
    EXPECT_EQ(text, CmdLineHelpText(parser));  // the help alone
}

// The parser's words that the program has no Russian for still end as one line of its own.
TEST(CmdLineErrors, AnUnforeseenParserTextStaysOneLine) {
    EXPECT_EQ(CmdLineErrorLine("Something new 'z'\nand more\n"),
              wxS("Неверная командная строка: Something new 'z'"));
    EXPECT_EQ(CmdLineErrorLine("Unknown long option 'minimaizedx'\n"),
              wxS("Неизвестный параметр --minimaizedx"));
    EXPECT_EQ(CmdLineErrorLine("'abc' is not a correct numeric value for option 'c'.\n"),
              wxS("Значение «abc» параметра -c не является целым числом"));
}

// The real program, without a display, in the run's locale (C, and ru_RU in the .ru run).
TEST(CmdLineErrors, TheProgramSaysItInRussianWithoutADisplay) {
    const qeltest::ScopedEnv noDisplay("DISPLAY", nullptr);
    const qeltest::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    for (const Wrong& w : kWrong) {
        std::vector<std::string> argv = {qeltest::BinPath("qelcenter")};
        argv.insert(argv.end(), w.args.begin(), w.args.end());
        SCOPED_TRACE(w.args.front());
        std::string out;
        EXPECT_EQ(qeltest::RunProgram(argv, &out, 60000), 255) << out;
        const wxString text = wxString::FromUTF8(out);
        const int usage = text.Find(wxS("Использование: "));
        ASSERT_NE(usage, wxNOT_FOUND) << out;
        // Exactly one line above the usage: Russian, naming the entry.
        const wxString above = text.Left(usage);
        EXPECT_EQ(above.Freq('\n'), 1) << out;
        EXPECT_TRUE(HasCyrillic(above)) << out;
        EXPECT_NE(above.Find(wxString(w.named)), wxNOT_FOUND) << out;
        for (const char* foreign : {"wxMessageOutput", "assert", "Assert", "Unknown", "option",
                                    "Usage", "Gtk", "DISPLAY"})
            EXPECT_EQ(out.find(foreign), std::string::npos) << foreign << " in:\n" << out;
    }
}

}  // namespace
