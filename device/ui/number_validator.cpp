// The number fields' validator: the look while typing, the refusal through the prompt at commit.
#include <cfloat>
#include <functional>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/propgrid/propgrid.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "device/ui/number_entry.h"
#include "device/ui/prompt.h"
#include "device/ui/spin_text.h"

namespace {

// The label before w among its siblings, trimmed of blanks and a closing colon.
wxString LabelBefore(wxWindow* w) {
    wxWindow* parent = w->GetParent();
    if (!parent) return wxString();
    wxString label;
    // Children are listed in creation order by default, so the last static text made before w
    // wins. Texts after w do not count, and with none before it the label stays empty.
    for (wxWindow* c : parent->GetChildren()) {
        if (c == w) break;
        if (auto* t = wxDynamicCast(c, wxStaticText)) label = t->GetLabel();
    }
    label.Trim(true).Trim(false);
    // The blanks left in front of the colon go as well: "Ток : " ends up as "Ток".
    if (label.EndsWith(wxS(":"))) label.RemoveLast().Trim(true);
    return label;
}

// The property grid whose row editor w is; null for other fields.
wxPropertyGrid* GridOf(wxWindow* w) {
    // The walk starts at the parent, so a grid is not taken for its own editor, and it stops at
    // the top-level window, so a dialog opened from a grid does not count as part of it.
    for (wxWindow* p = w ? w->GetParent() : nullptr; p && !p->IsTopLevel(); p = p->GetParent())
        if (auto* grid = wxDynamicCast(p, wxPropertyGrid)) return grid;
    return nullptr;
}

// The keys and clicks of the user so far.
unsigned long g_userInputs = 0;

// Counts the inputs before their handlers run. One key press can raise several of these events, so
// the count serves only to tell whether anything happened in between, not how many keys were
// pressed.
class UserInputs : public wxEventFilter {
  public:
    int FilterEvent(wxEvent& event) override {
        const wxEventType t = event.GetEventType();
        // A key taken at the hook (Tab in a grid row) makes no key-down event.
        if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN || t == wxEVT_CHAR ||
            t == wxEVT_LEFT_DOWN || t == wxEVT_MIDDLE_DOWN || t == wxEVT_RIGHT_DOWN ||
            t == wxEVT_LEFT_DCLICK)
            ++g_userInputs;
        // The filter only watches: Event_Skip lets the event go on to its usual handling.
        return Event_Skip;
    }
};

// The refusal told last: its field, its text and the user's inputs then.
struct ToldRefusal {
    // Becomes null when the window is destroyed, so a later editor at the same address is not
    // mistaken for this one.
    wxWeakRef<wxWindow> field;
    wxString text;
    unsigned long inputs = 0;
};

ToldRefusal& LastTold() {
    static ToldRefusal told;
    return told;
}

// Leaves magnitude at 0 whatever v is, so code that tests a real number must look at value.
TypedNumber RealTypedNumber(double v) {
    TypedNumber n;
    n.value = v;
    return n;
}

// A bound as a whole number: beyond the 64-bit range the range's end.
std::int64_t WholeBound(double v) {
    // The negated comparison also catches NaN, which no cast to an integer may receive. The upper
    // constant rounds to 2^63 as a double, one past the largest signed value, hence >=. Within the
    // range the fraction is cut: -7.9 gives -7.
    if (!(v > -9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(v);
}

}  // namespace

NumberValidator::NumberValidator(const NumberRule& rule, int style) : m_rule(rule) {
    // The style alone decides this; a value already in the given rule is overwritten.
    m_rule.emptyIsZero = (style & kZeroAsBlank) != 0;
}

NumberValidator::NumberValidator(double* value, int decimals, int style)
    : NumberValidator(RealNumberRule(decimals, -DBL_MAX, DBL_MAX), style) {
    if (value) {
        // The lambdas keep the pointer, so the variable must outlive this validator and its
        // clones. For null both functions stay empty and the transfers leave the value alone.
        m_load = [value] { return RealTypedNumber(*value); };
        m_store = [value](const TypedNumber& n) { *value = n.value; };
    }
}

NumberValidator::NumberValidator(float* value, int decimals, int style)
    : NumberValidator(RealNumberRule(decimals, -FLT_MAX, FLT_MAX), style) {
    if (value) {
        m_load = [value] { return RealTypedNumber(*value); };
        m_store = [value](const TypedNumber& n) { *value = float(n.value); };
    }
}

// The copied m_load and m_store hold the same pointer, so a clone reads and writes the same
// variable as its source.
NumberValidator::NumberValidator(const NumberValidator& other)
    : wxValidator(other),
      m_rule(other.m_rule),
      m_spin(other.m_spin),
      m_field(other.m_field),
      m_load(other.m_load),
      m_store(other.m_store) {}

NumberValidator NumberValidator::ForSpin(const wxString& field) {
    // The default rule is only a start: CurrentRule passes it to SpinNumberRule at each use. No
    // variable is bound, so m_load and m_store stay empty.
    NumberValidator v(NumberRule{}, 0);
    v.m_spin = true;
    v.m_field = field;
    return v;
}

void NumberValidator::SetRange(double min, double max) {
    if (m_rule.whole) {
        // The rule is built anew below, so the blank-as-zero setting has to be carried over.
        const bool emptyIsZero = m_rule.emptyIsZero;
        // A maximum from 2^63 on does not fit a signed number and goes the unsigned way: 1e19 is
        // passed as 10000000000000000000. A maximum of 65535 or -5 goes through WholeNumberRange,
        // which takes negative ones too.
        if (max >= 9223372036854775807.0)
            m_rule = WholeNumberRule(WholeBound(min), max >= 18446744073709551615.0
                                                          ? std::numeric_limits<uint64_t>::max()
                                                          : std::uint64_t(max));
        else
            m_rule = WholeNumberRange(WholeBound(min), WholeBound(max));
        m_rule.emptyIsZero = emptyIsZero;
    } else {
        m_rule.min = min;
        m_rule.max = max;
    }
}

NumberRule NumberValidator::CurrentRule() const {
    NumberRule rule = m_rule;
    // Asked at every call on a copy of the rule, so a range changed on the control later still
    // counts.
    if (m_spin) SpinNumberRule(GetWindow(), &rule);
    return rule;
}

wxString NumberValidator::CurrentText() const {
    wxWindow* w = GetWindow();
    if (auto* s = wxDynamicCast(w, wxSpinCtrl)) return s->GetTextValue();
    if (auto* s = wxDynamicCast(w, wxSpinCtrlDouble)) return s->GetTextValue();
    if (auto* t = wxDynamicCast(w, wxTextCtrl)) return t->GetValue();
    return wxString();
}

wxString NumberValidator::FieldName() const {
    if (!m_field.empty()) return m_field;
    // The row being edited is the grid's selected one, so its label names the editor.
    if (wxPropertyGrid* grid = GridOf(GetWindow()))
        if (wxPGProperty* p = grid->GetSelection()) return p->GetLabel();
    const wxString label = LabelBefore(GetWindow());
    if (!label.empty()) return label;
    if (wxWindow* top = wxGetTopLevelParent(GetWindow())) return top->GetLabel();
    return wxString();
}

bool NumberValidator::Validate(wxWindow* parent) {
    wxWindow* w = GetWindow();
    // A disabled field passes unread, as the user could not correct it.
    if (!w || !w->IsEnabled()) return true;
    const NumberRule rule = CurrentRule();
    const wxString text = CurrentText();
    TypedNumber n;
    if (!ReadTypedNumber(text, rule, &n)) {
        MarkNumberField(w, true, rule);
        // This also records the refusal before the message opens: the message takes the focus from
        // a grid row, which can set off another commit of the same text.
        if (RefusalToTell(w, text)) {
            if (!IsSilent()) wxBell();
            // A password is not shown back.
            const wxString shown = wxDynamicCast(w, wxTextCtrl) && w->HasFlag(wxTE_PASSWORD)
                                       ? wxString('*', text.length())
                                       : text;
            ShowMessage(NumberRefusalText(FieldName(), shown, rule), wxS("Ошибка ввода"),
                        wxOK | wxICON_ERROR, parent);
            // The key or click that closed the message raised the input count. Recording again
            // catches up with it, so a further commit from the same action stays quiet.
            RefusalTold(w, text);
        }
        // Outside the test above, so a refusal that is not told still returns the focus and blocks
        // the commit.
        w->SetFocus();
        return false;
    }
    // A grid row's property reads its editor's text by rules of its own (no blanks, the
    // desktop's separator): it is given the number read here, in the form it reads.
    if (GridOf(w)) {
        wxString shown = FormatTypedNumber(n, rule);
        // A real number keeps its digits as typed; only blanks and separator change. Where the
        // desktop uses ".", " 2,50 " is trimmed to "2,50" and then becomes "2.50".
        if (!rule.whole) {
            shown = text;
            shown.Trim(true).Trim(false);
            shown.Replace(wxS("."), wxS(","));
            shown.Replace(wxS(","), DesktopDecimalSeparator());
        }
        // ChangeValue sends no text event, so OnText does not run again for this rewrite.
        if (auto* t = wxDynamicCast(w, wxTextCtrl))
            if (shown != text) t->ChangeValue(shown);
    }
    return true;
}

bool NumberValidator::TransferToWindow() {
    if (!m_load) return true;
    auto* text = wxDynamicCast(GetWindow(), wxTextCtrl);
    if (!text) return false;
    const TypedNumber v = m_load();
    // Both parts are needed: a real 2.5 also has magnitude 0, and only its value shows that it is
    // not zero.
    const bool zero = v.magnitude == 0 && v.value == 0;
    // SetValue sends a text event, so OnText marks the loaded number at once if it breaks the
    // rule.
    text->SetValue(m_rule.emptyIsZero && zero ? wxString() : FormatTypedNumber(v, m_rule));
    return true;
}

bool NumberValidator::TransferFromWindow() {
    wxWindow* w = GetWindow();
    if (!w) return false;
    TypedNumber n;
    // An unreadable text leaves the variable untouched. That counts as success only in a disabled
    // field, in line with Validate.
    if (!ReadTypedNumber(CurrentText(), CurrentRule(), &n)) return !w->IsEnabled();
    // A spin control has no bound variable; the number goes back into the control, where the
    // caller reads it.
    if (m_spin) {
        // The control's own reading of its text may differ from the number typed.
        if (auto* s = wxDynamicCast(w, wxSpinCtrl)) s->SetValue(n.As<int>());
        if (auto* s = wxDynamicCast(w, wxSpinCtrlDouble)) s->SetValue(n.value);
        return true;
    }
    if (m_store) m_store(n);
    return true;
}

void NumberValidator::OnText(wxCommandEvent& event) {
    // Lets other handlers of the text change run too.
    event.Skip();
    if (wxWindow* w = GetWindow()) {
        const NumberRule rule = CurrentRule();
        MarkNumberField(w, !ReadTypedNumber(CurrentText(), rule), rule);
    }
}

bool RefusalToTell(wxWindow* field, const wxString& text) {
    // Counted from the first refusal on; the toolkit keeps the filter to the end.
    static const bool counting = [] {
        // The static's initialiser runs once, so a single filter is added however many refusals
        // follow.
        wxEvtHandler::AddFilter(new UserInputs);
        return true;
    }();
    // Field, text and input count must all match. If "12a" was refused in a row at count 40, a
    // second commit at 40 is quiet; after one more key the count differs and it is told again.
    const ToldRefusal& told = LastTold();
    if (counting && field && GridOf(field) && told.field.get() == field && told.text == text &&
        told.inputs == g_userInputs)
        return false;
    RefusalTold(field, text);
    return true;
}

void RefusalTold(wxWindow* field, const wxString& text) {
    ToldRefusal& told = LastTold();
    told.field = field;
    told.text = text;
    told.inputs = g_userInputs;
}

void CheckNumberEntry(wxSpinCtrl* spin, const wxString& field) {
    // The control stores a clone, so the temporary may go at the end of the statement.
    spin->SetValidator(NumberValidator::ForSpin(field));
    KeepSpinTextAsTyped(spin);
}

void CheckNumberEntry(wxSpinCtrlDouble* spin, const wxString& field) {
    spin->SetValidator(NumberValidator::ForSpin(field));
    KeepSpinTextAsTyped(spin);
}

bool CommitNumberFields(wxWindow* top) {
    std::vector<NumberValidator*> found;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (auto* v = dynamic_cast<NumberValidator*>(w->GetValidator())) found.push_back(v);
        // Dialogs owned by top are windows of their own and are left out.
        for (wxWindow* c : w->GetChildren())
            if (!c->IsTopLevel()) walk(c);
    };
    walk(top);
    // All fields are checked before any number is taken, so a wrong last field leaves the earlier
    // variables unchanged.
    for (NumberValidator* v : found)
        if (!v->Validate(top)) return false;
    for (NumberValidator* v : found) v->TransferFromWindow();
    return true;
}

// The event table, unformatted to the end of the file.
// clang-format off
wxBEGIN_EVENT_TABLE(NumberValidator, wxValidator)
    EVT_TEXT(wxID_ANY, NumberValidator::OnText)
wxEND_EVENT_TABLE()
