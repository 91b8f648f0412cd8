// The defensive opening of SQLite connections and the guard of a schema replay (plain SQLite, no
// wx: the viewer compiles this file in).
#include "device/defensive_db.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstring>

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

namespace {

bool IsMain(const char* db) { return db && std::strcmp(db, "main") == 0; }

// True when name is one of the words of list (a text of names between spaces), in any case.
bool Listed(const char* name, const char* list) {
    if (!name || !*name || std::strchr(name, ' ')) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = strcasestr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}

// What CHECK constraints, defaults, indexes, views and triggers of ordinary schemas call: the
// core, date, JSON, math, aggregate and window functions, and those of the full-text modules.
const char kFunctions[] =
    "abs char coalesce glob hex ifnull iif instr length like likelihood likely lower ltrim max "
    "min nullif printf format quote random randomblob replace round rtrim sign soundex substr "
    "substring trim typeof unicode unlikely upper zeroblob changes last_insert_rowid "
    "total_changes sqlite_version date time datetime julianday unixepoch strftime avg count "
    "group_concat string_agg sum total row_number rank dense_rank percent_rank cume_dist ntile "
    "lag lead first_value last_value nth_value json json_array json_array_length json_extract "
    "json_insert json_object json_patch json_quote json_remove json_replace json_set json_type "
    "json_valid json_group_array json_group_object -> ->> acos acosh asin asinh atan atan2 atanh "
    "ceil ceiling cos cosh degrees exp floor ln log log10 log2 mod pi pow power radians sin sinh "
    "sqrt tan tanh trunc match snippet offsets matchinfo optimize highlight bm25";

const char kModules[] = "fts3 fts4 fts5 fts5vocab rtree rtree_i32";

}  // namespace

int SchemaCarryAuthorizer(void* guard, int action, const char* a, const char* b, const char* db,
                          const char*) {
    bool allowed = false;
    switch (action) {
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_INSERT:
        case SQLITE_DELETE:
        case SQLITE_UPDATE:   // of sqlite_master, as a CREATE writes it
        case SQLITE_REINDEX:  // a new index filled from its table's rows
            allowed = IsMain(db);
            break;
        case SQLITE_CREATE_VTABLE:
            allowed = IsMain(db) && Listed(b, kModules);
            break;
        case SQLITE_READ:
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            allowed = true;
            break;
        case SQLITE_FUNCTION:
            allowed = Listed(b, kFunctions);
            break;
        case SQLITE_PRAGMA:
            // The full-text modules read these while they make their tables.
            allowed =
                a && !b && (strcasecmp(a, "page_size") == 0 || strcasecmp(a, "data_version") == 0);
            break;
        default:
            break;
    }
    if (allowed) return SQLITE_OK;
    auto* g = static_cast<SchemaCarryGuard*>(guard);
    if (g && g->denied.empty()) {
        g->denied = "action " + std::to_string(action);
        for (const char* part : {a, b})
            if (part) g->denied += std::string(" ") + part;
    }
    return SQLITE_DENY;
}
