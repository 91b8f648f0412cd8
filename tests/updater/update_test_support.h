// Helpers of the update tests: a sink that records the sequence's lines and boxes, and the
// file of a firmware folder.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

#include "updater/update_sequence.h"

namespace qeltest {

class RecordingSink : public UpdateSink {
  public:
    void Log(const wxString& line) override { lines.push_back(line.utf8_string()); }
    void Error(const wxString& text, const wxString& caption) override {
        errors.push_back(text.utf8_string() + " | " + caption.utf8_string());
    }
    std::vector<std::string> lines;
    std::vector<std::string> errors;
};

// Bytes that differ from block to block, so a shifted or repeated block shows.
inline std::string FirmwareBytes(size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace qeltest
