// Numbers as users type them. A field keeps the text as typed; "." and "," both stand for the
// decimal separator. A text that is not one number of the field's kind within its range shows
// as wrong at once (the error look and a tooltip saying what the field takes) and is refused at
// commit with a message naming the field, the text and what it takes.
//
// The rule (ReadTypedNumber and the texts) needs no display; the field look needs wx's GUI but
// no prompt, so the viewer compiles this file in. The validator is qelcenter's
// (number_validator.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include <wx/string.h>
#include <wx/validate.h>

class wxWindow;
class wxTextCtrl;
class wxSpinCtrl;
class wxSpinCtrlDouble;

// The decimal separator of the desktop's locale: "," under ru_RU, "." in C. Every number a
// field shows is written with it.
wxString DesktopDecimalSeparator();

// What a number field takes: a whole number within [wholeMin, wholeMax] (exact, 64 bits
// included), or a real one with up to `decimals` places within [min, max].
struct NumberRule {
    bool whole = true;
    int decimals = 0;
    std::int64_t wholeMin = std::numeric_limits<std::int64_t>::min();
    std::uint64_t wholeMax = std::numeric_limits<std::uint64_t>::max();
    // A maximum below zero (wholeMax is then 0); 0: wholeMax is the maximum.
    std::int64_t wholeMaxBelowZero = 0;
    double min = -std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::max();
    bool emptyIsZero = false;  // an empty field reads as zero
    int significant = 0;       // real numbers: at most this many significant digits (0: any)

    bool TakesNegatives() const { return whole ? wholeMin < 0 : min < 0; }
};

NumberRule WholeNumberRule(std::int64_t min, std::uint64_t max);
// A whole number within [min, max], max below zero included.
NumberRule WholeNumberRange(std::int64_t min, std::int64_t max);
NumberRule RealNumberRule(int decimals, double min, double max);
// The largest magnitude a real field with `decimals` places keeps exactly as typed (at most 15
// significant digits): 999999999999.999 for 3 places.
double ExactRealLimit(int decimals);
// A whole number within the range of T.
template <typename T>
NumberRule WholeNumberRuleOf() {
    static_assert(std::is_integral<T>::value, "a whole-number type");
    return WholeNumberRule(std::int64_t(std::numeric_limits<T>::min()),
                           std::uint64_t(std::numeric_limits<T>::max()));
}

// One number read from a text: a whole one exactly (sign and magnitude), and its value.
struct TypedNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;  // whole numbers
    double value = 0;

    // The whole number as T; the rule it was read by keeps it within T.
    template <typename T>
    T As() const {
        if (!negative) return static_cast<T>(magnitude);
        return static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    }
};

// v as a typed number, exactly.
template <typename T>
TypedNumber TypedNumberOf(T v) {
    static_assert(std::is_integral<T>::value, "a whole-number type");
    TypedNumber n;
    n.value = double(v);
    if constexpr (std::is_signed<T>::value) {
        n.negative = v < 0;
        if (n.negative) {
            n.magnitude = std::uint64_t(-(std::int64_t(v) + 1)) + 1;
            return n;
        }
    }
    n.magnitude = std::uint64_t(v);
    return n;
}

// Reads text as one number of the rule's kind within its range: an optional "-" where the
// rule takes negatives, digits, and for real numbers one "." or "," with up to `decimals`
// places (further zeros change nothing); blanks around it are allowed. No exponent, hex, nan
// or inf, no other sign. False when text is not such a number.
bool ReadTypedNumber(const wxString& text, const NumberRule& rule, TypedNumber* out = nullptr);

// What the rule takes, in words: "целое число от 0 до 65535".
wxString NumberRuleText(const NumberRule& rule);
// The refusal of text in the named field:
// «Номинальное напряжение,В: "230,5" — нужно целое число от 0 до 1430010».
wxString NumberRefusalText(const wxString& field, const wxString& text, const NumberRule& rule);

// value as a field shows it: the desktop's separator and the rule's decimals.
wxString FormatTypedNumber(double value, const NumberRule& rule);
// n as a field shows it; a whole number exactly, 64 bits included.
wxString FormatTypedNumber(const TypedNumber& n, const NumberRule& rule);

// Shows field in the error look with a tooltip of what it takes while wrong, as it was
// otherwise.
void MarkNumberField(wxWindow* field, bool wrong, const NumberRule& rule);
// Marks field at every change of its text by the rule.
void WatchNumberField(wxTextCtrl* field, std::function<NumberRule()> rule);

// qelcenter's number fields: text controls, property-grid rows and spin controls.
class NumberValidator : public wxValidator {
  public:
    // Style: a zero shown as an empty field, and an empty field read as zero.
    enum { kZeroAsBlank = 1 };

    // A real number with `decimals` places bound to *value (null: a property-grid row, whose
    // property keeps the value).
    NumberValidator(double* value, int decimals, int style = 0);
    NumberValidator(float* value, int decimals, int style = 0);
    // A whole number within the range of T.
    template <typename T, std::enable_if_t<std::is_integral<T>::value, int> = 0>
    explicit NumberValidator(T* value, int style = 0);
    NumberValidator(const NumberValidator& other);
    ~NumberValidator() override = default;

    wxObject* Clone() const override { return new NumberValidator(*this); }
    void SetRange(double min, double max);
    // The field's name in the refusal; without one, the label before the field, the grid row's
    // label or the window's title.
    void SetFieldName(const wxString& name) { m_field = name; }
    const NumberRule& GetRule() const { return m_rule; }

    // A wrong text is refused with its message, and the field gets the focus.
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // The spin controls' validator: the control's own range and digits, and a commit that
    // takes the typed text rather than the control's reading of it.
    static NumberValidator ForSpin(const wxString& field = wxString());

  private:
    NumberValidator(const NumberRule& rule, int style);
    NumberRule CurrentRule() const;
    wxString CurrentText() const;
    wxString FieldName() const;
    void OnText(wxCommandEvent& event);

    NumberRule m_rule;  // with kZeroAsBlank: emptyIsZero
    bool m_spin = false;
    wxString m_field;
    std::function<TypedNumber()> m_load;
    std::function<void(const TypedNumber&)> m_store;

    wxDECLARE_EVENT_TABLE();
};

template <typename T, std::enable_if_t<std::is_integral<T>::value, int>>
NumberValidator::NumberValidator(T* value, int style)
    : NumberValidator(WholeNumberRuleOf<T>(), style) {
    if (value) {
        m_load = [value] { return TypedNumberOf(*value); };
        m_store = [value](const TypedNumber& n) { *value = n.As<T>(); };
    }
}

// The refusal of a property-grid row is told once per user action (a key, a click), however
// many commits that action makes (the focus leaving the row, the dialog's check of its fields,
// its button): whether the refusal of text in field is still to be told (from then on it
// counts as told, so that a commit while its message shows stays quiet), and that it was, once
// its message is closed. Other fields tell every refusal.
bool RefusalToTell(wxWindow* field, const wxString& text);
void RefusalTold(wxWindow* field, const wxString& text);

// Puts the spin validator on a spin control; field: its name in the refusal.
void CheckNumberEntry(wxSpinCtrl* spin, const wxString& field = wxString());
void CheckNumberEntry(wxSpinCtrlDouble* spin, const wxString& field = wxString());

// Checks every number field inside top as a commit does: false (after the message, the field
// focused) at the first wrong one; otherwise each field's number is taken.
bool CommitNumberFields(wxWindow* top);
