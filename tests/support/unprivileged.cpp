// The unprivileged run of a piece of a test: a forked child with the rights of nobody, its
// failures sent back over a pipe.
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace qeltest {

namespace {

// The path, with all it holds, to that user.
void HandOver(const std::string& path, uid_t uid, gid_t gid) {
    std::error_code ec;
    if (lchown(path.c_str(), uid, gid) != 0)
        ADD_FAILURE() << "cannot hand " << path << " over: " << std::strerror(errno);
    if (!std::filesystem::is_directory(path, ec)) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
        if (lchown(e.path().c_str(), uid, gid) != 0)
            ADD_FAILURE() << "cannot hand " << e.path() << " over: " << std::strerror(errno);
}

void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Others may pass every folder from the root down to path, path itself included.
bool OthersPass(const std::string& path) {
    for (std::filesystem::path at(path);; at = at.parent_path()) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path() || at.empty()) return true;
    }
}

}  // namespace

bool RunsUnprivileged() { return geteuid() != 0; }

void RunUnprivileged(const std::function<void()>& body, const std::vector<std::string>& paths) {
    if (RunsUnprivileged()) {
        body();
        return;
    }
    for (const std::string& p : paths) HandOver(p, kUnprivilegedId, kUnprivilegedId);
    int pipeFd[2];
    ASSERT_EQ(0, pipe(pipeFd)) << std::strerror(errno);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        close(pipeFd[0]);
        // Failures land here, not in the parent's copy of the test.
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
                setuid(kUnprivilegedId) != 0 || geteuid() == 0)
                ADD_FAILURE() << "cannot drop to uid " << kUnprivilegedId << ": "
                              << std::strerror(errno);
            else
                body();
        }
        // One failure a record: file, line and message, each ended by a NUL.
        std::string out;
        for (int i = 0; i < results.size(); ++i) {
            const testing::TestPartResult& r = results.GetTestPartResult(i);
            if (!r.failed()) continue;
            out += std::string(r.file_name() ? r.file_name() : "") + '\0' +
                   std::to_string(r.line_number()) + '\0' + r.message() + '\0';
        }
        WriteAll(pipeFd[1], out);
        close(pipeFd[1]);
        _exit(0);
    }
    close(pipeFd[1]);
    std::string in;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged part ended with status " << status;
    // Back to this user, with what the body made there: a later part of the test works on.
    for (const std::string& p : paths) HandOver(p, geteuid(), getegid());
    size_t at = 0;
    while (at < in.size()) {
        std::string field[3];
        for (std::string& f : field) {
            const size_t end = in.find('\0', at);
            if (end == std::string::npos) {
                at = in.size();
                break;
            }
            f = in.substr(at, end - at);
            at = end + 1;
        }
        const int line = field[1].empty() ? 0 : std::stoi(field[1]);
        ADD_FAILURE_AT(field[0].empty() ? "unknown" : field[0].c_str(), line)
            << "(as uid " << kUnprivilegedId << ") " << field[2];
    }
}

ReachableProgram::ReachableProgram(const std::string& built) {
    if (RunsUnprivileged()) {
        m_path = built;
        if (const char* loc = std::getenv("LOCPATH")) m_locPath = loc;
        return;
    }
    char tmpl[] = "/tmp/qeltest-run-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_why = std::string("mkdtemp under /tmp: ") + std::strerror(errno);
        return;
    }
    m_dir = tmpl;
    if (chmod(m_dir.c_str(), 0755) != 0 || !OthersPass(m_dir)) {
        m_why = m_dir + " cannot be opened to others";
        return;
    }
    const char* loc = std::getenv("LOCPATH");
    if (loc && *loc && !Copy(loc, m_dir + "/locpath", false)) return;
    if (loc && *loc) m_locPath = m_dir + "/locpath";
    const std::string copy = m_dir + "/" + std::filesystem::path(built).filename().string();
    if (Copy(built, copy, true)) m_path = copy;
}

ReachableProgram::~ReachableProgram() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

// A file or a whole folder copied, readable by all (a program executable too): the build may
// have been made under a umask that closes its files to others.
bool ReachableProgram::Copy(const std::string& from, const std::string& to, bool program) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (!ec && chmod(to.c_str(), program || fs::is_directory(to) ? 0755 : 0644) != 0)
        ec.assign(errno, std::generic_category());
    if (!ec && fs::is_directory(to))
        for (const auto& e : fs::recursive_directory_iterator(to, ec))
            if (chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644) != 0)
                ec.assign(errno, std::generic_category());
    if (ec) m_why = "copying " + from + " to " + to + ": " + ec.message();
    return !ec;
}

}  // namespace qeltest
