// Page 2 of the full profile editor: the detectors, their conditions, setpoints and actions.
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "config/core/setpoint_scale.h"
#include "config/profile_editor_layout.h"
#include "config/profile_frame.h"
#include "config/profile_frame_parts.h"
#include "config/profile_pictures.h"
#include "config/sel_reg_dialog.h"
#include "config/value_dialogs.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/register_table.h"
#include "device/ui/number_entry.h"
#include "device/ui/palette.h"

namespace {

// Selects a stored code, or nothing for a code outside the list.
void SelectCode(wxChoice* c, unsigned code) {
    // The position in the list is the code, so the bound is the item count. The comparison list
    // has seven items: code 6 selects the last one, while code 7 clears the selection.
    c->SetSelection(code < c->GetCount() ? int(code) : wxNOT_FOUND);
}

// Stores the chosen code; a choice without a selection keeps the stored code.
void StoreCode(const wxChoice* c, uint16_t* code) {
    // Counterpart of SelectCode. A code the list can't show survives a round trip: with m_fwOld
    // set the action list ends at 15, so a stored 20 shows blank and StoreDetector leaves it at
    // 20.
    const int sel = c->GetSelection();
    if (sel != wxNOT_FOUND) *code = uint16_t(sel);
}

}  // namespace

// The texts of the detector page's lists.
struct ProfileFrame::DetectorTexts {
    // The order of items matters: for compares, logic and actions the position is the number
    // stored in the profile, and for detectors it is the index into the profile's array. Inserting
    // or reordering an item changes the meaning of stored profiles.
    wxArrayString detectors, compares, logic, actions;
};

// Only builds the controls. Their texts are placeholders until ShowDetector fills them from the
// profile.
void ProfileFrame::CreateDetectorsPage(wxWindow* page) {
    const wxColour back = qel::kValueColour;
    page->SetBackgroundColour(back);
    const DetectorTexts texts = MakeDetectorTexts();

    auto* sizer = new wxFlexGridSizer(2, 1, 0, 0);
    sizer->AddGrowableRow(1);
    sizer->AddGrowableCol(0);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxBitmapButton(page, ID_PF_BACK, wxBitmap(back_arrow_xpm)), 0, wxALL, 3);
    head->AddSpacer(1);
    m_detectorChoice = new wxChoice(page, ID_PF_DETECTOR_CHOICE);
    m_detectorChoice->Append(texts.detectors);
    head->Add(m_detectorChoice, 0, wxALIGN_CENTRE_VERTICAL | wxALL, 3);
    sizer->Add(head, 0, wxEXPAND);

    auto* sides = new wxGridSizer(1, 3, 3);
    const wxBitmap pencil(edit_pencil_xpm);
    // Not a usable font until the first pass of the loop sets it. Side 0 therefore has to be built
    // first, and the detector choice can take the font only after the loop.
    wxFont f;
    for (int side = 0; side < 2; ++side)
        sides->Add(CreateDetectorSide(page, side == 0, texts, pencil, back, f), 1, wxEXPAND | wxALL,
                   3);
    sizer->Add(sides, 1, wxEXPAND);
    m_detectorChoice->SetFont(f);
    page->SetSizer(sizer);
}

ProfileFrame::DetectorTexts ProfileFrame::MakeDetectorTexts() const {
    DetectorTexts t;
    // The label counts from 1 and the index from 0: "Детектор 1" is entry 0 of the profile's
    // detectors.
    for (int k = 1; k <= DetectorCount(); ++k)
        t.detectors.Add(wxS("Детектор ") + wxString::Format("%d", k));
    for (const wchar_t* s : {L"Пусто", L" < ", L"  <= ", L" == ", L"  >= ", L" > ", L"  !="})
        t.compares.Add(s);
    t.logic.Add(wxS("  И  "));
    t.logic.Add(wxS(" ИЛИ "));
    for (const wchar_t* s :
         {L"Нет", L"Журнал 1", L"Журнал 2", L"Журнал 3", L"Журнал 4", L"Журнал 5", L"Журнал 6",
          L"Журнал 7", L"Журнал 8(события)", L"Волна", L"Реле выкл.", L"Реле вкл.", L"Reset",
          L"Послать UDP", L"Alarm выкл.", L"Alarm вкл."})
        t.actions.Add(s);
    // The fixed actions take codes 0 to 15, so bit n gets code 16 + n; bit 5, for example, is
    // stored as 21. A fixed action added above would shift all of these.
    if (!m_fwOld)
        for (int bit = 0; bit < 16; ++bit)
            t.actions.Add(wxS("Уст.бит ") + wxString::Format("%d", bit));
    return t;
}

// One side of a detector, the conditions that switch recording on or those that switch it off;
// the first side sets the font of both.
wxSizer* ProfileFrame::CreateDetectorSide(wxWindow* page, bool on, const DetectorTexts& texts,
                                          const wxBitmap& pencil, const wxColour& back, wxFont& f) {
    auto* group = new wxStaticBoxSizer(
        wxVERTICAL, page,
        on ? wxS(" Условия включения записи ") : wxS(" Условия выключения записи "));
    wxWindow* box = group->GetStaticBox();
    // Taken from the box before its own font is changed, so the enlargement is applied once; the
    // second side reuses the result.
    if (on) f = qel::LargerFont(box->GetFont());
    box->SetFont(f);
    group->Add(CreateConditionRows(box, on, texts, pencil, back, f), 0, wxEXPAND);
    group->Add(CreateDetectorTail(box, on, texts, f), 0, wxEXPAND | wxTOP, 4);
    return group;
}

// The four conditions: logic (from the second on), parameter, comparison and setpoint.
wxSizer* ProfileFrame::CreateConditionRows(wxWindow* box, bool on, const DetectorTexts& texts,
                                           const wxBitmap& pencil, const wxColour& back,
                                           const wxFont& f) {
    // Aliases of the member arrays, so one loop creates the controls of either side and the
    // results land in the fields ShowDetector and StoreDetector use.
    wxChoice** logicCtl = on ? m_onLogic : m_offLogic;
    wxTextCtrl** param = on ? m_onParam : m_offParam;
    wxChoice** compare = on ? m_onCompare : m_offCompare;
    wxTextCtrl** value = on ? m_onValue : m_offValue;
    // These bases plus the row number must stay within the ranges of the event table, and
    // OnDetectorButton subtracts the same bases to get the row back.
    const int logicId = on ? ID_PF_ON_LOGIC : ID_PF_OFF_LOGIC;
    const int compareId = on ? ID_PF_ON_COMPARE : ID_PF_OFF_COMPARE;
    const int paramId = on ? ID_PF_ON_PARAM : ID_PF_OFF_PARAM;
    const int editId = on ? ID_PF_ON_EDIT : ID_PF_OFF_EDIT;

    // The cells fill row by row, so every row must add exactly four items or the later ones slide
    // into wrong columns. Column 1, the parameter name, takes the spare width.
    auto* conditions = new wxFlexGridSizer(4, 1, 1);
    conditions->AddGrowableCol(1);
    conditions->Add(Label(box, wxString(), back, f), 1, wxEXPAND | wxALL, 1);
    for (const wchar_t* h : {L" Название параметра ", L" Условие ", L" Уставка "})
        conditions->Add(Label(box, h, qel::kHeaderColour, f, wxALIGN_CENTRE_HORIZONTAL), 1,
                        wxEXPAND | wxALL, 1);
    // A choice in the header colour, in its cell, with a character's air beside its longest
    // item on the coloured field.
    auto addChoice = [&](int id, const wxArrayString& items) {
        auto* c = new wxChoice(box, id, wxDefaultPosition, wxDefaultSize, items);
        c->SetBackgroundColour(qel::kHeaderColour);
        c->SetFont(f);
        // Measured after SetFont, because the best size depends on the font; -1 leaves the height
        // to the control.
        c->SetMinSize(wxSize(c->GetBestSize().x + c->GetCharWidth(), -1));
        conditions->Add(c, 1, wxEXPAND | wxALL, 1);
        return c;
    };
    for (int k = 0; k < 4; ++k) {
        // The blank label holds the cell of the missing logic choice. The pointer for row 0 stays
        // null, which is why the show and store loops touch the logic only for k > 0.
        if (k == 0)
            conditions->Add(Label(box, wxS("   "), back, f), 1, wxEXPAND | wxALL, 1);
        else
            logicCtl[k] = addChoice(logicId + k, texts.logic);
        auto* p = new wxBoxSizer(wxHORIZONTAL);
        // Read-only: the register changes only through the pencil button beside it, and its number
        // is kept in m_onReg or m_offReg, not read back from this text.
        param[k] = new wxTextCtrl(box, wxID_ANY, wxS("Тестовый параметр"), wxDefaultPosition,
                                  wxDefaultSize, wxTE_READONLY);
        param[k]->SetFont(f);
        p->Add(param[k], 1, wxALIGN_CENTRE_VERTICAL);
        p->Add(new wxBitmapButton(box, paramId + k, pencil), 0, wxALIGN_CENTRE_VERTICAL);
        conditions->Add(p, 1, wxEXPAND | wxALL, 1);
        compare[k] = addChoice(compareId + k, texts.compares);
        auto* v = new wxBoxSizer(wxHORIZONTAL);
        // Display only as well. The raw setpoint is kept in m_onSetpoint or m_offSetpoint, so
        // formatting it here loses no precision.
        value[k] = new wxTextCtrl(box, wxID_ANY, wxS("1000.0"), wxDefaultPosition, wxDefaultSize,
                                  wxTE_READONLY);
        value[k]->SetFont(f);
        value[k]->SetMinSize(wxSize(20 * value[k]->GetCharWidth(), -1));
        v->Add(value[k], 0, wxALIGN_CENTRE_VERTICAL);
        v->Add(new wxBitmapButton(box, editId + k, pencil), 0, wxALIGN_CENTRE_VERTICAL);
        conditions->Add(v, 1, wxEXPAND | wxALL, 1);
    }
    return conditions;
}

// The delay of the actions and the four actions.
wxSizer* ProfileFrame::CreateDetectorTail(wxWindow* box, bool on, const DetectorTexts& texts,
                                          const wxFont& f) {
    wxChoice** action = on ? m_onAction : m_offAction;
    const int actionId = on ? ID_PF_ON_ACTION : ID_PF_OFF_ACTION;
    // Three columns, the middle one an empty gap that takes the spare width: the delay stays at
    // the left and the actions at the right. The two one-pixel spacers fill that column in the
    // label row and in the control row.
    auto* tail = new wxFlexGridSizer(3, 1, 1);
    tail->AddGrowableCol(1);
    tail->Add(Label(box, wxS(" Задержка действия (мс) "), qel::kHeaderColour, f), 0, wxEXPAND);
    tail->AddSpacer(1);
    tail->Add(Label(box, wxS(" Действия "), qel::kHeaderColour, f), 0, wxEXPAND);
    // A reference to the member pointer, so the assignment below sets m_onDelay or m_offDelay
    // itself.
    wxSpinCtrl*& delay = on ? m_onDelay : m_offDelay;
    // The limits are those of the 16-bit delay fields in the profile.
    delay = new wxSpinCtrl(box, on ? ID_PF_ON_DELAY : ID_PF_OFF_DELAY, wxS("0"), wxDefaultPosition,
                           wxDefaultSize, wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 65535, 0);
    delay->SetFont(f);
    CheckNumberEntry(delay, on ? wxS("Условия включения: задержка (мс)")
                               : wxS("Условия выключения: задержка (мс)"));
    tail->Add(delay, 0, wxEXPAND);
    tail->AddSpacer(1);
    auto* acts = new wxGridSizer(4, 1, 1);
    for (int j = 0; j < 4; ++j) {
        action[j] =
            new wxChoice(box, actionId + j, wxDefaultPosition, wxDefaultSize, texts.actions);
        action[j]->SetFont(f);
        acts->Add(action[j], 0, wxEXPAND);
    }
    tail->Add(acts, 0, wxALIGN_RIGHT);
    return tail;
}

namespace {

// Whether the delay field's text is a delay it takes.
bool DelayTaken(wxSpinCtrl* delay) {
    // Reads the text itself and changes neither the field nor the profile, so it can be asked
    // while the user is still typing. The limits come from the control, 0 to 65535 here.
    return ReadTypedNumber(delay->GetTextValue(),
                           WholeNumberRange(delay->GetMin(), delay->GetMax()));
}

// The delay typed (Enter pressed or not) as the field's value; false when its text is
// refused, with the message when tell.
bool TakeDelay(wxSpinCtrl* delay, wxWindow* parent, bool tell) {
    // Without a validator the field's current value counts as taken.
    wxValidator* v = delay->GetValidator();
    if (!v) return true;
    if (!(tell ? v->Validate(parent) : DelayTaken(delay))) return false;
    // Makes the typed text the control's value, which StoreDetector then reads with GetValue. It
    // must follow the check, so that refused text never gets this far.
    return v->TransferFromWindow();
}

}  // namespace

// The reverse of StoreDetector: loads the detector at m_detector into the controls and the working
// copies. Callers must have stored the fields first, since edits not yet in the profile are
// overwritten here.
void ProfileFrame::ShowDetector(bool keepWrongDelays) {
    const DetectorSetup& d = m_profile->detectors[m_detector];
    const ScaleTable& scales = m_profile->settings.scales;
    for (int side = 0; side < 2; ++side) {
        const bool on = side == 0;
        const DetCondition* cond = on ? d.on : d.off;
        uint16_t* regs = on ? m_onReg : m_offReg;
        uint32_t* setpoints = on ? m_onSetpoint : m_offSetpoint;
        for (int k = 0; k < 4; ++k) {
            SelectCode((on ? m_onCompare : m_offCompare)[k], cond[k].fun);
            if (k > 0) SelectCode((on ? m_onLogic : m_offLogic)[k], cond[k].cop);
            // Working copies of the register and the raw setpoint. The pencil buttons change
            // these, and StoreDetector writes them back, so they must be loaded before the first
            // store.
            regs[k] = cond[k].reg;
            setpoints[k] = cond[k].val;
            (on ? m_onParam : m_offParam)[k]->ChangeValue(
                RegisterTable::GetRegisterLabel(cond[k].reg));
            (on ? m_onValue : m_offValue)[k]->ChangeValue(
                SetpointText(cond[k].reg, cond[k].val, scales, *m_device));
        }
    }
    // With keepWrongDelays, a text such as "abc" stays for the user to correct while the profile
    // keeps its last accepted delay; otherwise the stored delay replaces it.
    if (!keepWrongDelays || DelayTaken(m_onDelay)) m_onDelay->SetValue(d.on_delay);
    if (!keepWrongDelays || DelayTaken(m_offDelay)) m_offDelay->SetValue(d.off_delay);
    for (int j = 0; j < 4; ++j) {
        SelectCode(m_onAction[j], d.on_act[j]);
        SelectCode(m_offAction[j], d.off_act[j]);
    }
}

bool ProfileFrame::StoreDetector(bool tell) {
    // The target is chosen by m_detector, so a store has to come before m_detector moves to
    // another detector; otherwise the fields of one would overwrite the other.
    DetectorSetup& d = m_profile->detectors[m_detector];
    // The first refused delay is told; the other then keeps its text quietly.
    const bool onTaken = TakeDelay(m_onDelay, this, tell);
    // Evaluated even when the first delay was refused, so a good one is not lost: with "abc" and
    // 500 typed, off_delay becomes 500 and the result is still false.
    const bool offTaken = TakeDelay(m_offDelay, this, tell && onTaken);
    for (int side = 0; side < 2; ++side) {
        const bool on = side == 0;
        DetCondition* cond = on ? d.on : d.off;
        for (int k = 0; k < 4; ++k) {
            StoreCode((on ? m_onCompare : m_offCompare)[k], &cond[k].fun);
            // Condition 0 has no logic: its stored code stays.
            if (k > 0) StoreCode((on ? m_onLogic : m_offLogic)[k], &cond[k].cop);
            // Taken from the working copies, because the text fields hold only a label and a
            // formatted number.
            cond[k].reg = (on ? m_onReg : m_offReg)[k];
            cond[k].val = (on ? m_onSetpoint : m_offSetpoint)[k];
        }
    }
    for (int j = 0; j < 4; ++j) {
        StoreCode(m_onAction[j], &d.on_act[j]);
        StoreCode(m_offAction[j], &d.off_act[j]);
    }
    // A refused delay leaves the profile's number as it was. The clamp keeps the narrowing to 16
    // bits from wrapping.
    if (onTaken) d.on_delay = uint16_t(std::clamp(m_onDelay->GetValue(), 0, 65535));
    if (offTaken) d.off_delay = uint16_t(std::clamp(m_offDelay->GetValue(), 0, 65535));
    return onTaken && offTaken;
}

// Lets the user edit a raw setpoint in the form its register's scale calls for and returns the new
// raw value. Cancelling returns raw itself, untouched by any conversion. Nothing is stored here;
// the caller does that.
uint32_t ProfileFrame::EditSetpoint(uint16_t reg, uint32_t raw) {
    const SetpointScale s = ScaleOfSetpoint(reg, m_profile->settings.scales);
    const wxString title = wxS(" Редактор ");
    // No scale: the raw number is edited directly, on a local copy.
    if (s.code == 0) {
        uint32_t value = raw;
        wxEnterNumberDlg d(this, title, &value, s.type);
        return d.ShowModal() == wxID_OK ? value : raw;
    }
    // A time stamp is edited as a date and converted both ways by the device link.
    if (s.code == kTimeStampScale) {
        wxDateTime dt = m_device->DeviceTimeToDateTime(raw);
        wxEnterDateTimeDlg d(this, title, &dt);
        return d.ShowModal() == wxID_OK ? m_device->DateTimeToDeviceTime(dt) : raw;
    }
    // Any other scale is edited as a floating-point value and turned back into raw form only on
    // OK, so opening and cancelling the dialog can't round the setpoint.
    double x = SetpointEntryValue(s, raw);
    wxEnterFloatNumberDlg d(this, title, &x, s.type, s.decimals, s.factor);
    return d.ShowModal() == wxID_OK ? SetpointFromEntry(s, raw, x) : raw;
}

void ProfileFrame::OnDetectorSelect(wxCommandEvent&) {
    // A refused delay keeps the detector shown, its text as typed.
    if (!StoreDetector(true)) {
        // The choice already shows the new item when this handler runs, so it is set back to match
        // m_detector. Setting it from code sends no choice event, so the handler is not entered
        // again.
        m_detectorChoice->SetSelection(m_detector);
        return;
    }
    const int k = m_detectorChoice->GetSelection();
    if (k >= 0 && k < DetectorCount()) m_detector = k;
    ShowDetector();
}

// Stores without messages, so a half-typed delay does not interrupt a change made in another
// field; the refresh then leaves that text in place.
void ProfileFrame::OnDetectorChange(wxCommandEvent&) {
    StoreDetector();
    ShowDetector(true);
}

void ProfileFrame::OnDetectorSpin(wxSpinEvent&) {
    StoreDetector();
    ShowDetector(true);
}

void ProfileFrame::OnDetectorButton(wxCommandEvent& event) {
    const int id = event.GetId();
    // Relies on the order of the ids: the parameter buttons of both sides come first, then the
    // edit buttons. Id 6398, for example, lies at or above ID_PF_OFF_PARAM, so it is the off side
    // with k = 2.
    if (id >= ID_PF_ON_PARAM && id < ID_PF_ON_EDIT) {
        const bool on = id < ID_PF_OFF_PARAM;
        const int k = id - (on ? ID_PF_ON_PARAM : ID_PF_OFF_PARAM);
        uint16_t& reg = (on ? m_onReg : m_offReg)[k];
        // The dialog works on a separate int, so a cancel leaves the register as it was.
        int chosen = reg;
        SelRegDialog d(this, &chosen, wxID_ANY, wxS(" Параметр для сравнения "));
        // The setpoint keeps its raw value.
        if (d.ShowModal() == wxID_OK) reg = uint16_t(chosen);
    } else if (id >= ID_PF_ON_EDIT && id <= ID_PF_OFF_EDIT + 3) {
        // The same split for the setpoint buttons: id 6405 gives the off side and k = 1.
        const bool on = id < ID_PF_OFF_EDIT;
        const int k = id - (on ? ID_PF_ON_EDIT : ID_PF_OFF_EDIT);
        uint32_t& setpoint = (on ? m_onSetpoint : m_offSetpoint)[k];
        setpoint = EditSetpoint((on ? m_onReg : m_offReg)[k], setpoint);
    }
    // The handlers above change only the working copies; this puts them into the profile. The
    // refresh then rebuilds the label and the setpoint text, since the same raw value can read
    // differently under the scale of a newly chosen register.
    StoreDetector();
    ShowDetector(true);
}
