// Numbers typed with real key presses into a number field, one table for every field: a point
// and a comma both are the decimal separator, and every typed key either shows in the field or
// was refused audibly, none is dropped without a sound. Header only (GUI tests).
#pragma once

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace qeltest {

struct TypedNumber {
    const char* keys;
    double value;  // what the field reads back when it takes the keys
    bool refused;  // a key that cannot be part of a number
};

inline const TypedNumber kTypedNumbers[] = {
    {"0.5", 0.5, false},     {"0,5", 0.5, false}, {"2.5", 2.5, false}, {"2,5", 2.5, false},
    {"230.5", 230.5, false}, {"1e3", 0, true},    {"5,5,5", 0, true},  {"abc", 0, true},
};

// One number field of a dialog, as the table drives it.
struct NumberField {
    std::string name;
    std::function<wxWindow*()> window;  // clicked into before typing
    std::function<wxString()> text;     // what the field shows
    std::function<void()> clear;
    std::function<std::optional<double>()> read;  // the value the dialog takes from the field
    std::function<unsigned long()> refusals;      // keys refused so far
    bool integer = false;
    double max = 1e300;
    bool desktopSeparator = true;  // shows the desktop's separator (the viewer keeps its point)
};

// Clicks into w (without a window manager a click gives it the keyboard); at: in w's client
// area, the middle by default.
inline bool ClickInto(wxWindow* w, wxPoint at = wxDefaultPosition) {
    if (!w) return false;
    if (at == wxDefaultPosition) at = wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(w->ClientToScreen(at));
    PumpFor(std::chrono::milliseconds(30));
    sim.MouseClick();
    return PumpUntil(
        [&] {
            const wxWindow* f = wxWindow::FindFocus();
            return f && (f == w || w->IsDescendant(const_cast<wxWindow*>(f)));
        },
        std::chrono::seconds(3));
}

inline void TypeNumberTable(const NumberField& f) {
    for (const TypedNumber& c : kTypedNumbers) {
        SCOPED_TRACE(f.name + " <- \"" + c.keys + "\"");
        f.clear();
        ASSERT_TRUE(ClickInto(f.window()));
        f.clear();
        const unsigned long before = f.refusals();
        const size_t typed = std::strlen(c.keys);
        wxUIActionSimulator().Text(c.keys);
        const bool settled =
            PumpUntil([&] { return f.text().length() + (f.refusals() - before) == typed; },
                      std::chrono::seconds(3));
        EXPECT_TRUE(settled) << "a key went without a sound: the field shows \""
                             << f.text().utf8_string() << "\", " << f.refusals() - before
                             << " refused";
        const unsigned long refused = f.refusals() - before;
        if (c.refused || f.integer || c.value > f.max) {
            EXPECT_GT(refused, 0u) << f.text().utf8_string();
            continue;
        }
        EXPECT_EQ(refused, 0u);
        std::string shown = c.keys;
        for (char& ch : shown)
            if (ch == ',') ch = '.';
        if (f.desktopSeparator) shown = LocaleNumber(shown);
        EXPECT_EQ(f.text().utf8_string(), shown);
        const std::optional<double> v = f.read();
        ASSERT_TRUE(v.has_value()) << f.text().utf8_string();
        EXPECT_NEAR(*v, c.value, 1e-6);
    }
}

}  // namespace qeltest
