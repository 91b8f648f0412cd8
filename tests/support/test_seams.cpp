// The seams of the whole-file writer in a test build: these replace the shipped program's
// no-ops, so a test can stop or kill a real program at one step of a save, or make one of its
// operations fail.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "support/file_faults.h"

namespace {

struct FaultPlan {
    std::vector<int> failAt;
    bool every = false;
    int seen = 0;
    int err = EIO;
    int actAt = 0;  // the call before which act runs, 0 for none
    std::function<void()> act;
};

std::mutex g_faultMutex;
FaultPlan g_faults[static_cast<int>(FileOp::Count)];
int g_actStep = 0;
std::function<void()> g_act;
int g_lastStep = 0;

}  // namespace

int PlannedFileFault(FileOp op) {
    std::function<void()> act;
    int err = 0;
    {
        std::lock_guard<std::mutex> lock(g_faultMutex);
        FaultPlan& f = g_faults[static_cast<int>(op)];
        ++f.seen;
        if (f.act && f.actAt == f.seen) {
            act.swap(f.act);
            f.actAt = 0;
        }
        err = f.every || std::find(f.failAt.begin(), f.failAt.end(), f.seen) != f.failAt.end()
                  ? f.err
                  : 0;
    }
    if (act) act();
    return err;
}

void AtFileOp(FileOp op, int n, std::function<void()> act) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    FaultPlan& f = g_faults[static_cast<int>(op)];
    f.actAt = f.seen + n;
    f.act = std::move(act);
}

void FailEveryFileOp(FileOp op, int err) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    FaultPlan& f = g_faults[static_cast<int>(op)];
    f = FaultPlan();
    f.every = true;
    f.err = err;
}

void FailFileOp(FileOp op, int n, int err) { FailFileOps(op, {n}, err); }

void FailFileOps(FileOp op, std::initializer_list<int> ns, int err) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    FaultPlan& f = g_faults[static_cast<int>(op)];
    f.failAt.clear();
    for (int n : ns)
        if (n > 0) f.failAt.push_back(n);
    f.seen = 0;
    f.err = err;
}

void ClearFileFaults() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    for (FaultPlan& f : g_faults) f = FaultPlan();
    g_actStep = 0;
    g_act = nullptr;
    g_lastStep = 0;
}

void AtCommitStep(int step, std::function<void()> act) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_actStep = step;
    g_act = std::move(act);
}

int LastCommitStep() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_lastStep;
}

int FileOpCount(FileOp op) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faults[static_cast<int>(op)].seen;
}

// With QEL_STOP_AT_TEMP set, the save that creates a temporary file whose path holds that text
// stops there for good.
void StopHereIfAsked(const wxString& tempPath) {
    const char* stopAt = std::getenv("QEL_STOP_AT_TEMP");  // each time: a forked child sets it
    if (!stopAt || !*stopAt || !tempPath.Contains(wxString::FromUTF8(stopAt))) return;
    for (;;) pause();
}

// With QEL_KILL_AT_COMMIT_STEP=K the process kills itself (SIGKILL) before the K-th step of a
// set commit (1: writing its record; then each change of a name, then each removal; last
// the removal of the record). QEL_STOP_AT_COMMIT_STEP=K stops it there (SIGSTOP) instead, so
// that its parent sees the stop and may let it go on (SIGCONT) or kill it.
// QEL_SLOW_COMMIT_STEP_MS=N sleeps N ms before each step, so that another program meets every
// state of the commit. An act planned for the step (AtCommitStep) runs first.
void KillBeforeStepIfAsked(int step) {
    std::function<void()> act;
    {
        std::lock_guard<std::mutex> lock(g_faultMutex);
        g_lastStep = step;
        if (g_act && g_actStep == step) {
            act.swap(g_act);
            g_actStep = 0;
        }
    }
    if (act) act();
    const char* slow = std::getenv("QEL_SLOW_COMMIT_STEP_MS");
    if (slow && *slow && std::atoi(slow) > 0)
        usleep(static_cast<useconds_t>(std::atoi(slow)) * 1000);
    const char* at = std::getenv("QEL_KILL_AT_COMMIT_STEP");
    if (at && *at && std::atoi(at) == step) raise(SIGKILL);
    const char* stop = std::getenv("QEL_STOP_AT_COMMIT_STEP");
    if (stop && *stop && std::atoi(stop) == step) raise(SIGSTOP);
}
