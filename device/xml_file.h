// XML files as whole files: saving as UTF-8, indented by 2, through a temporary file beside
// the target, so a failed save leaves the old file as it was; loading behind a guard that
// refuses, before the toolkit parses, a file far bigger or deeper than the programs write.
#pragma once

#include <cstddef>

#include <wx/string.h>

class wxXmlDocument;

// Sets the document's file encoding to UTF-8 and saves it over `path`; false (with the reason
// in *error) when serialising or any file step failed.
[[nodiscard]] bool SaveXmlDocument(wxXmlDocument& doc, const wxString& path,
                                   wxString* error = nullptr);

// Limits of every XML file the programs read. Their own files are two levels deep, under a
// megabyte, hold no text and at most a few hundred attributes an element. The toolkit frees
// nodes recursively (a deep file overflows the stack) and grows an element's attribute list
// and a text node piece by piece in quadratic time, so the work of those two is bounded by a
// sum over elements of attributes squared and over texts of pieces times length.
constexpr size_t kMaxXmlFileBytes = 4 * 1024 * 1024;
constexpr int kMaxXmlDepth = 32;
constexpr size_t kMaxXmlAttributeWork = size_t(1) << 24;  // one element of 4096 attributes
constexpr size_t kMaxXmlTextWork = size_t(1) << 24;

// Whether the bytes stay within those limits. A NUL byte (a UTF-16 or binary file) and a
// document type declaration (whose entities could nest beyond what the bytes show) are
// refused too: no file of the programs holds one. Malformed text passes; the parser refuses it.
bool XmlWithinLimits(const char* data, size_t size);

// Loads `path` like wxXmlDocument::Load when it is a readable file within the limits; false
// otherwise, with the reason in *error. Nothing is written.
[[nodiscard]] bool LoadXmlDocument(wxXmlDocument& doc, const wxString& path,
                                   wxString* error = nullptr);
