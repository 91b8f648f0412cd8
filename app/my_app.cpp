// qelcenter's application object.
#include "app/my_app.h"

#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/wxsqlite3.h>

#include <cstdio>

#include "app/cmdline.h"
#include "app/prompt.h"
#include "device/desktop_locale.h"
#include "device/ui/work_area.h"
#include "app/main_frame.h"

void MainWindowPlacement(bool minimized, wxPoint& pos, long& style) {
    pos = wxDefaultPosition;
    style = wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE;
    if (minimized) {
        // A quarter of the screen in, minimised and without a taskbar button.
        pos = wxPoint(wxSystemSettings::GetMetric(wxSYS_SCREEN_X) / 4,
                      wxSystemSettings::GetMetric(wxSYS_SCREEN_Y) / 4);
        style |= wxICONIZE | wxFRAME_NO_TASKBAR;
    }
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser) {
    DescribeCmdLine(parser);
    // In place of the framework's entries (wxApp::OnInitCmdLine), whose texts are English.
    DescribeStandardCmdLine(parser);
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    ReadCmdLine(parser, CmdLineOptions);
    return wxApp::OnCmdLineParsed(parser);
}

namespace {

// A quiet run's toolkit assertion is a line on standard error, not a dialog that waits.
void AssertToStderr(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
    const wxString all = wxString::Format("%s:%d: %s: %s %s\n", file, line, func, cond, msg);
    const wxScopedCharBuffer text = all.utf8_str();
    std::fwrite(text.data(), 1, text.length(), stderr);
}

// -q: nobody is there to answer. Every box goes through the prompt, which then writes lines on
// standard error; the toolkit's own log and assertion windows would wait as well.
void BeQuiet() {
    SetPrompt(&QuietPrompt());
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxSetAssertHandler(AssertToStderr);
}

}  // namespace

bool MyApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    if (CmdLineOptions.quiet) BeQuiet();
    UseDesktopLocale();
    wxImage::AddHandler(new wxXPMHandler);
    wxSQLite3Database::InitializeSQLite();
    KeepWindowsInWorkArea();

    wxPoint pos;
    long style = 0;
    MainWindowPlacement(CmdLineOptions.minimized, pos, style);
    MyFrame* frame = new MyFrame(wxS("QEL-Center II"), style, pos);
    frame->Show(true);
    return true;
}

int MyApp::OnRun() {
    wxApp::OnRun();
    return AppExitCode;
}

int MyApp::OnExit() {
    wxSQLite3Database::ShutdownSQLite();
    return wxApp::OnExit();
}
