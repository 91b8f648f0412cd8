// A desktop of a test's own: Xvfb with openbox, and a look at its windows through Xlib.
#include "support/desktop_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "support/sim_fixture.h"
#include "support/test_support.h"

// Last: Xlib defines names (None, Status, Bool) that other headers use.
#include <X11/Xlib.h>

namespace qeltest {

namespace {

// A program's file by the search path, as a shell finds it.
std::string OnPath(const std::string& program) {
    // Without PATH two usual folders are searched. A program found nowhere comes back as its bare
    // name, so the failure shows when it is started.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
    return program;
}

// One connection to the display for a look, closed at the end.
class Connection {
  public:
    // The pointer is null when the display can't be opened, so callers test get() before they use
    // it.
    explicit Connection(const std::string& name) : m_dpy(XOpenDisplay(name.c_str())) {}
    ~Connection() {
        if (m_dpy) XCloseDisplay(m_dpy);
    }
    Display* get() const { return m_dpy; }

  private:
    Display* m_dpy;
};

// Gives the title only if it is stored as UTF-8 in 8-bit units, otherwise an empty string. The
// length 1024 counts 32-bit units, so up to 4096 bytes are read.
std::string WindowTitle(Display* dpy, Window w) {
    const Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, name, 0, 1024, False, utf8, &type, &format, &n, &left, &data) ==
            Success &&
        data && type == utf8 && format == 8)
        title.assign(reinterpret_cast<const char*>(data), n);
    // Xlib may hand over data even when the type doesn't match, so it is freed apart from the test
    // above.
    if (data) XFree(data);
    return title;
}

// The first window below w (itself included) titled title and shown; None if none.
Window FindShown(Display* dpy, Window w, const std::string& title) {
    XWindowAttributes a;
    // IsViewable also requires every ancestor to be mapped, so a window of this title inside a
    // hidden parent is passed over.
    if (WindowTitle(dpy, w) == title && XGetWindowAttributes(dpy, w, &a) &&
        a.map_state == IsViewable)
        return w;
    Window root = None, parent = None, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        // The search goes down the whole tree because a window manager usually puts a program's
        // window inside a frame of its own, below the root's direct children.
        for (unsigned i = 0; i < n && found == None; ++i)
            found = FindShown(dpy, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

// Xlib's complaints (a window gone while looked at) are no test's business.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Starts the server, learns its display number, starts the manager and waits for it. Each early
// return leaves m_ready false, and the destructor still stops whatever was started.
DesktopDisplay::DesktopDisplay(const std::string& screen) {
    // Xlib's default handler ends the process on an error. The handler is process-wide and stays
    // set after this object is gone.
    XSetErrorHandler(IgnoreXErrors);
    int ready[2];
    if (pipe(ready) != 0) return;
    const int quiet = open("/dev/null", O_WRONLY);
    // The server names its display on the pipe once it takes clients.
    m_server = StartProgram({OnPath("Xvfb"), "-displayfd", std::to_string(ready[1]), "-screen", "0",
                             screen, "-nolisten", "tcp", "-noreset"},
                            quiet);
    // With this copy of the write end open, the read below would never see end of file if the
    // server died before it wrote its number.
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (m_server < 0 || number.empty()) {
        if (quiet >= 0) close(quiet);
        return;
    }
    // The server writes "5" and a newline for display ":5".
    m_name = ":" + number;
    const std::string display = m_name;
    m_manager = StartProgram({OnPath("openbox"), "--sm-disable"}, quiet,
                             [display] { setenv("DISPLAY", display.c_str(), 1); });
    if (quiet >= 0) close(quiet);
    Connection x(m_name);
    if (!x.get()) return;
    // The manager runs once it holds the screen's selection.
    const Atom selection = XInternAtom(x.get(), "WM_S0", False);
    // By convention a window manager owns WM_S0 while it manages screen 0; having started the
    // process alone doesn't prove that.
    m_ready = WaitUntil([&] { return XGetSelectionOwner(x.get(), selection) != None; },
                        std::chrono::seconds(20));
}

DesktopDisplay::~DesktopDisplay() {
    // The manager is a client of the server, so it is stopped first.
    for (pid_t pid : {m_manager, m_server}) {
        // A pid of -1 means not started, and kill() with -1 would signal every process the user
        // may signal.
        if (pid <= 0) continue;
        kill(pid, SIGTERM);
        WaitProgram(pid, 5000);
    }
}

bool DesktopDisplay::WaitForWindow(const std::string& title, int timeoutMs) const {
    Connection x(m_name);
    if (!x.get()) return false;
    // Each poll walks the tree afresh, since the window may appear, or be put in a frame, between
    // two looks.
    return WaitUntil([&] { return FindShown(x.get(), DefaultRootWindow(x.get()), title) != None; },
                     std::chrono::milliseconds(timeoutMs));
}

bool DesktopDisplay::CloseWindow(const std::string& title) const {
    Connection x(m_name);
    if (!x.get()) return false;
    Display* dpy = x.get();
    const Window w = FindShown(dpy, DefaultRootWindow(dpy), title);
    if (w == None) return false;
    XEvent ev;
    // The event goes out as a whole, so the fields not set below must be zero.
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    // The message asks the program to close the window itself, so its own close handling runs and
    // may refuse.
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    // Pushes the event to the server before the connection closes. True means that the request was
    // sent, not that the window is gone.
    XSync(dpy, False);
    return true;
}

DesktopRun RunTestOnDesktop(const std::string& test, const std::string& screen, int timeoutMs) {
    DesktopRun run;
    // The desktop lives until this function returns, so the server outlasts the program that runs
    // on it.
    DesktopDisplay desk(screen);
    if (!desk.ready()) return run;
    char self[4096];
    // The link leads to the running test binary. readlink() writes no terminator, hence the byte
    // kept back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return run;
    self[n] = '\0';
    TempDir files;
    const std::string output = files.file("output.txt");
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string display = desk.name();
    const pid_t pid = StartProgram({self, "--gtest_filter=" + test}, out, [display] {
        // The lanes' servers of make check would take the place of the desktop's.
        for (const char* lane :
             {"QEL_C_DISPLAY", "QEL_C1_DISPLAY", "QEL_RU_DISPLAY", "QEL_RU1_DISPLAY"})
            unsetenv(lane);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QEL_DESKTOP_RUN", "1", 1);
    });
    // The started program writes through its own copy of the descriptor.
    if (out >= 0) close(out);
    if (pid <= 0) return run;
    run.status = WaitProgram(pid, timeoutMs);
    // The output is read only after the wait, so what the program wrote up to its end is in it.
    run.output = ReadFile(output);
    return run;
}

bool InDesktopRun() { return std::getenv("QEL_DESKTOP_RUN") != nullptr; }

void ExpectPassesQuietlyOnDesktop(const std::string& test, int timeoutMs) {
    const DesktopRun run = RunTestOnDesktop(test, "1366x768x24", timeoutMs);
    // The status alone isn't enough: a filter that matches no test can also end with 0.
    EXPECT_EQ(0, run.status) << run.output;
    // Ran, not filtered away.
    EXPECT_NE(std::string::npos, run.output.find("[  PASSED  ] 1 test.")) << run.output;
    EXPECT_EQ("", ToolkitComplaints(run.output)) << run.output;
}

std::string ToolkitComplaints(const std::string& output) {
    std::stringstream lines(output);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.find("-CRITICAL **") != std::string::npos ||
            line.find("-WARNING **") != std::string::npos ||
            line.find("Debug: ") != std::string::npos)
            found += line + "\n";
    return found;
}

}  // namespace qeltest
