// The lock of a read-out's target name: its files are made, moved and removed only by the
// holder. One byte of a hidden file of the folder, picked by the name, under an
// open-file-description lock, which the kernel lets go however the holder ends; the file stays
// for good, so no file of the user's is ever taken for a lock and nobody removes one.
#pragma once

#include <wx/string.h>

// The folder's lock file.
constexpr const char* kFolderLockName = ".qel-names.lock";

class NameLock {
  public:
    // path: the name's first file (a read-out's database).
    explicit NameLock(const wxString& path);
    ~NameLock() { Release(); }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    enum State { Held, Busy, Failed };
    // One attempt: Busy while another holder (another process, or another NameLock here) has
    // the name; Failed when the lock file cannot be opened, *error then naming it and why. Held
    // also where the file system keeps no locks.
    State TryLock(wxString* error);
    bool IsHeld() const { return m_fd >= 0; }
    void Release();
    const wxString& Path() const { return m_path; }

  private:
    wxString m_path;
    int m_fd = -1;
};
