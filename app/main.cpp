// qelcenter's entry point.
#include <csignal>

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include "app/cmdline.h"
#include "app/my_app.h"

wxIMPLEMENT_WX_THEME_SUPPORT;
wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    // A file-size limit (a quota, a small file system) makes a write fail with EFBIG, which
    // takes the usual error path, instead of ending the program halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    // The help and a wrong line are answered before the toolkit starts, so they need no
    // display. The parser is the one the application object builds; the rest is left to it.
    {
        wxCmdLineParser parser(argc, argv);
        wxString text;
        if (CheckCmdLine(parser, text) != 0) {
            wxMessageOutputStderr().Printf(wxS("%s"), text);
            return -1;
        }
    }
    return wxEntry(argc, argv);
}
