// Number entry: the key rule, the validator and the spin controls' filter.
#include "device/ui/number_entry.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include <wx/clipbrd.h>
#include <wx/numformatter.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "device/point_numbers.h"

namespace {

unsigned long g_refused = 0;

bool IsSeparator(wxUniChar c) { return c == '.' || c == ','; }

wxUniChar DesktopSeparator() { return wxNumberFormatter::GetDecimalSeparator(); }

void Refuse() {
    ++g_refused;
    if (!wxValidator::IsSilent()) wxBell();
}

// The entry's text without its selection, and where a typed character goes.
void TextAndPosition(const wxTextEntry* entry, wxString* text, long* pos) {
    *text = entry->GetValue();
    long from = 0, to = 0;
    entry->GetSelection(&from, &to);
    *pos = entry->GetInsertionPoint();
    if (from != to) {
        text->erase(size_t(from), size_t(to - from));
        *pos = from;
    }
}

// A key typed into entry: left to the control, replaced by the desktop's separator, or refused.
void TypeKey(wxTextEntry* entry, const NumberRule& rule, wxKeyEvent& event) {
    int ch = int(event.GetUnicodeKey());
    if (event.GetKeyCode() == WXK_NUMPAD_DECIMAL) ch = '.';
    // Controls, cursor keys and shortcuts are the control's own.
    if (ch == WXK_NONE || ch < WXK_SPACE || ch == WXK_DELETE || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    wxString text;
    long pos = 0;
    TextAndPosition(entry, &text, &pos);
    const wxString put = NumberKeyText(text, pos, wxUniChar(ch), rule, DesktopSeparator());
    if (put.empty()) {
        Refuse();
    } else if (put == wxString(wxUniChar(ch))) {
        event.Skip();
    } else {
        entry->WriteText(put);  // replaces the selection
    }
}

// Pasted text is taken whole when every character of it is, and refused whole otherwise.
bool PasteInto(wxTextEntry* entry, const NumberRule& rule, wxString clip) {
    clip.Trim(true).Trim(false);
    wxString text, put;
    long pos = 0;
    TextAndPosition(entry, &text, &pos);
    for (wxUniChar c : clip) {
        const wxString one = NumberKeyText(text, pos, c, rule, DesktopSeparator());
        if (one.empty()) return false;
        text.insert(size_t(pos), one);
        pos += long(one.length());
        put += one;
    }
    if (!put.empty()) entry->WriteText(put);
    return true;
}

#ifdef __WXGTK__
// A GTK spin button is an entry: the toolkit's own text-entry code reaches its text and cursor.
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

template <typename Spin>
void BindSpinKeys(Spin* spin, std::function<NumberRule()> rule) {
    auto entry = std::make_shared<SpinEntry>(spin);
    spin->Bind(wxEVT_CHAR, [entry, rule](wxKeyEvent& e) { TypeKey(entry.get(), rule(), e); });
}
#else
template <typename Spin>
void BindSpinKeys(Spin*, std::function<NumberRule()>) {}
#endif

}  // namespace

wxString NumberKeyText(const wxString& text, long pos, wxUniChar ch, const NumberRule& rule,
                       wxUniChar separator) {
    if (pos < 0 || size_t(pos) > text.length()) pos = long(text.length());
    const size_t at = size_t(pos);
    const bool negative = !text.empty() && text[0] == '-';
    const bool hasSeparator = text.find_first_of(wxS(".,")) != wxString::npos;
    wxString put;
    if (ch == '-') {
        if (rule.min >= 0 || at != 0 || negative) return wxString();
        put = wxS("-");
    } else if (IsSeparator(ch)) {
        if (rule.integer || rule.decimals <= 0 || hasSeparator || (at == 0 && negative))
            return wxString();
        // The digits after the cursor become decimals.
        if (text.length() - at > size_t(rule.decimals)) return wxString();
        put = wxString(separator);
    } else if (ch >= '0' && ch <= '9') {
        if (at == 0 && negative) return wxString();
        put = wxString(ch);
        wxString after = text;
        after.insert(at, put);
        // No leading zero, and no whole number that can only grow into one.
        const size_t lead = after.length() > 0 && after[0] == '-' ? 1 : 0;
        if (after.length() > lead + 1 && after[lead] == '0' && after[lead + 1] >= '0' &&
            after[lead + 1] <= '9')
            return wxString();
        if (rule.integer && after.length() == lead + 1 && after[lead] == '0' &&
            (rule.min > 0 || rule.max < 0))
            return wxString();
        const size_t sep = after.find_first_of(wxS(".,"));
        if (sep != wxString::npos && after.length() - sep - 1 > size_t(rule.decimals))
            return wxString();
        // More digits only take the number further from zero.
        double v = 0;
        if (ParseTypedNumber(after, rule.integer, &v) &&
            ((v > rule.max && v > 0) || (v < rule.min && v < 0)))
            return wxString();
    } else {
        return wxString();
    }
    return put;
}

bool ParseTypedNumber(const wxString& text, bool integer, double* value) {
    wxString t = text;
    t.Trim(true).Trim(false);
    std::string s;
    bool digits = false, separator = false;
    for (wxUniChar c : t) {
        if (c == '-' && s.empty()) {
            s += '-';
        } else if (c >= '0' && c <= '9') {
            s += char(c.GetValue());
            digits = true;
        } else if (IsSeparator(c) && !integer && !separator) {
            s += '.';
            separator = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    *value = PointStrtod(s.c_str());
    return true;
}

wxString FormatTypedNumber(double value, const NumberRule& rule) {
    if (rule.integer)
        return wxString::Format(wxS("%lld"), static_cast<long long>(std::llround(value)));
    return wxNumberFormatter::ToString(value, rule.decimals, wxNumberFormatter::Style_None);
}

unsigned long RefusedNumberKeys() { return g_refused; }

NumberValidator::NumberValidator(const NumberRule& rule, int style)
    : m_rule(rule), m_style(style) {}

NumberValidator::NumberValidator(double* value, int decimals, int style)
    : NumberValidator(NumberRule{false, decimals < 0 ? 0 : decimals, -DBL_MAX, DBL_MAX}, style) {
    if (value) {
        m_load = [value] { return *value; };
        m_store = [value](double v) { *value = v; };
    }
}

NumberValidator::NumberValidator(float* value, int decimals, int style)
    : NumberValidator(NumberRule{false, decimals < 0 ? 0 : decimals, -FLT_MAX, FLT_MAX}, style) {
    if (value) {
        m_load = [value] { return double(*value); };
        m_store = [value](double v) { *value = float(v); };
    }
}

NumberValidator::NumberValidator(const NumberValidator& other)
    : wxValidator(other),
      m_rule(other.m_rule),
      m_style(other.m_style),
      m_load(other.m_load),
      m_store(other.m_store) {}

void NumberValidator::SetRange(double min, double max) {
    m_rule.min = min;
    m_rule.max = max;
}

wxTextEntry* NumberValidator::TextEntry() const { return wxDynamicCast(GetWindow(), wxTextCtrl); }

bool NumberValidator::Validate(wxWindow*) {
    wxTextEntry* entry = TextEntry();
    if (!entry || !GetWindow()->IsEnabled() || (m_style & kZeroAsBlank) ||
        !entry->GetValue().empty())
        return true;
    Refuse();
    return false;
}

bool NumberValidator::TransferToWindow() {
    if (!m_load) return true;
    wxTextEntry* entry = TextEntry();
    if (!entry) return false;
    const double v = m_load();
    entry->SetValue((m_style & kZeroAsBlank) && v == 0 ? wxString() : FormatTypedNumber(v, m_rule));
    return true;
}

bool NumberValidator::TransferFromWindow() {
    if (!m_store) return true;
    wxTextEntry* entry = TextEntry();
    if (!entry) return false;
    const wxString s = entry->GetValue();
    double v = 0;
    if (!(s.empty() && (m_style & kZeroAsBlank)) && !ParseTypedNumber(s, m_rule.integer, &v))
        return false;
    if (v < m_rule.min || v > m_rule.max) return false;
    m_store(v);
    return true;
}

void NumberValidator::OnChar(wxKeyEvent& event) {
    if (wxTextEntry* entry = TextEntry())
        TypeKey(entry, m_rule, event);
    else
        event.Skip();
}

void NumberValidator::OnPaste(wxClipboardTextEvent& event) {
    wxTextEntry* entry = TextEntry();
    wxString clip;
    if (entry && wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            clip = data.GetText();
        wxTheClipboard->Close();
    }
    if (clip.empty()) {
        event.Skip();
        return;
    }
    if (!PasteInto(entry, m_rule, clip)) Refuse();
}

// Leaving the field shows its number in the desktop's form; a text that is no number stays as
// it is, for the user to see.
void NumberValidator::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    wxTextEntry* entry = TextEntry();
    if (!entry) return;
    const wxString s = entry->GetValue();
    double v = 0, shownValue = 0;
    if (!ParseTypedNumber(s, m_rule.integer, &v)) return;
    const wxString shown =
        (m_style & kZeroAsBlank) && v == 0 ? wxString() : FormatTypedNumber(v, m_rule);
    // Never a rounded value in place of the one typed.
    if (shown == s || (!shown.empty() &&
                       (!ParseTypedNumber(shown, m_rule.integer, &shownValue) || shownValue != v)))
        return;
    auto* text = wxDynamicCast(GetWindow(), wxTextCtrl);
    const bool modified = text && text->IsModified();
    entry->ChangeValue(shown);
    if (modified) text->MarkDirty();
}

void FilterNumberKeys(wxSpinCtrl* spin) {
    BindSpinKeys(spin, [spin] {
        return NumberRule{true, 0, double(spin->GetMin()), double(spin->GetMax())};
    });
}

void FilterNumberKeys(wxSpinCtrlDouble* spin) {
    BindSpinKeys(spin, [spin] {
        return NumberRule{false, int(spin->GetDigits()), spin->GetMin(), spin->GetMax()};
    });
}

// The event table, unformatted to the end of the file.
// clang-format off
wxBEGIN_EVENT_TABLE(NumberValidator, wxValidator)
    EVT_CHAR(NumberValidator::OnChar)
    EVT_TEXT_PASTE(wxID_ANY, NumberValidator::OnPaste)
    EVT_KILL_FOCUS(NumberValidator::OnKillFocus)
wxEND_EVENT_TABLE()
