// Escaping of text for XML, one table for every writer of the programs.
#include "device/xml_escape.h"

// Both escapers below ask this table about one character at a time and append either the returned
// literal, which has static storage and needs no freeing, or the character itself on nullptr.
// Flags matter only for quotes and breaks.
const char* XmlEntity(unsigned c, unsigned flags) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return flags & kXmlEscapeQuot ? "&quot;" : nullptr;
        case '\'':
            return flags & kXmlEscapeApos ? "&apos;" : nullptr;
        case '\t':
            return flags & kXmlEscapeBreaks ? "&#9;" : nullptr;
        case '\n':
            return flags & kXmlEscapeBreaks ? "&#10;" : nullptr;
        case '\r':
            return flags & kXmlEscapeBreaks ? "&#13;" : nullptr;
        default:
            return nullptr;
    }
}

// A single pass over the input: the ampersand of an appended entity is not looked at again, so a<b
// gives a&lt;b. Text that is already escaped gets escaped twice: &lt; becomes &amp;lt;.
std::string XmlEscapeUtf8(const std::string& utf8, unsigned flags) {
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        // Bytes of multi-byte sequences are 0x80 and above: never an entity.
        if (const char* e = XmlEntity(static_cast<unsigned char>(ch), flags))
            out += e;
        else
            out += ch;
    }
    return out;
}

wxString XmlEscape(const wxString& text, unsigned flags) {
    wxString out;
    // Eight spare characters leave room for a few entities before the string has to grow.
    out.reserve(text.length() + 8);
    for (wxUniChar c : text) {
        if (const char* e = XmlEntity(c.GetValue(), flags))
            out += e;
        else
            out += c;
    }
    return out;
}
