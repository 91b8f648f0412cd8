// Small helpers shared by the files of the layer's operations (controls, tabs, graphs, tables).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include <wx/string.h>

#include "viewer/ui/panel_model.h"

inline std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// A text into a caller's buffer, cut to fit with its terminating zero.
inline int Copy(const std::string& s, char* buf, size_t size) {
    if (!buf || size == 0) return kUiBadValue;
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return kUiOk;
}

// The control when it is of that kind, else nullptr.
inline CtrlModel* Ctrl(int panel, int control, CtrlKind kind) {
    CtrlModel* c = FindCtrl(panel, control);
    return c && c->def->kind == kind ? c : nullptr;
}
