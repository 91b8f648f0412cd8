// Numbers as users type them: "." and "," both stand for the decimal separator and the field
// shows the desktop's; a key that cannot be part of the number is refused with the bell, never
// dropped unheard. The validator of the text fields and grid rows, and the spin controls' filter.
#pragma once

#include <functional>
#include <limits>
#include <type_traits>

#include <wx/string.h>
#include <wx/validate.h>

class wxClipboardTextEvent;
class wxFocusEvent;
class wxKeyEvent;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxTextEntry;

// What a number field holds: a whole number, or a real one with up to `decimals` places, within
// [min, max].
struct NumberRule {
    bool integer = true;
    int decimals = 0;
    double min = -std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::max();
};

// What goes into text in place of the character ch typed at pos (a selection already taken
// out): ch itself, the separator for a typed "." or ",", or an empty string when ch cannot be
// part of the number there (a second separator, a separator in a whole number, a letter, a
// digit past the decimals or one that puts the number beyond its range for good).
wxString NumberKeyText(const wxString& text, long pos, wxUniChar ch, const NumberRule& rule,
                       wxUniChar separator);

// A number typed with either separator, blanks around it allowed; false when text is not one
// number of that kind. The range is not checked.
bool ParseTypedNumber(const wxString& text, bool integer, double* value);

// value as a field shows it: the desktop's separator and the rule's decimals.
wxString FormatTypedNumber(double value, const NumberRule& rule);

// The keys and pastes the number fields refused since the program started.
unsigned long RefusedNumberKeys();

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
    const NumberRule& GetRule() const { return m_rule; }

    // Keys are checked as they are typed and the transfer reads the text. An empty field is
    // refused here with the bell: a property grid cannot take an empty number row.
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

  private:
    NumberValidator(const NumberRule& rule, int style);
    wxTextEntry* TextEntry() const;
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    NumberRule m_rule;
    int m_style;
    std::function<double()> m_load;
    std::function<void(double)> m_store;

    wxDECLARE_EVENT_TABLE();
};

template <typename T, std::enable_if_t<std::is_integral<T>::value, int>>
NumberValidator::NumberValidator(T* value, int style)
    : NumberValidator(NumberRule{true, 0, double(std::numeric_limits<T>::min()),
                                 double(std::numeric_limits<T>::max())},
                      style) {
    if (value) {
        m_load = [value] { return double(*value); };
        m_store = [value](double v) { *value = static_cast<T>(v); };
    }
}

// Spin controls keep their arrows and their own reading; typed keys follow the same rule.
void FilterNumberKeys(wxSpinCtrl* spin);
void FilterNumberKeys(wxSpinCtrlDouble* spin);
