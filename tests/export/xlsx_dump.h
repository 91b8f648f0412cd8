// Workbooks read back through openpyxl (xlsx_dump.py), and the expected sheet lines built
// in the same form, so a test compares whole sheets as text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qeltest {

// One line per sheet, in order (the system python, where python3-openpyxl lives); empty when the
// script failed (the reason is on stderr).
inline std::vector<std::string> DumpWorkbook(const std::string& path) {
    const std::string cmd = std::string("/usr/bin/python3 '") + QEL_SOURCE_DIR +
                            "/tests/export/xlsx_dump.py' '" + path + "'";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    std::string line;
    char buf[65536];
    while (std::fgets(buf, sizeof buf, p)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    if (pclose(p) != 0) lines.clear();
    return lines;
}

inline std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline std::string N(double v) {
    // Python prints a point whatever the test's locale; so must this.
    const qeltest::ScopedLocale point(LC_NUMERIC, "C");
    char b[40];
    std::snprintf(b, sizeof b, "n:%.17g", v);
    return b;
}
inline std::string D(const std::string& text) { return "d:" + text + "|yyyy.mm.dd hh:mm:ss"; }
inline std::string S(const std::string& text) { return "s:" + text; }

using Rows = std::vector<std::vector<std::string>>;

// The dump line of a sheet; dateWidth: column A is 20 wide.
inline std::string Sheet(const std::string& name, const Rows& rows, bool dateWidth = false) {
    std::string out = "{\"name\":" + JsonString(name) + ",\"rows\":[";
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? ",[" : "[";
        for (size_t c = 0; c < rows[r].size(); ++c) out += (c ? "," : "") + JsonString(rows[r][c]);
        out += "]";
    }
    out += std::string("],\"widths\":") + (dateWidth ? "{\"A\":20}" : "{}") + "}";
    return out;
}

}  // namespace qeltest
