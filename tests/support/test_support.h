// Small helpers shared by all test programs: temporary folders, scoped environment, locale and
// time zone, polling with a deadline, reading files and folders, pumping the GUI event loop, and
// where pictures for a person go.
#pragma once

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qeltest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Sets one locale category (LC_ALL: all) for a scope and puts back the one it found.
// Returns to the test's own locale, not the environment's: make check runs under ru_RU too.
// A locale the machine lacks is looked for in the build's own folder as well (make check
// makes ru_RU.UTF-8 there); ok() says whether it is in force.
class ScopedLocale {
  public:
    ScopedLocale(int category, const char* name);
    ~ScopedLocale() { std::setlocale(m_category, m_old.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return m_ok; }

  private:
    int m_category;
    std::string m_old;
    bool m_ok = false;
};

// Sets (or, with nullptr, removes) an environment variable for a scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Sets TZ for a scope and puts back the zone it found (make check's headless runs under ru_RU
// have a zone of their own, which the tests after must keep).
class ScopedTz {
  public:
    explicit ScopedTz(const char* zone);
    ~ScopedTz();
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

  private:
    std::optional<ScopedEnv> m_env;
};

// make check's second run of a test program (QEL_LOCALE_RUN=ru_RU.UTF-8): LANG and LC_ALL
// of that locale, LOCPATH at the build's locale folder, and with a zone given TZ as well.
// Called first thing in main, so wx and every child program see the same environment.
// False, with the reason on stderr, when that locale cannot be loaded or does not write a
// decimal comma: the run would pass as a second run in C.
[[nodiscard]] bool EnterLocaleRun(const char* timeZone);

// For the main, once it has set the process's locale (`entered`: whether that step
// succeeded): in a locale run, false with the reason on stderr unless the locale in force
// writes a decimal comma; otherwise true.
[[nodiscard]] bool LocaleRunInForce(bool entered, const char* step);

// A number text as the locale in force shows it on screen: "6.500" is "6,500" under ru_RU.
inline std::string LocaleNumber(std::string text) {
    const char* point = std::localeconv()->decimal_point;
    std::string out;
    for (char c : text) out += c == '.' ? std::string(point) : std::string(1, c);
    return out;
}

// True in make check's run under ru_RU.UTF-8 (the toolkit then speaks Russian).
inline bool RussianRun() {
    const char* m = std::setlocale(LC_MESSAGES, nullptr);
    return m && std::string(m).rfind("ru_RU", 0) == 0;
}

// Polls cond until it holds or the deadline passes; returns the last result.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Like WaitUntil, but also runs pending GUI events between polls (GUI tests only).
bool PumpUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Runs pending GUI events for about the given time (GUI tests only).
void PumpFor(std::chrono::milliseconds span);

std::string ReadFile(const std::string& path);
std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// All of bytes into fd (a pipe to a parent), as far as it takes them.
void WriteAllTo(int fd, const std::string& bytes);
bool FileExists(const std::string& path);

// The names of the entries of a folder (".", ".." and the read-out lock file that stays in a
// folder for good left out), sorted; none when it is missing.
std::vector<std::string> FileNames(const std::string& dir);

// Pictures for a person to look at, taken only when QEL_SCREENSHOT_DIR names a folder: there the
// path for NAME (with its ending; the folder made when missing; a run under ru_RU puts ".ru"
// before the ending, so that the two runs of a program keep their own), otherwise "".
std::string ScreenshotFile(const std::string& name);
inline bool ScreenshotsWanted() {
    const char* dir = std::getenv("QEL_SCREENSHOT_DIR");
    return dir && *dir;
}

// Where a picture that a test itself reads back goes: as ScreenshotFile when pictures are
// wanted, else in the test's scratch folder.
std::string PictureFile(const TempDir& scratch, const std::string& name);

// Path of a built program in build/bin (qel-sim, qelcenter, ...).
std::string BinPath(const std::string& program);

}  // namespace qeltest
