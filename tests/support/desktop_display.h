// A desktop of a test's own: an X server of a given screen size with the window manager
// (openbox) on it, for tests that look at what a program does where a desktop shows it.
#pragma once

#include <sys/types.h>

#include <string>

namespace qeltest {

class DesktopDisplay {
  public:
    // screen as Xvfb takes it, e.g. "1366x768x24"; ready() once the window manager runs.
    explicit DesktopDisplay(const std::string& screen);
    ~DesktopDisplay();
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;

    bool ready() const { return m_ready; }
    // The display's name for DISPLAY, e.g. ":5".
    const std::string& name() const { return m_name; }

    // Waits (bounded) until a top-level window titled title is shown on the screen.
    bool WaitForWindow(const std::string& title, int timeoutMs) const;
    // Asks the window titled title to close, as its close box does.
    bool CloseWindow(const std::string& title) const;

  private:
    pid_t m_server = -1, m_manager = -1;
    std::string m_name;
    bool m_ready = false;
};

// A test of the running test program run again on a desktop of its own (screen as for
// DesktopDisplay): its exit status (-1 without a desktop) and everything it printed.
struct DesktopRun {
    int status = -1;
    std::string output;
};
DesktopRun RunTestOnDesktop(const std::string& test, const std::string& screen, int timeoutMs);
// True inside such a run.
bool InDesktopRun();
// Runs test (one test of this program) on a desktop of 1366 x 768: it passes, and the toolkit
// says nothing there; a failure of the test's own.
void ExpectPassesQuietlyOnDesktop(const std::string& test, int timeoutMs);

// Lines of a program's output that the toolkit or wx wrote about itself: criticals, warnings
// and debug messages. Empty when there are none.
std::string ToolkitComplaints(const std::string& output);

}  // namespace qeltest
