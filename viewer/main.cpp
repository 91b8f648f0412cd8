// qel_viewer: shows a log or registration database written by qelcenter.
#include <csignal>

#include "viewer/viewer_main.h"

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG) on its error path instead of ending the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    return ViewerMain(argc, argv);
}
