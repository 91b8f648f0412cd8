// Files that the XML loaders refuse although a user may well pick them: the hostile ones, a
// sound document behind a document type, the same document in UTF-16, and a file of no XML.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/strconv.h>
#include <wx/string.h>

#include "support/hostile_xml.h"

namespace qeltest {

// sound: a document the loader reads, in UTF-8 with an XML declaration; root: its root element.
inline std::vector<std::pair<const char*, std::string>> RefusedXmlFiles(const std::string& root,
                                                                        const std::string& sound) {
    std::vector<std::pair<const char*, std::string>> files = HostileXmlFiles(root, sound);
    const size_t body = sound.find("?>") == std::string::npos ? 0 : sound.find("?>") + 2;
    files.emplace_back("document type",
                       sound.substr(0, body) + "\n<!DOCTYPE " + root + ">" + sound.substr(body));
    std::string declared = sound;
    const size_t enc = declared.find("encoding=\"UTF-8\"");
    if (enc != std::string::npos) declared.replace(enc, 16, "encoding=\"UTF-16\"");
    // The converted buffer belongs to the string: the string must outlive it.
    const wxString text = wxString::FromUTF8(declared);
    const wxScopedCharBuffer utf16 = text.mb_str(wxMBConvUTF16LE());
    files.emplace_back("UTF-16", "\xFF\xFE" + std::string(utf16.data(), utf16.length()));
    files.emplace_back("no XML", "this is not a document\n");
    return files;
}

}  // namespace qeltest
