// qel_viewer: shows a log or registration database written by qelcenter.
#include "viewer/viewer_main.h"

int main(int argc, char** argv) { return ViewerMain(argc, argv); }
