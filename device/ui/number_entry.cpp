// The rule of typed numbers, its words, and the look of a field that holds a wrong text.
#include "device/ui/number_entry.h"

#include <cmath>
#include <memory>
#include <string>

#include <wx/numformatter.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "device/point_numbers.h"

namespace {

bool IsDigit(wxUniChar c) { return c >= '0' && c <= '9'; }
bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A bound as the words show it: the desktop's separator, no trailing zeros.
wxString BoundText(double v) {
    wxString s = wxString::FromUTF8(PointPrintf("%.6f", v));
    while (s.EndsWith(wxS("0"))) s.RemoveLast();
    if (s.EndsWith(wxS("."))) s.RemoveLast();
    if (s == wxS("-0")) s = wxS("0");
    // The separator the fields show their numbers with.
    const wxString half = wxNumberFormatter::ToString(0.5, 1, wxNumberFormatter::Style_None);
    s.Replace(wxS("."), half.Mid(1, 1));
    return s;
}

// Bounds this large are the type's own: the words leave them out.
bool Bounded(double v) { return std::fabs(v) < 1e15; }

wxString PlacesText(int n) {
    const int last = n % 10, lastTwo = n % 100;
    const wchar_t* word = (last == 1 && lastTwo != 11) ? L"знака" : L"знаков";
    return wxString::Format(wxS("не больше %d %s после запятой"), n, word);
}

const wxColour& ErrorColour() {
    static const wxColour colour(255, 190, 190);
    return colour;
}

}  // namespace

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

NumberRule RealNumberRule(int decimals, double min, double max) {
    NumberRule r;
    r.whole = false;
    r.decimals = decimals < 0 ? 0 : decimals;
    r.min = min;
    r.max = max;
    return r;
}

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
        if (n.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            overflow = true;
        else
            n.magnitude = n.magnitude * 10 + d;
    }
    if (i < e && (text[i] == '.' || text[i] == ',')) {
        if (rule.whole) return false;
        ++i;
        point += '.';
        int places = 0, kept = 0;
        for (; i < e && IsDigit(text[i]); ++i) {
            digits = true;
            ++places;
            if (text[i] != '0') kept = places;
            point += char(text[i].GetValue());
        }
        if (kept > rule.decimals) return false;
    }
    if (i != e || !digits) return false;
    if (rule.whole) {
        if (overflow) return false;
        if (n.negative) {
            if (n.magnitude == 0) {
                n.negative = false;
            } else if (rule.wholeMin >= 0 ||
                       n.magnitude - 1 > std::uint64_t(-(rule.wholeMin + 1))) {
                return false;
            }
        }
        if (!n.negative) {
            if (rule.wholeMin > 0 && n.magnitude < std::uint64_t(rule.wholeMin)) return false;
            if (n.magnitude > rule.wholeMax) return false;
        }
        n.value = n.negative ? -double(n.magnitude) : double(n.magnitude);
    } else {
        n.value = PointStrtod(point.c_str());
        if (!std::isfinite(n.value) || n.value < rule.min || n.value > rule.max) return false;
    }
    if (out) *out = n;
    return true;
}

wxString NumberRuleText(const NumberRule& rule) {
    if (rule.whole) {
        wxString s = wxS("целое число");
        if (rule.wholeMin >= 0)
            s += wxString::Format(wxS(" от %llu"), (unsigned long long)rule.wholeMin);
        else
            s += wxString::Format(wxS(" от %lld"), (long long)rule.wholeMin);
        return s + wxString::Format(wxS(" до %llu"), (unsigned long long)rule.wholeMax);
    }
    wxString s = wxS("число");
    if (Bounded(rule.min) && Bounded(rule.max))
        s += wxS(" от ") + BoundText(rule.min) + wxS(" до ") + BoundText(rule.max);
    else if (!rule.TakesNegatives())
        s += wxS(" не меньше ") + BoundText(rule.min);
    if (rule.decimals > 0)
        s += wxS(", ") + PlacesText(rule.decimals);
    else
        s += wxS(" без дробной части");
    return s;
}

wxString NumberRefusalText(const wxString& field, const wxString& text, const NumberRule& rule) {
    return wxString::Format(wxS("%s: \"%s\" — нужно %s"), field, text, NumberRuleText(rule));
}

wxString FormatTypedNumber(double value, const NumberRule& rule) {
    if (rule.whole)
        return wxString::Format(wxS("%lld"), static_cast<long long>(std::llround(value)));
    return wxNumberFormatter::ToString(value, rule.decimals, wxNumberFormatter::Style_None);
}

void MarkNumberField(wxWindow* field, bool wrong, const NumberRule& rule) {
    if (!field) return;
    const wxString tip = wxS("Нужно ") + NumberRuleText(rule);
    const bool marked = field->GetBackgroundColour() == ErrorColour();
    if (wrong) {
        if (!marked) field->SetBackgroundColour(ErrorColour());
        if (field->GetToolTipText() != tip) field->SetToolTip(tip);
    } else if (marked) {
        field->SetBackgroundColour(wxNullColour);
        if (field->GetToolTipText() == tip) field->UnsetToolTip();
    }
    if (wrong != marked) field->Refresh();
}

void WatchNumberField(wxTextCtrl* field, std::function<NumberRule()> rule) {
    // A field's own tooltip comes back when its text is right again.
    auto own = std::make_shared<wxString>(field->GetToolTipText());
    field->Bind(wxEVT_TEXT, [field, rule, own](wxCommandEvent& e) {
        e.Skip();
        const NumberRule r = rule();
        const bool wrong = !ReadTypedNumber(field->GetValue(), r);
        MarkNumberField(field, wrong, r);
        if (!wrong && !own->empty() && field->GetToolTipText().empty()) field->SetToolTip(*own);
    });
}
