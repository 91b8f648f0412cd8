// Numbers as users type them, one table for every number field: texts × field kinds, each with
// the number the field takes or its refusal; and the drive of a real field by that table (the
// text stays as typed, the field shows at once whether it is wrong, the commit takes the number
// or refuses). Header only.
#pragma once

#include <gtest/gtest.h>
#include <wx/textentry.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "device/ui/number_entry.h"
#include "support/test_support.h"

namespace qeltest {

// The kinds of the table: whole unsigned (32 bits), whole signed (32 bits), one decimal
// (-100 to 100), two decimals (0 to 650), and both 64-bit whole kinds.
enum TypedKind { kUnsigned32, kSigned32, kOneDecimal, kTwoDecimals, kSigned64, kUnsigned64 };
constexpr int kTypedKinds = 6;

inline NumberRule TypedKindRule(int kind) {
    switch (kind) {
        case kUnsigned32:
            return WholeNumberRuleOf<uint32_t>();
        case kSigned32:
            return WholeNumberRuleOf<int32_t>();
        case kOneDecimal:
            return RealNumberRule(1, -100, 100);
        case kTwoDecimals:
            return RealNumberRule(2, 0, 650);
        case kSigned64:
            return WholeNumberRuleOf<int64_t>();
        default:
            return WholeNumberRuleOf<uint64_t>();
    }
}

struct TypedText {
    const char* text;
    // What each kind takes, by TypedKind; nullopt: refused.
    std::optional<double> taken[kTypedKinds];
};

constexpr std::nullopt_t no = std::nullopt;

inline const TypedText kTypedTexts[] = {
    {"2.5", {no, no, 2.5, 2.5, no, no}},
    {"2,5", {no, no, 2.5, 2.5, no, no}},
    {"-2,5", {no, no, -2.5, no, no, no}},
    {"17", {17, 17, 17, 17, 17, 17}},
    {"1,234.5", {no, no, no, no, no, no}},
    {"2,5,1", {no, no, no, no, no, no}},
    {"abc", {no, no, no, no, no, no}},
    {"2a5", {no, no, no, no, no, no}},
    {"", {no, no, no, no, no, no}},
    {"-", {no, no, no, no, no, no}},
    {"1e3", {no, no, no, no, no, no}},
    {"nan", {no, no, no, no, no, no}},
    {"inf", {no, no, no, no, no, no}},
    {"0x10", {no, no, no, no, no, no}},
    {"+5", {no, no, no, no, no, no}},
    {"2 5", {no, no, no, no, no, no}},
    {" 2,5 ", {no, no, 2.5, 2.5, no, no}},
    {" 12 ", {12, 12, 12, 12, 12, 12}},
    {"12 ", {12, 12, 12, 12, 12, 12}},
    {"1234567890123456789012345", {no, no, no, no, no, no}},
    {"2,50", {no, no, 2.5, 2.5, no, no}},
    {"2,55", {no, no, no, 2.55, no, no}},
    {",5", {no, no, 0.5, 0.5, no, no}},
    {"-0", {no, 0, 0, no, 0, no}},
    {"100,1", {no, no, no, 100.1, no, no}},
    {"650,01", {no, no, no, no, no, no}},
    {"-100", {no, -100, -100, no, -100, no}},
    {"4294967295", {4294967295.0, no, no, no, 4294967295.0, 4294967295.0}},
    {"4294967296", {no, no, no, no, 4294967296.0, 4294967296.0}},
    {"-2147483648", {no, -2147483648.0, no, no, -2147483648.0, no}},
    {"-2147483649", {no, no, no, no, -2147483649.0, no}},
    {"9223372036854775807", {no, no, no, no, 9223372036854775807.0, 9223372036854775807.0}},
    {"9223372036854775808", {no, no, no, no, no, 9223372036854775808.0}},
    {"-9223372036854775808", {no, no, no, no, -9223372036854775808.0, no}},
    {"-9223372036854775809", {no, no, no, no, no, no}},
    {"18446744073709551615", {no, no, no, no, no, 18446744073709551615.0}},
    {"18446744073709551616", {no, no, no, no, no, no}},
};

// One number field of a dialog, as the table drives it.
struct NumberField {
    std::string name;
    NumberRule rule;                    // what the field takes
    std::function<wxWindow*()> window;  // clicked into before typing
    std::function<wxString()> text;     // what the field shows
    std::function<void()> clear;
    std::function<std::optional<double>()> read;  // the value the commit takes, or its refusal
    std::function<bool()> marked;                 // the field shows that its text is wrong
};

// A GTK spin button is an entry: the toolkit's text-entry code puts text into it the way a
// middle-click or a drop does, with no key event.
class SpinEntry : public wxTextEntry {
  public:
    explicit SpinEntry(wxWindow* spin) : m_spin(spin) {}

  private:
    GtkEditable* GetEditable() const override {
        return reinterpret_cast<GtkEditable*>(m_spin->GetHandle());
    }
    GtkEntry* GetEntry() const override { return reinterpret_cast<GtkEntry*>(m_spin->GetHandle()); }
    wxWindow* GetEditableWindow() override { return m_spin; }

    wxWindow* m_spin;
};

// Puts text in place of a spin control's text without a key.
inline void PutIntoSpin(wxWindow* spin, const wxString& text) {
    SpinEntry entry(spin);
    entry.SelectAll();
    entry.WriteText(text);
}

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

// Presses and releases the button b as a hand does: the press takes the focus, and the toolkit
// idles before the release.
inline void PressLikeAHand(wxWindow* b) {
    wxUIActionSimulator sim;
    sim.MouseMove(b->ClientToScreen(wxPoint(b->GetClientSize().x / 2, b->GetClientSize().y / 2)));
    PumpFor(std::chrono::milliseconds(30));
    sim.MouseDown();
    PumpUntil([&] { return wxWindow::FindFocus() == b; });
    PumpFor(std::chrono::milliseconds(50));
    sim.MouseUp();
}

// The texts a person types (no blanks at the ends, which the keys would not keep apart).
inline bool TypableText(const char* text) {
    const size_t n = std::strlen(text);
    return n > 0 && text[0] != ' ' && text[n - 1] != ' ' && std::strchr(text, '+') == nullptr;
}

// Types each texts of the table with real keys: the field shows the keys as typed, marks the
// text at once when the rule refuses it, and its commit takes the helper's number or refuses.
inline void TypeNumberTable(const NumberField& f) {
    for (const TypedText& c : kTypedTexts) {
        if (!TypableText(c.text)) continue;
        SCOPED_TRACE(f.name + " <- \"" + c.text + "\"");
        f.clear();
        ASSERT_TRUE(ClickInto(f.window()));
        f.clear();
        wxUIActionSimulator().Text(c.text);
        const wxString typed = wxString::FromUTF8(c.text);
        EXPECT_TRUE(PumpUntil([&] { return f.text() == typed; }, std::chrono::seconds(3)))
            << "the field shows \"" << f.text().utf8_string() << "\"";
        TypedNumber n;
        const bool takes = ReadTypedNumber(typed, f.rule, &n);
        if (f.marked) {
            EXPECT_EQ(f.marked(), !takes);
        }
        const std::optional<double> v = f.read();
        EXPECT_EQ(v.has_value(), takes) << f.text().utf8_string();
        if (takes && v) {
            EXPECT_NEAR(*v, n.value, 1e-9 * std::max(1.0, std::fabs(n.value)));
        }
    }
}

// Addresses as users type them into an address field with real keys: what the field then
// shows and takes (a blank never stands for a digit, a key the picture refuses is dropped), or
// nullptr when the text is refused at commit.
struct TypedAddress {
    const char* keys;
    const char* taken;
};

inline const TypedAddress kTypedAddresses[] = {
    {" 255.255.0.0", "255.255.0.0"},
    {"255.255.0.0 ", "255.255.0.0"},
    {"255 .255.0.0", "255.255.0.0"},
    {"127.0.0.256", "127.0.0.25"},
    {"10.0.0.2 ", "10.0.0.2"},
    {"1.2.3", nullptr},
    {"", nullptr},
};

}  // namespace qeltest
