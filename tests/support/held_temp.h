// A read-out under way in another live process: the test takes the lock of a name (its
// database's) through the real lock and makes that name's temporary in the program's folder; a
// child process then holds that lock (the open file description it inherits) until it is
// killed. The child calls nothing but read(): a fork of a process with threads may not take a
// lock another thread held.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "device/name_lock.h"
#include "support/test_support.h"

namespace qeltest {

class HeldTempChild {
  public:
    // The temporary of target, a member of the set of the database beside it with target's name
    // (.qel-readout/DB.TOKEN.new), with these companions ("-wal") written beside it, under the
    // lock of that name.
    explicit HeldTempChild(const std::string& target,
                           const std::vector<std::string>& companions = {}) {
        wxFileName db(wxString::FromUTF8(target));
        db.SetExt("db");
        NameLock lock(db.GetFullPath());
        int toChild[2];
        if (lock.TryLock(nullptr) != NameLock::Held || pipe(toChild) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(toChild[1]);
            char c;
            while (read(toChild[0], &c, 1) != 0) {
            }
            _exit(0);
        }
        close(toChild[0]);
        m_release = toChild[1];
        if (m_pid < 0) return;
        // The child's copy of the lock's descriptor keeps it held.
        lock.Release();
        const wxString temp = lock.OwnFile(wxString::FromUTF8(target), "new");
        if (temp.empty()) return;
        m_path = std::string(temp.utf8_str());
        WriteFile(m_path, "in use");
        for (const std::string& c : companions) WriteFile(m_path + c, "in use");
    }
    ~HeldTempChild() { Kill(); }
    HeldTempChild(const HeldTempChild&) = delete;
    HeldTempChild& operator=(const HeldTempChild&) = delete;

    // The temporary's path ("" when the child could not make it).
    const std::string& path() const { return m_path; }
    pid_t pid() const { return m_pid; }
    // As a killed program: the lock goes with the process.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (m_release >= 0) close(m_release);
        m_release = -1;
    }

  private:
    pid_t m_pid = -1;
    int m_release = -1;
    std::string m_path;
};

}  // namespace qeltest
