// SQLite connections on files a user can put in a folder: opened so that nothing the file holds
// (its schema, views, triggers, CHECK constraints) can reach into the program, and the guard
// under which the read-out replays another program's schema.
#pragma once

#include <string>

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

// The authorizer of the replay of another program's schema and the copy of its rows: allows
// creating tables, indexes, views and triggers in main, reading, writing main (as CREATE and a
// row copy do), the virtual table modules and functions an ordinary schema uses; denies
// everything else (ATTACH, DETACH, PRAGMA, temporary objects, other functions). The first
// thing denied is kept.
struct SchemaCarryGuard {
    std::string denied;  // empty while nothing was denied
};
int SchemaCarryAuthorizer(void* guard, int action, const char* a, const char* b, const char* db,
                          const char* inner);
