// qelcenter's application object: command line, SQLite start and shutdown, the main window.
#pragma once

#include <wx/app.h>

#include <wx/gdicmn.h>

class wxCmdLineParser;

// Position and style of the main window for a normal or a minimised start.
void MainWindowPlacement(bool minimized, wxPoint& pos, long& style);

class MyApp : public wxApp {
  public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
};
