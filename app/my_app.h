// qelcenter's application object: command line, SQLite start and shutdown, the main window.
#pragma once

#include <wx/app.h>

class wxCmdLineParser;

class MyApp : public wxApp {
  public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
};
