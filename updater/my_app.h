// The application object of qelupdate: shows the update dialog and ends when it closes.
#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
  public:
    bool OnInit() override;
};
