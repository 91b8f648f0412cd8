// Hostile XML files for the readers: a root element named as the reader expects, made
// unreadable by nesting, by attributes or by sheer size, each the way it was found.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device/xml_file.h"

namespace qeltest {

// 400 000 nested elements (2.8 MB): the toolkit's node free overflowed the stack.
inline std::string DeepXml(const std::string& root) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">";
    s.reserve(3000000);
    for (int i = 0; i < 400000; ++i) s += "<a>";
    for (int i = 0; i < 400000; ++i) s += "</a>";
    return s + "</" + root + ">\n";
}

// 300 000 attributes on one element (3.5 MB): the toolkit took minutes to load it.
inline std::string AttributeXml(const std::string& root) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n  <Defs";
    s.reserve(4000000);
    for (int i = 0; i < 300000; ++i) s += " a" + std::to_string(i) + "=\"\"";
    return s + "/>\n</" + root + ">\n";
}

// One byte over the size limit, all of it a comment: well-formed and flat.
inline std::string OversizeXml(const std::string& root) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + "><!--";
    const std::string tail = "--></" + root + ">\n";
    return head + std::string(kMaxXmlFileBytes + 1 - head.size() - tail.size(), 'x') + tail;
}

// Each with its name, for a table of cases.
inline std::vector<std::pair<const char*, std::string>> HostileXmlFiles(const std::string& root) {
    return {{"deep", DeepXml(root)},
            {"attributes", AttributeXml(root)},
            {"oversize", OversizeXml(root)}};
}

}  // namespace qeltest
