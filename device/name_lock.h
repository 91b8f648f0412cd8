// One writer of a name at a time: an open-file-description lock, which the kernel lets go when
// its holder ends however it ends, on a file of its own beside the name (PATH.~lock).
#pragma once

#include <wx/string.h>

// The ending of a name's lock file.
constexpr const char* kNameLockEnding = ".~lock";

// Held from a successful TryLock until destroyed. The last holder removes the file, so a lock is
// taken only on the file that has the name; a cleaning removes the file of a holder that was
// killed, as a next holder would.
class NameLock {
  public:
    explicit NameLock(const wxString& path) : m_file(path + kNameLockEnding) {}
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    enum State { Held, Busy, Failed };
    // One attempt: Busy while another holder (another process, or another NameLock here) has
    // it; Failed with the reason in *error when the file cannot be made or opened. Held also
    // where the file system keeps no locks.
    State TryLock(wxString* error);

  private:
    wxString m_file;
    int m_fd = -1;
};
