// The database error text every box and result shows, and the rollback and close after an
// error, for every job over wxSQLite3.
#pragma once

#include <wx/string.h>

class wxSQLite3Database;
class wxSQLite3Exception;

// The low 8 bits of the code, ":", the message.
wxString DbErrorText(int code, const wxString& message);
wxString DbErrorText(const wxSQLite3Exception& e);

// SQLite's own text of the exception, without the wrapper's "name[code]: " before it.
wxString DbLibraryText(const wxSQLite3Exception& e);

// What a database error means to the user, in a few words ("файл не является базой данных");
// empty for a code that says nothing a user can act on. code as SQLite's (extended or not);
// -1 is the program's own refusal of another version.
wxString DbFailureCause(int code);

// After an error: rolls back an open transaction and closes the database when it is open. A
// further error of either is dropped: the first one is the one to tell.
void RollbackAndClose(wxSQLite3Database& db);
