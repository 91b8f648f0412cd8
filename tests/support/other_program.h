// Another program that has a database open: a child process with its own SQLite connection,
// which dies at once after its work (a writer killed) or holds the connection until released.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qeltest {

// Runs sql in a child process on its own connection to db; then the child dies at once
// (SIGKILL) when dies, or keeps the connection open until the object goes. Fork it before this
// process opens db itself.
class OtherProgram {
  public:
    OtherProgram(const std::string& db, const std::string& sql, bool dies) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_hold) != 0) {
            ADD_FAILURE() << std::strerror(errno);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(m_hold[1]);
            sqlite3* h = nullptr;
            char* err = nullptr;
            if (sqlite3_open(db.c_str(), &h) != SQLITE_OK ||
                sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
                const std::string why = err ? err : sqlite3_errmsg(h);
                (void)!write(ready[1], why.data(), why.size());
                _exit(1);
            }
            (void)!write(ready[1], "", 1);
            if (dies) raise(SIGKILL);
            char c;
            while (read(m_hold[0], &c, 1) > 0) {
            }
            _exit(0);  // the connection is never closed, as a killed program leaves it
        }
        close(ready[1]);
        close(m_hold[0]);
        char buf[512];
        const ssize_t n = read(ready[0], buf, sizeof buf);
        close(ready[0]);
        if (n != 1 || buf[0] != '\0')
            ADD_FAILURE() << "the other program failed: "
                          << (n > 0 ? std::string(buf, static_cast<size_t>(n)) : "no answer");
        if (dies) Wait();
    }
    ~OtherProgram() { Wait(); }

  private:
    void Wait() {
        if (m_hold[1] >= 0) close(m_hold[1]);
        m_hold[1] = -1;
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    int m_hold[2] = {-1, -1};
};

}  // namespace qeltest
