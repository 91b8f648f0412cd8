// The viewer's start-up and its load-and-analyse sequence.
#pragma once

// Start-up up to the user-interface loop; 0, or -1 when it fails.
int ViewerStart(int argc, char** argv);
// The whole program: start-up, the loop; returns 0, or -1 when start-up fails.
int ViewerMain(int argc, char** argv);
int LoadLodFile(const char* path);
// The text HELP_F shows.
extern const wchar_t* const kHelpText;
