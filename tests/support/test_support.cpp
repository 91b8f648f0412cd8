// Helpers shared by all test programs.
#include "support/test_support.h"

#include "device/name_lock.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <unistd.h>

namespace qeltest {

// Carries out the shared chores of test programs: locale runs, temporary folders, time zones,
// polling, file access and picture paths. For a locale run, EnterLocaleRun prepares the
// environment and tries the locale, and LocaleRunInForce checks the result once main has set it;
// both read the variable here, where unset and empty alike mean an ordinary run. PumpFor and
// PumpUntil drive the GUI through RunPending, while WaitUntil only sleeps between looks.
// Environment, locale and time zone belong to the whole process, so scoped changes to them must be
// undone in reverse order.
static const char* LocaleRun() {
    const char* run = std::getenv("QEL_LOCALE_RUN");
    return run && *run ? run : nullptr;
}

// The result is false in every case, so a caller can report and fail in one return statement.
static bool LocaleRunFailed(const char* run, const char* why) {
    const char* path = std::getenv("LOCPATH");
    std::fprintf(stderr, "QEL_LOCALE_RUN=%s: %s (LOCPATH=%s); no test is run\n", run, why,
                 path ? path : "");
    return false;
}

bool EnterLocaleRun(const char* timeZone) {
    const char* run = LocaleRun();
    if (!run) return true;
    setenv("LANG", run, 1);
    setenv("LC_ALL", run, 1);
#ifdef QEL_LOCALE_DIR
    // A LOCPATH that the caller has set wins over the build's folder.
    if (!std::getenv("LOCPATH")) setenv("LOCPATH", QEL_LOCALE_DIR, 1);
#endif
    if (timeZone) {
        setenv("TZ", timeZone, 1);
        tzset();
    }
    // Tried and put back: the process's locale is the main's to set. (setlocale, not
    // newlocale: the C library's newlocale never frees its copy of LOCPATH.)
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // The old name was copied first because a later setlocale call may overwrite the string it
    // returned. The decimal point is copied too, before the old locale comes back.
    const bool entered = std::setlocale(LC_ALL, "") != nullptr;
    const std::string point = std::localeconv()->decimal_point;
    std::setlocale(LC_ALL, old.c_str());
    // This test comes first: after a failed load the decimal point read above is still that of the
    // old locale.
    if (!entered) return LocaleRunFailed(run, "the locale cannot be loaded");
    if (point != ",")
        return LocaleRunFailed(run, ("its decimal point is \"" + point + "\", not \",\"").c_str());
    return true;
}

// Outside a locale run the value of entered is ignored and the answer is true.
bool LocaleRunInForce(bool entered, const char* step) {
    const char* run = LocaleRun();
    if (!run) return true;
    if (!entered) return LocaleRunFailed(run, (std::string(step) + " failed").c_str());
    const std::string point = std::localeconv()->decimal_point;
    if (point != ",")
        return LocaleRunFailed(
            run,
            (std::string("after ") + step + " the decimal point is \"" + point + "\"").c_str());
    return true;
}

ScopedLocale::ScopedLocale(int category, const char* name) : m_category(category) {
    const char* old = std::setlocale(category, nullptr);
    m_old = old ? old : "C";
    m_ok = std::setlocale(category, name) != nullptr;
#ifdef QEL_LOCALE_DIR
    // Tried only while LOCPATH is unset, so removing it afterwards leaves the environment just as
    // it was found.
    if (!m_ok && !std::getenv("LOCPATH")) {
        // Only for this lookup: the locale found stays loaded, the environment as it was.
        setenv("LOCPATH", QEL_LOCALE_DIR, 1);
        m_ok = std::setlocale(category, name) != nullptr;
        unsetenv("LOCPATH");
    }
#endif
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qeltest-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedTz::ScopedTz(const char* zone) {
    m_env.emplace("TZ", zone);
    // The C library takes up a changed TZ reliably only after tzset.
    tzset();
}

ScopedTz::~ScopedTz() {
    // The variable must be back before tzset reads it; left to the member's own destruction, that
    // would happen after this body and the test's zone would stay in force.
    m_env.reset();
    tzset();
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        if (cond()) return true;
        // One last look, since the condition may have come true between the poll above and the
        // clock reading. cond therefore runs at least once, even with a deadline of 0.
        if (std::chrono::steady_clock::now() >= end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

static void RunPending() {
    // Without an application object there are no events to run, and PumpUntil then acts like
    // WaitUntil.
    if (!wxTheApp) return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        while (loop->Pending()) loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    // Called once with its result ignored, so an idle handler that keeps asking for more cannot
    // hold up the polling.
    wxTheApp->ProcessIdle();
}

bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        RunPending();
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PumpFor(std::chrono::milliseconds span) {
    // The condition never holds, so the pump lasts the whole span and its false result means
    // nothing.
    PumpUntil([] { return false; }, span);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAllTo(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        // write may take only part of the bytes, so the loop goes on from where it stopped. An
        // error ends it with the rest unwritten, and the caller is not told.
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::string s = ReadFile(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") &&
                std::strcmp(e->d_name, kReadoutFolderName))
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ScreenshotFile(const std::string& name) {
    if (!ScreenshotsWanted()) return "";
    // ScreenshotsWanted has ruled out a null pointer, which std::string must not be given.
    const std::string dir = std::getenv("QEL_SCREENSHOT_DIR");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string file = name;
    const char* run = std::getenv("QEL_LOCALE_RUN");
    if (run && *run) {
        // "main.png" becomes "main.ru.png"; a name without a dot gets the mark at its end, "main"
        // becoming "main.ru".
        const size_t dot = file.rfind('.');
        file.insert(dot == std::string::npos ? file.size() : dot, ".ru");
    }
    return dir + "/" + file;
}

std::string PictureFile(const TempDir& scratch, const std::string& name) {
    // An empty name means no pictures are wanted, so the file goes to scratch and disappears with
    // it.
    const std::string kept = ScreenshotFile(name);
    return kept.empty() ? scratch.file(name) : kept;
}

std::string BinPath(const std::string& program) { return std::string(QEL_BIN_DIR) + "/" + program; }

}  // namespace qeltest
