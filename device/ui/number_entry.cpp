// The rule of typed numbers, its words, and the look of a field that holds a wrong text.
#include "device/ui/number_entry.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>
#include <string>

#include <wx/textctrl.h>
#include <wx/window.h>

#include "device/point_numbers.h"

namespace {

// Only the ASCII digits count, so ReadTypedNumber can get a digit's value by subtracting '0'.
bool IsDigit(wxUniChar c) { return c >= '0' && c <= '9'; }
bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A bound as the words show it: the desktop's separator, no trailing zeros.
wxString BoundText(double v) {
    // No more than the 15 significant digits a double holds, at most 6 places.
    int whole = 1;
    // Counts the digits before the point, up to 15. For 123456789012.5 that is 12, which leaves
    // min(6, 3) = 3 places.
    for (double a = std::fabs(v); a >= 10 && whole < 15; a /= 10) ++whole;
    wxString s = wxString::FromUTF8(PointPrintf("%.*f", std::min(6, 15 - whole), v));
    while (s.EndsWith(wxS("0"))) s.RemoveLast();
    // For 12.0 the text has shrunk from "12.000000" to "12." by now, and the bare point has to go
    // as well.
    if (s.EndsWith(wxS("."))) s.RemoveLast();
    // A tiny negative bound such as -0.0000001 rounds to zero but keeps its sign in the printed
    // text.
    if (s == wxS("-0")) s = wxS("0");
    s.Replace(wxS("."), DesktopDecimalSeparator());
    return s;
}

// The magnitude's digits, with the sign when negative.
wxString WholeText(bool negative, std::uint64_t magnitude) {
    const wxString digits = wxString::Format(wxS("%llu"), (unsigned long long)magnitude);
    return negative && magnitude != 0 ? wxS("-") + digits : digits;
}

// Bounds this large are the type's own: the words leave them out.
bool Bounded(double v) { return std::fabs(v) < 1e15; }

wxString PlacesText(int n) {
    // The Russian noun is singular after 1, 21 or 31, but not after 11: "1 знака", "11 знаков",
    // "21 знака", "2 знаков".
    const int last = n % 10, lastTwo = n % 100;
    const wchar_t* word = (last == 1 && lastTwo != 11) ? L"знака" : L"знаков";
    return wxString::Format(wxS("не больше %d %s после запятой"), n, word);
}

// The digits of a number from its first to its last that is not zero.
int SignificantDigits(const std::string& number) {
    // Sign and point are dropped first, so only the digits matter: "0.0120" becomes "00120" and
    // counts 2, "1200" also 2, "100.5" counts 4. A number of zeros alone counts 0.
    std::string d;
    for (char c : number)
        if (c >= '0' && c <= '9') d += c;
    const size_t first = d.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return int(d.find_last_not_of('0') - first + 1);
}

// The colour is also the state: MarkNumberField recognises a marked field by this very background.
const wxColour& ErrorColour() {
    static const wxColour colour(255, 190, 190);
    return colour;
}

}  // namespace

wxString DesktopDecimalSeparator() {
    // The C library's locale follows the desktop's (UseDesktopLocale), as the toolkit's own
    // number fields do.
    const char* point = std::localeconv()->decimal_point;
    // The bytes are in the C locale's own encoding, hence wxConvLibc. A missing or empty separator
    // falls back to a point.
    const wxString sep = point ? wxString(point, wxConvLibc) : wxString();
    return sep.empty() ? wxString(wxS(".")) : sep;
}

// The integer limits are kept beside the doubles because a double cannot hold every integer above
// 2^53. A signed lower and an unsigned upper limit together cover both 64-bit types.
NumberRule WholeNumberRule(std::int64_t min, std::uint64_t max) {
    NumberRule r;
    r.whole = true;
    r.decimals = 0;
    r.wholeMin = min;
    r.wholeMax = max;
    r.min = double(min);
    r.max = double(max);
    return r;
}

// A negative upper limit does not fit the unsigned wholeMax and goes into wholeMaxBelowZero. The
// range -10 to -5 gets wholeMax 0 and wholeMaxBelowZero -5, and ReadTypedNumber then refuses zero
// and anything above it.
NumberRule WholeNumberRange(std::int64_t min, std::int64_t max) {
    if (max >= 0) return WholeNumberRule(min, std::uint64_t(max));
    NumberRule r = WholeNumberRule(min, 0);
    r.wholeMaxBelowZero = max;
    r.max = double(max);
    return r;
}

NumberRule RealNumberRule(int decimals, double min, double max) {
    NumberRule r;
    r.whole = false;
    r.decimals = decimals < 0 ? 0 : decimals;
    r.min = min;
    r.max = max;
    return r;
}

// The largest number whose whole part and places together take 15 digits. For 2 decimals it is
// 10^13 - 0.01 = 9999999999999.99.
double ExactRealLimit(int decimals) {
    const int places = std::clamp(decimals, 0, 15);
    return std::pow(10.0, 15 - places) - std::pow(10.0, -places);
}

// Scans once from left to right and collects the number twice: as an integer magnitude for whole
// rules and as a text with a plain point for real ones. On refusal out is left untouched, and it
// may be null when only the verdict matters.
bool ReadTypedNumber(const wxString& text, const NumberRule& rule, TypedNumber* out) {
    size_t b = 0, e = text.length();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    TypedNumber n;
    if (b == e) {
        if (!rule.emptyIsZero) return false;
        if (out) *out = n;
        return true;
    }
    size_t i = b;
    if (text[i] == '-') {
        if (!rule.TakesNegatives()) return false;
        n.negative = true;
        ++i;
    }
    std::string point = n.negative ? "-" : "";
    bool digits = false, overflow = false;
    for (; i < e && IsDigit(text[i]); ++i) {
        const unsigned d = unsigned(text[i].GetValue() - '0');
        digits = true;
        point += char('0' + d);
        // The test comes before the multiplication, as unsigned arithmetic would wrap silently.
        // With the magnitude at 1844674407370955161 a next digit 5 still fits and 6 does not. An
        // overflow refuses whole numbers only; real ones are converted from the text.
        if (n.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            overflow = true;
        else
            n.magnitude = n.magnitude * 10 + d;
    }
    // Point and comma are both accepted whatever the desktop uses, and both go into the text as a
    // point.
    if (i < e && (text[i] == '.' || text[i] == ',')) {
        if (rule.whole) return false;
        ++i;
        point += '.';
        int places = 0, kept = 0;
        for (; i < e && IsDigit(text[i]); ++i) {
            digits = true;
            ++places;
            // Trailing zeros do not count against the limit: with one decimal allowed "1.500"
            // passes, while "1.05" is refused.
            if (text[i] != '0') kept = places;
            point += char(text[i].GetValue());
        }
        if (kept > rule.decimals) return false;
    }
    // Refuses leftovers such as a second separator or a letter, and texts without a digit such as
    // "-" or ".". Both "5." and ".5" pass.
    if (i != e || !digits) return false;
    if (rule.whole) {
        if (overflow) return false;
        if (n.negative) {
            // "-0" becomes a plain zero and goes on to the checks below. The limits are compared
            // as magnitude - 1 against -(limit + 1), since negating the smallest 64-bit value
            // would overflow. With a minimum of -128, typing -128 compares 127 with 127 and
            // passes; -129 gives 128 and is refused.
            if (n.magnitude == 0) {
                n.negative = false;
            } else if (rule.wholeMin >= 0 ||
                       n.magnitude - 1 > std::uint64_t(-(rule.wholeMin + 1))) {
                return false;
            } else if (rule.wholeMaxBelowZero < 0 &&
                       n.magnitude - 1 < std::uint64_t(-(rule.wholeMaxBelowZero + 1))) {
                return false;
            }
        }
        // A separate test rather than an else, because a typed "-0" has just lost its sign above.
        if (!n.negative) {
            if (rule.wholeMaxBelowZero < 0) return false;
            if (rule.wholeMin > 0 && n.magnitude < std::uint64_t(rule.wholeMin)) return false;
            if (n.magnitude > rule.wholeMax) return false;
        }
        n.value = n.negative ? -double(n.magnitude) : double(n.magnitude);
    } else {
        if (rule.significant > 0 && SignificantDigits(point) > rule.significant) return false;
        n.value = PointStrtod(point.c_str());
        if (!std::isfinite(n.value) || n.value < rule.min || n.value > rule.max) return false;
    }
    if (out) *out = n;
    return true;
}

wxString NumberRuleText(const NumberRule& rule) {
    if (rule.whole) {
        const TypedNumber min = TypedNumberOf(rule.wholeMin);
        const wxString max = rule.wholeMaxBelowZero < 0
                                 ? wxString::Format(wxS("%lld"), (long long)rule.wholeMaxBelowZero)
                                 : WholeText(false, rule.wholeMax);
        return wxS("целое число от ") + WholeText(min.negative, min.magnitude) + wxS(" до ") + max;
    }
    wxString s = wxS("число");
    // A range is named only when both ends are meaningful. A rule from 0 to 100 with 2 decimals
    // reads "число от 0 до 100, не больше 2 знаков после запятой".
    if (Bounded(rule.min) && Bounded(rule.max))
        s += wxS(" от ") + BoundText(rule.min) + wxS(" до ") + BoundText(rule.max);
    else if (!rule.TakesNegatives())
        s += wxS(" не меньше ") + BoundText(rule.min);
    if (rule.decimals > 0)
        s += wxS(", ") + PlacesText(rule.decimals);
    else
        s += wxS(" без дробной части");
    if (rule.significant > 0)
        s += wxString::Format(wxS(", не больше %d значащих цифр"), rule.significant);
    return s;
}

wxString NumberRefusalText(const wxString& field, const wxString& text, const NumberRule& rule) {
    return wxString::Format(wxS("%s: \"%s\" — нужно %s"), field, text, NumberRuleText(rule));
}

wxString FormatTypedNumber(double value, const NumberRule& rule) {
    if (rule.whole) {
        // Beyond the 64-bit range the nearest end; no conversion overflows.
        const double v = std::round(value);
        if (std::isnan(v)) return wxS("0");
        // As a double this constant is 2^64, one more than the type holds, so a value that reaches
        // the cast below is certain to fit.
        if (v >= 18446744073709551615.0)
            return WholeText(false, std::numeric_limits<std::uint64_t>::max());
        if (v >= 0) return WholeText(false, std::uint64_t(v));
        if (v <= -9223372036854775808.0) return WholeText(true, std::uint64_t(1) << 63);
        return WholeText(true, std::uint64_t(-v));
    }
    std::string point = PointFixed(value, rule.decimals);
    // A value that rounds to zero shows no sign: a field without negatives takes it back.
    if (point[0] == '-' && point.find_first_not_of("0.", 1) == std::string::npos) point.erase(0, 1);
    wxString s = wxString::FromUTF8(point);
    s.Replace(wxS("."), DesktopDecimalSeparator());
    return s;
}

// A whole number is written from its magnitude, not from its double, so that digits beyond 2^53
// survive.
wxString FormatTypedNumber(const TypedNumber& n, const NumberRule& rule) {
    if (rule.whole) return WholeText(n.negative, n.magnitude);
    return FormatTypedNumber(n.value, rule);
}

void MarkNumberField(wxWindow* field, bool wrong, const NumberRule& rule) {
    if (!field) return;
    const wxString tip = wxS("Нужно ") + NumberRuleText(rule);
    const bool marked = field->GetBackgroundColour() == ErrorColour();
    if (wrong) {
        if (!marked) field->SetBackgroundColour(ErrorColour());
        // Compared on every call, since the rule, and with it the text, may change while the field
        // stays marked.
        if (field->GetToolTipText() != tip) field->SetToolTip(tip);
    } else if (marked) {
        // The null colour gives the field its default background back. The tooltip is removed only
        // if it is the one set here.
        field->SetBackgroundColour(wxNullColour);
        if (field->GetToolTipText() == tip) field->UnsetToolTip();
    }
    if (wrong != marked) field->Refresh();
}

void WatchNumberField(wxTextCtrl* field, std::function<NumberRule()> rule) {
    // A field's own tooltip comes back when its text is right again.
    auto own = std::make_shared<wxString>(field->GetToolTipText());
    // The field is first checked at its next text event, not when it is bound. The rule is asked
    // for anew each time, so it may depend on other settings. Skip lets further handlers see the
    // event.
    field->Bind(wxEVT_TEXT, [field, rule, own](wxCommandEvent& e) {
        e.Skip();
        const NumberRule r = rule();
        const bool wrong = !ReadTypedNumber(field->GetValue(), r);
        MarkNumberField(field, wrong, r);
        if (!wrong && !own->empty() && field->GetToolTipText().empty()) field->SetToolTip(*own);
    });
}
