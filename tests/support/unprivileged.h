// Runs a piece of a test as a user without the power to pass over file modes, as a normal user
// meets read-only files and folders: as root, in a forked child that drops to an unprivileged
// user; as a normal user, directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qeltest {

// The unprivileged user and group a root run drops to (nobody/nogroup).
constexpr unsigned kUnprivilegedId = 65534;

// Runs body unprivileged. As root, the paths (folders with all they hold) are first given to
// that user so the body can reach the test's files, and back to this one after it, and the
// body's test failures are carried back to this test; a child that dies or cannot drop its rights is a failure too. The body
// must not need anything else of this process (its threads, its open connections).
void RunUnprivileged(const std::function<void()>& body, const std::vector<std::string>& paths = {});

// True when this process itself is unprivileged (the body then runs in it).
bool RunsUnprivileged();

// A program of the build (its path) copied where the unprivileged user can reach it, for a body
// that runs it: the checkout may lie in a folder closed to that user (a private home, a 0700
// temporary folder). The copy is made in a fresh folder under /tmp, open to all along its path,
// with the locale folder LOCPATH names (the build's own in a locale run) beside it; the folder
// goes with the object. As an unprivileged process the program is run where it is.
class ReachableProgram {
  public:
    explicit ReachableProgram(const std::string& built);
    ~ReachableProgram();
    ReachableProgram(const ReachableProgram&) = delete;
    ReachableProgram& operator=(const ReachableProgram&) = delete;

    // The path to run; "" when the copy could not be made, and then why() says what failed.
    const std::string& path() const { return m_path; }
    const std::string& why() const { return m_why; }
    // The copy of LOCPATH's folder, for the body's LOCPATH; nullptr when LOCPATH is not set.
    const char* locPath() const { return m_locPath.empty() ? nullptr : m_locPath.c_str(); }

  private:
    bool Copy(const std::string& from, const std::string& to, bool program);

    std::string m_dir, m_path, m_locPath, m_why;
};

}  // namespace qeltest
