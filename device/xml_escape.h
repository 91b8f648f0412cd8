// Escaping of text for XML: character data and attribute values, of UTF-8 bytes or wxString.
// & < > are always escaped; the flags add the quotes and the line breaks where a writer needs them.
#pragma once

#include <string>

#include <wx/string.h>

enum XmlEscapeFlags : unsigned {
    kXmlEscapeQuot = 1,    // " as &quot;
    kXmlEscapeApos = 2,    // ' as &apos;
    kXmlEscapeBreaks = 4,  // tab, line feed, carriage return as &#9; &#10; &#13;
};

// Character data of a document part: all five entities.
constexpr unsigned kXmlEscapeDocx = kXmlEscapeQuot | kXmlEscapeApos;
// A double-quoted attribute value whose breaks must survive a parser's normalisation.
constexpr unsigned kXmlEscapeAttribute = kXmlEscapeQuot | kXmlEscapeBreaks;

// The reference that stands for c under flags, or nullptr where c stays as it is.
const char* XmlEntity(unsigned c, unsigned flags);

// UTF-8 text, byte by byte; everything other than the escaped ASCII passes through unchanged.
std::string XmlEscapeUtf8(const std::string& utf8, unsigned flags = 0);

// The same over a wxString's characters.
wxString XmlEscape(const wxString& text, unsigned flags = 0);
