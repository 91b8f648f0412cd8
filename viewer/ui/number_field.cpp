// The viewer's number fields.
#include "viewer/ui/number_field.h"

#include <string>

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "device/point_numbers.h"

namespace {

unsigned long g_refused = 0;

bool IsSeparator(wxUniChar c) { return c == '.' || c == ','; }

// What goes in place of ch typed at pos of text (its selection taken out): ch, a point for a
// separator, or nothing when ch cannot be part of the number there.
wxString KeyText(const wxString& text, size_t pos, wxUniChar ch, bool integer) {
    const bool negative = !text.empty() && text[0] == '-';
    if (ch == '-') return pos == 0 && !negative ? wxString(wxS("-")) : wxString();
    if (pos == 0 && negative) return wxString();
    if (ch >= '0' && ch <= '9') return wxString(ch);
    if (IsSeparator(ch) && !integer && text.find_first_of(wxS(".,")) == wxString::npos)
        return wxString(wxS("."));
    return wxString();
}

}  // namespace

bool TypeNumberFieldKey(wxTextCtrl* field, const wxKeyEvent& key, bool integer) {
    int ch = int(key.GetUnicodeKey());
    if (key.GetKeyCode() == WXK_NUMPAD_DECIMAL) ch = '.';
    wxString text = field->GetValue();
    long from = 0, to = 0;
    field->GetSelection(&from, &to);
    long pos = field->GetInsertionPoint();
    if (from != to) {
        text.erase(size_t(from), size_t(to - from));
        pos = from;
    }
    const wxString put = ch > 0 ? KeyText(text, size_t(pos), wxUniChar(ch), integer) : wxString();
    if (put.empty()) {
        ++g_refused;
        wxBell();
        return false;
    }
    field->WriteText(put);  // in place of the selection
    return true;
}

void FilterNumberField(wxTextCtrl* field, bool integer) {
    field->Bind(wxEVT_CHAR, [field, integer](wxKeyEvent& e) {
        const int ch = int(e.GetUnicodeKey());
        // Controls, cursor keys and shortcuts are the field's own.
        if (ch == WXK_NONE || ch < WXK_SPACE || ch == WXK_DELETE || e.HasAnyModifiers()) {
            e.Skip();
            return;
        }
        TypeNumberFieldKey(field, e, integer);
    });
}

bool ParseNumberField(const wxString& text, double* value) {
    wxString t = text;
    t.Trim(true).Trim(false);
    t.Replace(wxS(","), wxS("."));
    const std::string s = t.ToStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = PointStrtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0') return false;
    *value = v;
    return true;
}

unsigned long RefusedNumberFieldKeys() { return g_refused; }
