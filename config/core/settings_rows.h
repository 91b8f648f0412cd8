// The settings editor's rows as plain conversions: each row's settings words to and from the
// value its grid row shows. No controls.
#pragma once

#include <cstddef>

#include <wx/variant.h>

#include "device/settings_block.h"

// One grid row's conversion between its settings words and the value the grid shows: a long
// (choice position or integer), a double or a string.
struct SettingsRowConv {
    const char* key;
    const wchar_t* name;  // the row's lookup name
    // false when the words have no form the row can show (the row then keeps its value)
    bool (*toGrid)(const SettingsBlock& s, wxVariant* value);
    void (*fromGrid)(const wxVariant& value, SettingsBlock* s);
};

// Every bound row, in transfer order.
const SettingsRowConv* SettingsRows(size_t* count);
