// Names in a user's folder are read or replaced only when they hold a regular file: a FIFO would
// hold an open up for ever, and a folder or a device is not the program's to read or replace.
#pragma once

#include <wx/string.h>

// Why the name cannot be taken as a regular file, in Russian: "это папка, а не файл" or "это не
// обычный файл"; empty for a regular file and for nothing there. Without followLinks a symbolic
// link is no regular file.
wxString NotRegularFileReason(const wxString& path, bool followLinks = true);

// The first of a database and the journals SQLite opens beside it (-journal, -wal, -shm) that is
// no regular file; empty when all of them may be opened.
wxString NotRegularDatabaseFile(const wxString& dbPath, bool followLinks = true);

// The same for a database and the journals SQLite opens beside it (-journal, -wal, -shm):
// "PATH: REASON" for the first name refused, empty when all of them may be opened.
wxString DatabaseFilesRefusal(const wxString& dbPath);

// Opens path for reading without waiting on it (O_NONBLOCK, taken off once the descriptor is
// known to be a regular file). -1 when it cannot be opened or is no regular file, with *why
// the reason in Russian (the system's words for an open that failed) and errno set (EINVAL for
// no regular file). Without followLinks a symbolic link is refused.
int OpenRegularFileForReading(const wxString& path, wxString* why = nullptr,
                              bool followLinks = true);

// The file open as fd is the one at path now (nobody replaced it meanwhile; a link at path is
// not it).
bool SameFileAt(int fd, const wxString& path);
