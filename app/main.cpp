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
    // The help is answered before the toolkit starts, so it needs no display. The parser is
    // the one the application object builds; everything else is left to it.
    {
        wxCmdLineParser parser(argc, argv);
        DescribeCmdLine(parser);
        DescribeStandardCmdLine(parser);
        if (parser.Parse(false) == -1) {
            wxMessageOutputStderr().Printf(wxS("%s"), CmdLineHelpText(parser));
            return -1;
        }
    }
    return wxEntry(argc, argv);
}
