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

// A valid file of the reader (`payload`, small) padded by a trailing comment to one byte over
// the size limit: a reader that bypassed the guard would load it.
inline std::string OversizeXml(const std::string& root, const std::string& payload) {
    if (payload.empty()) return OversizeXml(root);
    const std::string head = payload + "<!--";
    const std::string tail = "-->\n";
    return head + std::string(kMaxXmlFileBytes + 1 - head.size() - tail.size(), 'x') + tail;
}

// Each with its name, for a table of cases. With a payload, the oversize file is that payload
// padded (above), so that the reader's refusal of it shows the guard at work.
inline std::vector<std::pair<const char*, std::string>> HostileXmlFiles(
    const std::string& root, const std::string& payload = std::string()) {
    return {{"deep", DeepXml(root)},
            {"attributes", AttributeXml(root)},
            {"oversize", OversizeXml(root, payload)}};
}

}  // namespace qeltest
