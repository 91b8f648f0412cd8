// A read-out's own files live in a folder of the program's own inside the work folder
// (.qel-readout, mode 0700, this user's alone): every temporary, every earlier file set aside,
// every record, and the lock file. Outside it a read-out touches only the final names of its
// set. The lock of a name is one byte of that lock file under an open-file-description lock,
// which the kernel lets go however the holder ends.
#pragma once

#include <wx/string.h>

constexpr const char* kReadoutFolderName = ".qel-readout";
constexpr const char* kReadoutLockName = "lock";

// The program's folder in workFolder, made (mode 0700) when create and missing. "" when it
// is missing (not create) or refused: anything but a real folder of this user's that nobody
// else may write, *error then "PATH: why".
wxString ReadoutFolder(const wxString& workFolder, bool create, wxString* error = nullptr);

// The longest suffix of the program's own files after the database's name: a waveform file's
// earlier file (as long as the new database's journal, ".db.new-journal").
constexpr const char* kLongestOwnSuffix = ".wave_65534.old";

// The one definition of a read-out's set: its database NAME.db (the lock's name), its dump
// and its waveform files NAME_wave_K.csv, K in decimal without leading zeros, 0 <= K < 65535.
// The token of a member: "db", "dump", "wave_K"; "" for a file that is none.
wxString SetMemberToken(const wxString& db, const wxString& dump, const wxString& target);
// target is the dump of the database db: in its folder, its name with the extension ".db" is db's.
bool IsDumpOf(const wxString& db, const wxString& target);
// The name of the program's own file for a member (token) of the set of the database dbName:
// DBNAME.TOKEN.STATE ("new", "old"; "" for none: the record is DBNAME.set, its temporary
// DBNAME.set.new). The journals SQLite makes beside a new database add "-journal", "-wal" or
// "-shm".
wxString OwnFileName(const wxString& dbName, const wxString& token, const char* state);
// The database name whose set a file of the program's folder belongs to, "" for a name that is
// none of the program's files.
wxString OwnFileOwner(const wxString& fileName);
// K of a waveform file name of the set whose database's name without extension is base;
// -1 for any other name.
long WaveFileIndex(const wxString& base, const wxString& fileName);

class NameLock {
  public:
    // path: the read-out's database; dump: its dump (the database's name with ".bin" when "").
    explicit NameLock(const wxString& path, const wxString& dump = wxString());
    ~NameLock() { Release(); }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    enum State { Held, Busy, Failed };
    // One attempt: Busy while another holder (another process, or another NameLock here) has
    // the name; Failed when the program's folder or its lock file is refused or the lock cannot
    // be taken for any other reason, *error then naming the file and why.
    State TryLock(wxString* error);
    bool IsHeld() const { return m_fd >= 0; }
    void Release();
    const wxString& Path() const { return m_path; }
    const wxString& Dump() const { return m_dump; }
    // The program's folder (known once TryLock got past it).
    const wxString& Folder() const { return m_folder; }
    // The program's own file for a member of the set: FOLDER/DBNAME.TOKEN.state ("new" or
    // "old"); "" for a file that is no member.
    wxString OwnFile(const wxString& target, const char* state) const;
    // The set's record in the program's folder.
    wxString RecordPath() const;
    // The lock held and its disk there, as the held lock file's descriptor tells: false once
    // the disk went away (its driver gone: ENOTCONN, ENODEV or EIO; its mount detached), never
    // because a name there moved.
    bool Reachable() const;
    // Asked of a disk there (Reachable): the program's folder no longer at its path (the work
    // folder or the program's folder renamed or moved away), a look-up by path finds none of
    // its files.
    bool Moved() const;

  private:
    wxString m_path, m_dump, m_folder;
    int m_fd = -1;
    unsigned long long m_folderDev = 0, m_folderIno = 0;  // the folder at the lock's taking
};
