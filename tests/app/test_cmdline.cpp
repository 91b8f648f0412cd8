// Command line of qelcenter: each option, short and long names, the options that count only
// together with others, and rejected lines.
#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/arrstr.h>
#include <wx/log.h>

#include "app/cmdline.h"
#include "support/time_stamp_pattern.h"

namespace {

// Runs command lines as plain strings through the program's own option description and compares
// the filled CmdLineRecord, the parser's return code and the help text with what is expected.
// Parse is the path for the lines: it describes the options, parses, and reads the record only
// after success. The later tests need no line at all; they take the usage text from a parser that
// has only been described. Each test builds its own parser, so nothing carries over between them.
struct Parsed {
    // Result of wxCmdLineParser::Parse: 0 for a good line, -1 when help was asked for, positive
    // for a syntax error.
    int rc = 0;
    // Keeps its defaults unless rc is 0.
    CmdLineRecord opt;
};

// The options must be described before parsing, or every one of them would be unknown. The line is
// split by the parser itself, so quotes work as in the row with "/tmp/a b".
Parsed Parse(const wxString& line) {
    wxCmdLineParser parser;
    DescribeCmdLine(parser);
    DescribeStandardCmdLine(parser);
    parser.SetCmdLine(line);
    Parsed p;
    wxLogNull quiet;  // the rejected lines below would print their errors
    // The argument false stops the parser from showing the usage text, which would otherwise
    // appear for each rejected line.
    p.rc = parser.Parse(false);
    // After help or an error the parser holds no complete set of values, so the record is left
    // alone.
    if (p.rc == 0) ReadCmdLine(parser, p.opt);
    return p;
}

// One line and the complete record it must give. The rows are filled by position, so a new field
// has to go into the same place in each of them.
struct Case {
    const char* line;
    bool connect;
    // -1 means no index. It can stand beside connect being true: 4294967296 is 2 to the power 32,
    // which would wrap to 0 in 32 bits and pick the first device.
    int connectIndex;
    const char* listPath;
    bool listGiven, fileOnly;
    // Kept even when download stays false, as for "-d /tmp/out" without -c.
    const char* downloadFile;
    // The switches depend on -d being given, not on the download flag: "-d x -s -t -r -q -p" sets
    // all five while download is 0. Without -d, as in "-c 0 -q", they stay 0.
    bool download, serial, timestamp, remove, quiet, progress, minimized, intDebug;
};

// clang-format off
const Case kCases[] = {
    // line                                   con idx  list          lg  fo  dl file   dl  s  t  r  q  p  m  i
    {"",                                      0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"-c 0",                                  1,  0, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"--connect=3",                           1,  3, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"-c 2 -d /tmp/out",                      1,  2, "",           0, 0, "/tmp/out", 1, 0, 0, 0, 0, 0, 0, 0},
    {"-d /tmp/out",                           0, -1, "",           0, 0, "/tmp/out", 0, 0, 0, 0, 0, 0, 0, 0},
    // The five switches count only with download; download counts only with connect.
    {"-d x -s -t -r -q -p",                   0, -1, "",           0, 0, "x",      0, 1, 1, 1, 1, 1, 0, 0},
    {"-c 1 --download=x --serial --timestamp --remove --quiet --progress",
                                              1,  1, "",           0, 0, "x",      1, 1, 1, 1, 1, 1, 0, 0},
    {"-s -t -r -q -p",                        0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"-c 0 -q",                               1,  0, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"-l /data/other.xml",                    0, -1, "/data/other.xml", 1, 0, "", 0, 0, 0, 0, 0, 0, 0, 0},
    {"--list=other.xml --file",               0, -1, "other.xml",  1, 1, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"-f",                                    0, -1, "",           0, 1, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"-m",                                    0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 1, 0},
    {"--minimaized --intdebug",               0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 1, 1},
    {"--minimized",                           0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 1, 0},
    {"--verbose -m",                          0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 1, 0},
    {"-i",                                    0, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 1},
    {"-c 1 -d \"/tmp/a b\" -s",               1,  1, "",           0, 0, "/tmp/a b", 1, 1, 0, 0, 0, 0, 0, 0},
    // A number beyond int is no index at all rather than a wrapped one.
    {"-c 4294967296",                         1, -1, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
    {"--verbose -c 5",                        1,  5, "",           0, 0, "",       0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

TEST(CmdLine, OptionsTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        Parsed p = Parse(c.line);
        // A rejected line would leave the defaults, and the comparisons after it would say nothing
        // useful, so the test stops here.
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.opt.connect, c.connect);
        EXPECT_EQ(p.opt.connectIndex, c.connectIndex);
        EXPECT_EQ(p.opt.listPath, wxString(c.listPath));
        EXPECT_EQ(p.opt.listGiven, c.listGiven);
        EXPECT_EQ(p.opt.fileOnly, c.fileOnly);
        EXPECT_EQ(p.opt.downloadFile, wxString(c.downloadFile));
        EXPECT_EQ(p.opt.download, c.download);
        EXPECT_EQ(p.opt.serial, c.serial);
        EXPECT_EQ(p.opt.timestamp, c.timestamp);
        EXPECT_EQ(p.opt.remove, c.remove);
        EXPECT_EQ(p.opt.quiet, c.quiet);
        EXPECT_EQ(p.opt.progress, c.progress);
        EXPECT_EQ(p.opt.minimized, c.minimized);
        EXPECT_EQ(p.opt.intDebug, c.intDebug);
    }
}

TEST(CmdLine, HelpAndBadLines) {
    // -1: help shown; positive: a syntax error. Either way the program does not start.
    EXPECT_EQ(Parse("-h").rc, -1);
    EXPECT_EQ(Parse("--help").rc, -1);
    // Help wins over a valid option before it, so the line does not connect.
    EXPECT_EQ(Parse("-c 1 --help").rc, -1);
    for (const char* bad :
         {"-c", "-c abc", "--connect", "-x", "--unknown", "-d", "-l", "positional", "-c 1 extra"}) {
        SCOPED_TRACE(bad);
        // Greater than 0 and not merely nonzero, so that a line taken for a help request would
        // fail. The list covers missing values, a value that is no number, unknown names and stray
        // words.
        EXPECT_GT(Parse(bad).rc, 0);
    }
}

TEST(CmdLine, EveryOptionHasItsShortAndLongName) {
    wxCmdLineParser parser;
    DescribeCmdLine(parser);
    // The standard options are not described here, so this usage text holds only the program's own
    // eleven.
    const wxString usage = parser.GetUsageString();
    for (const char* name : {"-c, --connect", "-l, --list", "-f, --file", "-d, --download",
                             "-s, --serial", "-t, --timestamp", "-r, --remove", "-q, --quiet",
                             "-p, --progress", "-m, --minimized", "-i, --intdebug"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(usage.Find(name), wxNOT_FOUND);
    }
    EXPECT_NE(usage.Find(wxS("присоединиться к прибору с индексом из списка")), wxNOT_FOUND);
    // The spelling "minimaized" is accepted but not listed.
    EXPECT_EQ(usage.Find("minimaized"), wxNOT_FOUND);
    // The entries stand in the program's order.
    EXPECT_LT(usage.Find("--connect"), usage.Find("--list"));
    // Find returns -1 for a missing name, which would pass as the smaller side. The loop above has
    // already shown that each name is present.
    EXPECT_LT(usage.Find("--progress"), usage.Find("--minimized"));
    EXPECT_LT(usage.Find("--minimized"), usage.Find("--intdebug"));
}

TEST(CmdLine, TimeStampPatternOfTheHelpIsTheOneOfTheFileNames) {
    wxCmdLineParser parser;
    DescribeCmdLine(parser);
    const wxString usage = parser.GetUsageString();
    const wxString pattern = kTimeStampPattern;
    EXPECT_NE(usage.Find(wxS("метку времени (") + pattern + wxS(")")), wxNOT_FOUND) << usage;
    // Fields that differ from each other, so that a swapped pair shows.
    for (const wxDateTime& t : {wxDateTime(16, wxDateTime::Dec, 2026, 3, 54, 33),
                                wxDateTime(5, wxDateTime::Jan, 2027, 23, 7, 9)}) {
        SCOPED_TRACE(t.FormatISOCombined().ToStdString());
        // Both sides start from the same time: the right one is formatted from the pattern printed
        // in the help, so changing either the pattern or the function alone fails. The second date
        // has a one-digit day, month, minute and second, which tests the zero padding.
        EXPECT_EQ(ReadoutTimeStamp(t), t.Format(qeltest::PatternAsFormat(pattern)));
    }
    // A fixed text besides the comparison, since pattern and function could change together: day
    // 16, month 12, year 2026, then 03:54:33 without separators.
    EXPECT_EQ(ReadoutTimeStamp(wxDateTime(16, wxDateTime::Dec, 2026, 3, 54, 33)),
              "16122026T035433");
}

TEST(CmdLine, EveryHelpLineIsRussian) {
    wxCmdLineParser parser;
    DescribeCmdLine(parser);
    DescribeStandardCmdLine(parser);
    const wxString usage = CmdLineHelpText(parser);
    EXPECT_TRUE(usage.StartsWith(wxS("Использование: "))) << usage;
    int lines = 0;
    // The last argument 0 turns off the escape character, so a backslash in the help would be kept
    // as it is.
    for (const wxString& line : wxSplit(usage, '\n', 0)) {
        if (line.Strip(wxString::both).empty()) continue;
        ++lines;
        bool cyrillic = false;
        // The range runs from capital А to small я. One such letter is enough, because option
        // names and value marks stay Latin.
        for (wxUniChar c : line) cyrillic = cyrillic || (c >= 0x410 && c <= 0x44F);
        EXPECT_TRUE(cyrillic) << line;
    }
    EXPECT_EQ(lines, 14);  // the synopsis, eleven options, help and verbose
}

TEST(CmdLine, DefaultsAndExitCodeStart) {
    CmdLineRecord r;
    EXPECT_FALSE(r.connect);
    EXPECT_EQ(r.connectIndex, -1);
    EXPECT_TRUE(r.listPath.empty());
    // A global, so this holds only while no earlier code in the same process has set it.
    EXPECT_EQ(AppExitCode, 0);
}

}  // namespace
