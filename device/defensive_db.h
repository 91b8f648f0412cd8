// SQLite connections on files a user can put in a folder: opened so that nothing the file holds
// (its schema, views, triggers, CHECK constraints) can reach into the program.
#pragma once

struct sqlite3;
class wxSQLite3Database;
class wxString;

// Turns off what a file's SQL must never reach: the two-argument fts3_tokenizer(), extension
// loading, functions with side effects in the schema (trusted_schema off), and writes that
// would damage the file itself (defensive mode). SQLITE_OK or the first failure's code.
int MakeDefensive(sqlite3* db);

// sqlite3_open_v2 then MakeDefensive; on a failure *db is closed and null.
int OpenDefensive(const char* utf8Path, int flags, sqlite3** db);

// wxSQLite3Database::Open then MakeDefensive; throws wxSQLite3Exception as Open does. The
// system's refusals of SQLite's calls on its files (opens, removals, syncs, writes, locks) are
// kept for LastSystemError from here on.
void OpenDefensive(wxSQLite3Database& db, const wxString& path, int flags);

// The system's errno behind the connection's last failure: ENOSPC for a full disk (which SQLite
// reports without it), the one of this thread's last failed call on the connection's database
// or one of its journals in the failing statement, taken at the call (for a file that did not
// open, the first refusal, not that of SQLite's read-only retry); for a write refused on a file
// that opened read-only, the refusal of its open for writing; else the library's, where SQLite
// takes one (an I/O error, a file that does not open); else 0. Asked before the thread runs
// another statement. For a connection that is not open, the refusal behind this thread's last
// OpenDefensive whose open failed (0 when none did).
int LastSystemError(wxSQLite3Database& db);
