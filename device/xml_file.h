// Saving an XML document as a whole file: UTF-8, indented by 2, written through a temporary
// file beside the target, so a failed save leaves the old file as it was.
#pragma once

#include <wx/string.h>

class wxXmlDocument;

// Sets the document's file encoding to UTF-8 and saves it over `path`; false (with the reason
// in *error) when serialising or any file step failed.
bool SaveXmlDocument(wxXmlDocument& doc, const wxString& path, wxString* error = nullptr);
