// qelcenter's command line: the parsed options, the process exit code and the event type
// of the actions the command line asks the main window to run.
#pragma once

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/string.h>

class wxCmdLineParser;

// The parsed command line; written once before the main window exists, then only read.
struct CmdLineRecord {
    bool connect = false;   // option connect given
    int connectIndex = -1;  // its device index
    wxString listPath;      // text of option list
    wxString downloadFile;  // text of option download (path and name without extension)
    bool download = false;  // read-out after the connect: download together with connect
    bool serial = false;    // these five only together with download
    bool timestamp = false;
    bool remove = false;
    bool quiet = false;
    bool progress = false;
    bool minimized = false;  // switch minimized (or minimaized)
    bool listGiven = false;  // option list given
    bool fileOnly = false;   // switch file
    bool intDebug = false;   // switch intdebug
};

extern CmdLineRecord CmdLineOptions;

// Process exit code: 0 at start, set by the connect step and the command-line read-out.
extern int AppExitCode;

// Command-line actions posted to the main window: id 6298 "CmdConnect" (integer: device
// index) and id 6296 "CmdDownload".
wxDECLARE_EVENT(wxEVT_CMDLINE_ACTION, wxCommandEvent);

// Gives the parser the program's eleven entries (before the framework adds its own).
void DescribeCmdLine(wxCmdLineParser& parser);

// The help and verbose switches that the framework would add, with the program's Russian texts.
void DescribeStandardCmdLine(wxCmdLineParser& parser);

// The parser's help text with every line in Russian.
wxString CmdLineHelpText(const wxCmdLineParser& parser);

// The time stamp that switch timestamp adds to a read-out's file name, and its pattern as the
// help names it (day, month, year, "T", hours, minutes, seconds).
extern const wxChar* const kTimeStampPattern;
wxString ReadoutTimeStamp(const wxDateTime& t);

// The program's Russian line for the first error a parser reports in its own (English) words,
// naming the option or argument as typed.
wxString CmdLineErrorLine(const wxString& parserError);

// The check before the toolkit starts (it needs no display): gives the parser the program's
// entries and parses; 0 when the line is one the program runs with, else -1 with what to print
// in text: the help, or one Russian line about the wrong entry and then the help.
int CheckCmdLine(wxCmdLineParser& parser, wxString& text);

// Fills the record from a parser that has parsed a command line.
void ReadCmdLine(const wxCmdLineParser& parser, CmdLineRecord& out);
