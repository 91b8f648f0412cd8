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
// that user so the body can reach the test's files, and the body's test failures are carried
// back to this test; a child that dies or cannot drop its rights is a failure too. The body
// must not need anything else of this process (its threads, its open connections).
void RunUnprivileged(const std::function<void()>& body, const std::vector<std::string>& paths = {});

// True when this process itself is unprivileged (the body then runs in it).
bool RunsUnprivileged();

}  // namespace qeltest
