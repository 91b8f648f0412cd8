// The seams of the whole-file writer in a test build: these replace the shipped program's
// no-ops, so a test can stop or kill a real program at one step of a save.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <wx/string.h>

// With QEL_STOP_AT_TEMP set, the save that creates a temporary file whose path holds that text
// stops there for good.
void StopHereIfAsked(const wxString& tempPath) {
    static const char* stopAt = std::getenv("QEL_STOP_AT_TEMP");
    if (!stopAt || !*stopAt || !tempPath.Contains(wxString::FromUTF8(stopAt))) return;
    for (;;) pause();
}

// With QEL_KILL_AT_COMMIT_STEP=K the process kills itself (SIGKILL) before the K-th step of a
// set commit (1: writing its record; then each rename; then each removal of an old file; last
// the removal of the record). QEL_STOP_AT_COMMIT_STEP=K stops it there for good instead.
void KillBeforeStepIfAsked(int step) {
    const char* at = std::getenv("QEL_KILL_AT_COMMIT_STEP");
    if (at && *at && std::atoi(at) == step) raise(SIGKILL);
    const char* stop = std::getenv("QEL_STOP_AT_COMMIT_STEP");
    if (stop && *stop && std::atoi(stop) == step)
        for (;;) pause();
}
