// qelupdate: the firmware updater.
#include <csignal>

#include "updater/my_app.h"

wxIMPLEMENT_WX_THEME_SUPPORT;
wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG) on its error path instead of ending the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    return wxEntry(argc, argv);
}
