// The database error text every box and result shows, and the rollback and close after an
// error, for every job over wxSQLite3.
#pragma once

#include <wx/string.h>

class wxSQLite3Database;
class wxSQLite3Exception;

// The low 8 bits of the code, ":", the message.
wxString DbErrorText(int code, const wxString& message);
wxString DbErrorText(const wxSQLite3Exception& e);

// After an error: rolls back an open transaction and closes the database when it is open. A
// further error of either is dropped: the first one is the one to tell.
void RollbackAndClose(wxSQLite3Database& db);
