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

// wxSQLite3Database::Open then MakeDefensive; throws wxSQLite3Exception as Open does.
void OpenDefensive(wxSQLite3Database& db, const wxString& path, int flags);

// The system's errno behind the connection's last failure: the one its file recorded at the
// failing call (later calls do not overwrite it), else the library's; 0 for a closed one.
int LastSystemError(wxSQLite3Database& db);
