// The defensive opening of SQLite connections (plain SQLite, no wx: the viewer compiles this file
// in).
#include "device/defensive_db.h"

#include <sqlite3.h>

int MakeDefensive(sqlite3* db) {
    if (!db) return SQLITE_MISUSE;
    struct Option {
        int op, value;
    };
    static const Option kOptions[] = {
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
    };
    for (const Option& o : kOptions) {
        int now = -1;
        const int rc = sqlite3_db_config(db, o.op, o.value, &now);
        if (rc != SQLITE_OK) return rc;
        if (now != o.value) return SQLITE_ERROR;  // a library that ignores the option
    }
    // The SQL function too, which the option above leaves to this call.
    return sqlite3_enable_load_extension(db, 0);
}

int OpenDefensive(const char* utf8Path, int flags, sqlite3** db) {
    *db = nullptr;
    int rc = sqlite3_open_v2(utf8Path, db, flags, nullptr);
    if (rc == SQLITE_OK) rc = MakeDefensive(*db);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(*db);
        *db = nullptr;
    }
    return rc;
}
