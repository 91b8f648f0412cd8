// Layout: labelled boxes of a four-column grid (label, control, label, control), then the one
// button "Применить" (wxID_OK). Escape and the close box end the dialog taking nothing.
#include "report/ui/normative_dialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include "device/ui/escape_close.h"
#include "device/ui/number_entry.h"

namespace {

// One framed box of the layout. It covers the positions first to first + count - 1 of the order
// vector, so the groups of a dialog together must stay within that vector.
struct Group {
    const wchar_t* title;
    int first, count;  // entries of the vector, in grid order
};

// Builds the groups around controls made by make(box, entry); labels[entry] beside each.
template <typename Make>
void BuildLayout(wxDialog* dlg, const std::vector<Group>& groups, const wchar_t* const* labels,
                 const std::vector<int>& order, Make make) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const Group& g : groups) {
        auto* boxSizer = new wxStaticBoxSizer(wxHORIZONTAL, dlg, g.title);
        wxStaticBox* box = boxSizer->GetStaticBox();
        auto* grid = new wxFlexGridSizer(4, 1, 1);
        for (int k = 0; k < g.count; ++k) {
            // A grid position is turned into an entry number here, which picks both the label and
            // the control. With the order 0, 4, 1, 5 of the interval dialog, position 1 gives
            // entry 4, so the first end stands beside the first start.
            const int entry = order[g.first + k];
            grid->Add(new wxStaticText(box, wxID_ANY, labels[entry]), 0,
                      wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
            // Runs once per entry while the dialog is being constructed. The callback must create
            // the control as a child of the box and keep the pointer itself, since the layout
            // stores none.
            grid->Add(make(box, entry), 0, wxALIGN_CENTER_VERTICAL);
        }
        // A few pixels inside the frame: under GTK the controls would touch its line.
        boxSizer->Add(grid, 1, wxEXPAND | wxALL, 3);
        column->Add(boxSizer, 0, wxEXPAND);
    }
    auto* ok = new wxButton(dlg, wxID_OK, wxS("Применить"));
    ok->SetDefault();
    column->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    dlg->SetSizerAndFit(column);
    // Without a cancel button the toolkit would end Escape and the close box with "Применить":
    // both end the dialog with wxID_CANCEL instead.
    qel::EscapeClosesLikeCloseBox(dlg);
}

// A field's name in a refusal: its group and its label.
wxString FieldName(wxWindow* box, const wchar_t* label) {
    // The labels carry spaces for the look of the page, which are trimmed here: the group " Доза
    // фликера " and the label " Кратковременная " give "Доза фликера: Кратковременная".
    return wxString(box->GetLabel()).Trim(true).Trim(false) + wxS(": ") +
           wxString(label).Trim(true).Trim(false);
}

// The order for dialogs whose grid follows the entry numbers: Identity(3) is 0, 1, 2.
std::vector<int> Identity(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

// Called from the dialogs' destructors, while the parent boxes still exist. A deleted wxWidgets
// child takes itself off its parent's list, so the base destructor does not delete it again. The
// array size is deduced, so it cannot differ from the member's.
template <typename T, size_t N>
void DeleteControls(T* (&controls)[N]) {
    for (T*& c : controls) {
        delete c;
        c = nullptr;
    }
}

// The index is the entry number, shared by the label, the control and the element of the caller's
// vector. Moving a label alone would put a value under the wrong name.
const wchar_t* const kOffsetLabels[16] = {
    L" Отрицательное L1 ",     L" Положительное L1 ",    L" Отрицательное L2 ",
    L" Положительное L2 ",     L" Отрицательное L3 ",    L" Положительное L3 ",
    L" Отрицательное (95%) ",  L" Положительное (95%) ", L" Отрицательное (100%) ",
    L" Положительное (100%) ", L" Обратная (95%) ",      L" Нулевая (95%) ",
    L" Обратная (100%) ",      L" Нулевая (100%) ",      L" Кратковременная ",
    L" Долговременная ",
};

// The second six repeat the first six: entries 0 to 5 belong to the minimum load and 6 to 11 to
// the maximum load. Only the group title tells them apart, which is why a refusal names the group
// as well.
const wchar_t* const kMinMaxLabels[12] = {
    L" Отрицательное L1 ", L" Положительное L1 ", L" Отрицательное L2 ", L" Положительное L2 ",
    L" Отрицательное L3 ", L" Положительное L3 ", L" Отрицательное L1 ", L" Положительное L1 ",
    L" Отрицательное L2 ", L" Положительное L2 ", L" Отрицательное L3 ", L" Положительное L3 ",
};

// Starts are entries 0 to 3 and ends 4 to 7, the same packing that REPFilePage::OnSetIntervals
// uses for its vector.
const wchar_t* const kInterLabels[8] = {
    L" Начало 1 ", L" Начало 2 ", L" Начало 3 ", L" Начало 4 ",
    L" Конец 1 ",  L" Конец 2 ",  L" Конец 3 ",  L" Конец 4 ",
};

}  // namespace

// The vector is borrowed: it must outlive the dialog and hold at least 16 elements, since the
// transfers index it without a check.
wxOffsetDlg::wxOffsetDlg(wxWindow* parent, std::vector<int32_t>* values)
    : wxDialog(parent, wxID_ANY, wxS("Коррекция нормативных значений (%)")), m_values(values) {
    BuildLayout(this,
                {{L" Отклонение напряжения ", 0, 6},
                 {L" Отклонение частоты ", 6, 4},
                 {L" Несимметрия напряжений по последовательности ", 10, 4},
                 {L" Доза фликера ", 14, 2}},
                kOffsetLabels, Identity(16), [&](wxWindow* box, int entry) {
                    m_controls[entry] =
                        new wxSpinCtrl(box, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize,
                                       wxSP_ARROW_KEYS, -5000, 5000, 0);
                    CheckNumberEntry(m_controls[entry], FieldName(box, kOffsetLabels[entry]));
                    return m_controls[entry];
                });
}

wxOffsetDlg::~wxOffsetDlg() { DeleteControls(m_controls); }

bool wxOffsetDlg::TransferDataToWindow() {
    for (int i = 0; i < 16; ++i) m_controls[i]->SetValue((*m_values)[i]);
    return true;
}

bool wxOffsetDlg::TransferDataFromWindow() {
    // A refused field returns before the first write, so the vector stays whole and the dialog
    // stays open.
    if (!CommitNumberFields(this)) return false;
    // The clamp repeats the range of the controls, so the vector cannot receive a value beyond it:
    // 6000 would be stored as 5000.
    for (int i = 0; i < 16; ++i)
        (*m_values)[i] = std::clamp(m_controls[i]->GetValue(), -5000, 5000);
    return true;
}

wxMinMaxDlg::wxMinMaxDlg(wxWindow* parent, std::vector<double>* values)
    : wxDialog(parent, wxID_ANY, wxS("Нормативные значения (%)")), m_values(values) {
    BuildLayout(this,
                {{L" Отклонение напряжения (мин. нагрузка)", 0, 6},
                 {L" Отклонение напряжения (макс. нагрузка)", 6, 6}},
                kMinMaxLabels, Identity(12), [&](wxWindow* box, int entry) {
                    m_controls[entry] =
                        new wxSpinCtrlDouble(box, wxID_ANY, "0.0", wxDefaultPosition, wxDefaultSize,
                                             wxSP_ARROW_KEYS, -100.0, 100.0, 0.0, 0.1);
                    // One decimal, matching the step of 0.1.
                    m_controls[entry]->SetDigits(1);
                    CheckNumberEntry(m_controls[entry], FieldName(box, kMinMaxLabels[entry]));
                    return m_controls[entry];
                });
}

wxMinMaxDlg::~wxMinMaxDlg() { DeleteControls(m_controls); }

bool wxMinMaxDlg::TransferDataToWindow() {
    for (int i = 0; i < 12; ++i) m_controls[i]->SetValue((*m_values)[i]);
    return true;
}

bool wxMinMaxDlg::TransferDataFromWindow() {
    // As in wxOffsetDlg, nothing is written unless all fields are accepted.
    if (!CommitNumberFields(this)) return false;
    for (int i = 0; i < 12; ++i)
        (*m_values)[i] = std::clamp(m_controls[i]->GetValue(), -100.0, 100.0);
    return true;
}

wxMaxInterDlg::wxMaxInterDlg(wxWindow* parent, std::vector<wxDateTime>* values)
    : wxDialog(parent, wxID_ANY, wxS("Интервалы максимальной нагрузки")), m_values(values) {
    // Rows pair the start and the end of one interval.
    BuildLayout(this, {{L" Интервалы макс. нагрузки", 0, 8}}, kInterLabels,
                {0, 4, 1, 5, 2, 6, 3, 7}, [&](wxWindow* box, int entry) {
                    m_controls[entry] = new wxTimePickerCtrl(box, wxID_ANY, wxDateTime::Now());
                    return m_controls[entry];
                });
}

wxMaxInterDlg::~wxMaxInterDlg() { DeleteControls(m_controls); }

bool wxMaxInterDlg::TransferDataToWindow() {
    for (int i = 0; i < 8; ++i) {
        const wxDateTime& t = (*m_values)[i];
        // An invalid entry leaves its picker at the time the dialog was created.
        if (t.IsValid()) m_controls[i]->SetTime(t.GetHour(), t.GetMinute(), t.GetSecond());
    }
    return true;
}

bool wxMaxInterDlg::TransferDataFromWindow() {
    for (int i = 0; i < 8; ++i) {
        // The pickers give only a time of day. Every result gets the same fixed date, so two of
        // them can be compared by time alone; the ordering in OnSetIntervals depends on this.
        int h = 0, m = 0, s = 0;
        m_controls[i]->GetTime(&h, &m, &s);
        (*m_values)[i] = wxDateTime(1, wxDateTime::Jan, 2000, h, m, s);
    }
    return true;
}
