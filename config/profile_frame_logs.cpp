// Page 0 of the full profile editor: log sizes, record counts and the memory gauges.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/prompt.h"
#include "config/core/log_sizes.h"
#include "config/profile_editor_layout.h"
#include "config/profile_frame.h"
#include "config/profile_frame_parts.h"
#include "device/device_profile.h"
#include "device/ui/palette.h"

// Builds the page that sizes the logs and turns its choice and button events into edits of
// m_profile. A control's id is a base plus the log index, so a handler subtracts the base to find
// its log and ignores an index out of range. Count requests go through SetLogRecordCount, which
// stores what RecordCountFor grants, and ShowRecordCount then reads the profile back, so the
// screen shows the stored count, not the requested one. A new record size is tried in the profile
// and taken back if RAM runs short. The page must exist before any of these run, since they write
// to its controls.
void ProfileFrame::CreateLogSizesPage(wxWindow* page) {
    const wxColour back = qel::kValueColour;
    page->SetBackgroundColour(back);

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* logs = new wxStaticBoxSizer(wxVERTICAL, page, wxS(" Конфигурация журналов "));
    wxWindow* logBox = logs->GetStaticBox();
    const wxFont f = qel::LargerFont(logBox->GetFont());
    logBox->SetFont(f);
    // The map buttons stand clear of the frame's right-hand line.
    logs->Add(CreateLogGrid(logBox, back, f), 1, wxEXPAND | wxRIGHT, 4);
    wxSizer* memory = CreateMemoryGauges(page, back, f);

    // The log table takes the room left beside the gauges and above the detector buttons: each
    // part keeps the least size that shows it whole, so the page scrolls only when the dialog
    // is smaller than their sum.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(logs, 1, wxEXPAND);
    row->Add(memory, 0, wxEXPAND);
    pageSizer->Add(row, 1, wxEXPAND | wxALL, 5);
    pageSizer->Add(CreateDetectorLinks(page, f), 0, wxEXPAND | wxALL, 5);
    page->SetSizer(pageSizer);
}

// The table of the logs: a header row, then per log its size, record count and map button.
wxSizer* ProfileFrame::CreateLogGrid(wxWindow* logBox, const wxColour& back, const wxFont& f) {
    // One list of texts serves every size choice, in the order of kRecordSizes, so a selection
    // index is also an index into that table. CheckRam relies on this.
    wxArrayString sizes;
    for (uint16_t s : kRecordSizes) sizes.Add(wxString::Format("%u", unsigned(s)));
    // Five columns, filled strictly in the order of the Add calls: the header and each row must
    // add exactly five items, or all later cells shift.
    auto* grid = new wxFlexGridSizer(5, 1, 1);
    for (const wxString& h :
         {wxString(wxS(" № журнала \n ")), wxString(wxS(" Размер записи \n (кол-во регистров) ")),
          wxString(wxS("   \n ")), wxString(wxS(" Количество записей в журнале \n ")),
          wxString(wxS("  \n "))})
        grid->Add(Label(logBox, h, qel::kHeaderColour, f), 0, wxEXPAND);

    for (int i = 0; i < kLogCount; ++i) AddLogRow(grid, logBox, i, sizes, back, f);
    grid->AddGrowableCol(3, 1);
    return grid;
}

// Adds the five cells of one log. The wave log has neither a size choice nor a map button; blank
// labels hold those places so that its count stays in the count column. m_sizeChoice gets no
// control for it here.
void ProfileFrame::AddLogRow(wxSizer* grid, wxWindow* logBox, int i, const wxArrayString& sizes,
                             const wxColour& back, const wxFont& f) {
    const bool wave = i == kWaveLog;
    const wxString name =
        wave ? wxString(wxS(" Волна ")) : wxS(" Журнал ") + wxString::Format("%d", i + 1);
    grid->Add(Label(logBox, name, qel::kHeaderColour, f), 0, wxEXPAND);
    if (wave) {
        grid->Add(Label(logBox, wxS("  "), back, f), 0, wxEXPAND);
        grid->Add(Label(logBox, wxS("  "), back, f), 0, wxEXPAND);
    } else {
        // The id carries the row: for i = 2 the event comes with ID_PF_SIZE + 2, and CheckRam
        // subtracts the base to get 2 again.
        m_sizeChoice[i] =
            new wxChoice(logBox, ID_PF_SIZE + i, wxDefaultPosition, wxDefaultSize, sizes);
        m_sizeChoice[i]->SetBackgroundColour(back);
        m_sizeChoice[i]->SetFont(f);
        grid->Add(m_sizeChoice[i], 0, wxEXPAND);
        grid->Add(Label(logBox, wxS("  x  "), back, f), 0, wxALIGN_CENTRE_VERTICAL);
    }
    auto* count = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, so a count changes only through the buttons beside it; the "0" stands until
    // ShowRecordCount puts the profile's count in.
    m_countText[i] = new wxTextCtrl(logBox, ID_PF_COUNT_TEXT + i, wxS("0"), wxDefaultPosition,
                                    wxDefaultSize, wxTE_READONLY);
    m_countText[i]->SetBackgroundColour(back);
    m_countText[i]->SetFont(f);
    count->Add(m_countText[i], 1, wxALIGN_CENTRE_VERTICAL);
    // Each id is the first of a range with one id per log, so the bases must lie at least
    // kLogCount apart.
    const struct {
        int id;
        const wchar_t* label;
    } counts[] = {{ID_PF_ENTER_COUNT, L"1"},
                  {ID_PF_COUNT_DOWN, L"-"},
                  {ID_PF_COUNT_UP, L"+"},
                  {ID_PF_COUNT_X10, L"x10"}};
    for (const auto& c : counts) {
        auto* b = new wxButton(logBox, c.id + i, c.label, wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT);
        b->SetBackgroundColour(back);
        count->Add(b, 0, wxALIGN_CENTRE_VERTICAL);
    }
    grid->Add(count, 0, wxEXPAND);
    if (wave) {
        grid->Add(Label(logBox, wxS("  "), back, f), 0, wxEXPAND);
    } else {
        auto* map = new wxButton(logBox, ID_PF_GOTO_MAP + i, wxS(" Карта регистров "),
                                 wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        map->SetBackgroundColour(back);
        grid->Add(map, 0, wxALIGN_CENTRE_VERTICAL);
    }
}

// The RAM and FLASH gauges with their totals and used amounts.
wxSizer* ProfileFrame::CreateMemoryGauges(wxWindow* page, const wxColour& back, const wxFont& f) {
    wxFont bold = f;
    bold.MakeBold();
    auto* memory = new wxStaticBoxSizer(wxHORIZONTAL, page, wxS(" Использование памяти "));
    memory->GetStaticBox()->SetFont(f);
    // A text line and a fifth, in whole pixels: a height of 15 gives 15 * 12 / 10 = 18. It serves
    // as the gauge's width, and half of it as slack beside texts.
    const int fh = page->GetTextExtent(wxS("Ag")).GetHeight() * 12 / 10;
    // A number text holds ten digits in B.
    wxClientDC measure(page);
    // The numbers are shown in bold, so they are measured in bold; the plain font could give too
    // small a width.
    measure.SetFont(bold);
    const int numberWidth = measure.GetTextExtent(wxS("0000000000")).x + fh / 2;
    // Builds one titled column and hands its gauge and two number texts back through the pointers,
    // so that UpdateMemoryUsage can reach them as members later.
    auto gaugeBox = [&](const wxString& title, wxGauge** gauge, wxStaticText** total,
                        wxStaticText** used) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, memory->GetStaticBox(), title);
        wxWindow* b = box->GetStaticBox();
        b->SetFont(f);
        // Wide enough for its title beside the frame's corners.
        box->SetMinSize(wxSize(b->GetTextExtent(title).x + fh / 2, -1));
        *gauge = new wxGauge(b, wxID_ANY, 100, wxDefaultPosition, wxSize(fh, -1),
                             wxGA_VERTICAL | wxGA_SMOOTH);
        box->Add(*gauge, 1, wxALIGN_CENTRE | wxALL, 5);
        box->Add(Label(b, wxS("Всего"), back, f), 0, wxALIGN_CENTRE | wxALL, 5);
        // The texts start empty, so without this style they would resize with each new label; with
        // it they keep the measured width.
        const long numberStyle = wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE;
        *total = new wxStaticText(b, wxID_ANY, wxString(), wxDefaultPosition,
                                  wxSize(numberWidth, -1), numberStyle);
        (*total)->SetFont(bold);
        box->Add(*total, 0, wxALIGN_CENTRE | wxALL, 5);
        box->Add(Label(b, wxS("Занято"), back, f), 0, wxALIGN_CENTRE | wxALL, 5);
        *used = new wxStaticText(b, wxID_ANY, wxString(), wxDefaultPosition,
                                 wxSize(numberWidth, -1), numberStyle);
        (*used)->SetFont(bold);
        box->Add(*used, 0, wxALIGN_CENTRE | wxALL, 5);
        memory->Add(box, 0, wxEXPAND | wxALL, 3);
    };
    gaugeBox(wxS(" RAM (байт) "), &m_ramGauge, &m_ramTotal, &m_ramUsed);
    gaugeBox(wxS(" FLASH (Кбайт)"), &m_flashGauge, &m_flashTotal, &m_flashUsed);
    return memory;
}

// The buttons that open each detector's page.
wxSizer* ProfileFrame::CreateDetectorLinks(wxWindow* page, const wxFont& f) {
    auto* detectors = new wxStaticBoxSizer(wxVERTICAL, page, wxS("Условия для записи в журналы"));
    detectors->GetStaticBox()->SetFont(f);
    auto* buttons = new wxGridSizer(8, 1, 1);
    // Detectors count from 0 in the ids and from 1 on the buttons; with eight columns, a ninth
    // button starts a second row.
    for (int k = 0; k < DetectorCount(); ++k)
        buttons->Add(new wxButton(detectors->GetStaticBox(), ID_PF_GOTO_DETECTOR + k,
                                  wxS(" Детектор ") + wxString::Format("%d", k + 1),
                                  wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT),
                     0, wxALIGN_CENTRE);
    detectors->Add(buttons, 1, wxEXPAND);
    return detectors;
}

// Stores the count that RecordCountFor allows for the request and returns it, which may differ
// from what was asked. The index is not checked here, so callers must do it first. No control is
// touched: ShowRecordCount has to follow.
uint32_t ProfileFrame::SetLogRecordCount(int log, uint64_t requested) {
    const uint32_t n = RecordCountFor(*m_profile, log, requested);
    m_profile->logs[log].rec_n = n;
    return n;
}

// Recomputes both gauges from the whole profile. The bars are held to their range while the texts
// keep the full amount: at a range of 100, a value of 130 draws a full bar and the used amount is
// still shown as computed.
void ProfileFrame::UpdateMemoryUsage() {
    const MemoryGauges g = ComputeMemoryGauges(*m_profile);
    m_ramGauge->SetValue(std::min(g.ramValue, m_ramGauge->GetRange()));
    m_ramUsed->SetLabel(Decimal(g.ramUsed));
    m_flashGauge->SetValue(std::min(g.flashValue, m_flashGauge->GetRange()));
    m_flashUsed->SetLabel(Decimal(g.flashUsedKb));
}

// ChangeValue, unlike SetValue, sends no text event. The gauges follow because the count of one
// log changes the memory used by them all.
void ProfileFrame::ShowRecordCount(int log) {
    m_countText[log]->ChangeValue(Decimal(m_profile->logs[log].rec_n));
    UpdateMemoryUsage();
}

void ProfileFrame::CheckRam(wxCommandEvent& event) {
    const int log = event.GetId() - ID_PF_SIZE;
    if (log < 0 || log >= kWaveLog) return;
    const int pos = m_sizeChoice[log]->GetSelection();
    if (pos < 0 || pos >= kOfferedRecordSizes) return;
    LogSetup& l = m_profile->logs[log];
    // RamNeed looks at the profile as a whole, so the new size is put in before the check and the
    // old one kept for the way back.
    const uint16_t old = l.rec_s;
    l.rec_s = kRecordSizes[pos];
    const uint64_t need = RamNeed(*m_profile);
    const uint64_t ram = m_profile->settings.ram_limit;
    // A need equal to the limit still passes.
    if (need > ram) {
        ShowMessage(wxS("Недостаточно ОЗУ в устройстве!"), Decimal(ram) + wxS(" ") + Decimal(need),
                    wxOK | wxCENTRE, nullptr);
        l.rec_s = old;
        // The choice already shows the refused size, so it is set back too; SetSelection sends no
        // event, and this handler is not entered again.
        m_sizeChoice[log]->SetSelection(RecordSizePosition(old));
        return;
    }
    // The same records in whole pages of the new length (a log switched off keeps its count).
    if (RecordLength(log, l.rec_s) != 0) SetLogRecordCount(log, l.rec_n);
    ShowRecordCount(log);
}

void ProfileFrame::OnEnterRecordCount(wxCommandEvent& event) {
    const int log = event.GetId() - ID_PF_ENTER_COUNT;
    if (log < 0 || log >= kLogCount) return;
    // The largest value of a 32-bit long, which is what long is on Windows. rec_n is unsigned and
    // can be larger: 3000000000 is offered as 2147483647 instead of turning negative in the cast.
    const long max = 2147483647L;
    const long current = long(std::min<uint32_t>(m_profile->logs[log].rec_n, uint32_t(max)));
    const long answer =
        AskNumber(wxString(), wxS(">>"), wxS("Количество записей"), current, 0, max, this);
    // The allowed entries start at 0, so a negative answer means no entry was made. The full
    // stored count is then requested again, not the capped one shown in the prompt.
    SetLogRecordCount(log, answer < 0 ? uint64_t(m_profile->logs[log].rec_n) : uint64_t(answer));
    ShowRecordCount(log);
}

// Common path of the down, up and x10 buttons: request works out the wanted count from the
// profile, and SetLogRecordCount decides what is stored. The 64-bit result has room for ten times
// a 32-bit count. firstId must be the base of the range the event's id belongs to.
void ProfileFrame::ApplyCountRequest(const wxCommandEvent& event, int firstId,
                                     uint64_t (*request)(const DeviceProfile&, int)) {
    const int log = event.GetId() - firstId;
    if (log < 0 || log >= kLogCount) return;
    SetLogRecordCount(log, request(*m_profile, log));
    ShowRecordCount(log);
}

void ProfileFrame::OnRecordCountDown(wxCommandEvent& event) {
    ApplyCountRequest(event, ID_PF_COUNT_DOWN, CountDownRequest);
}

void ProfileFrame::OnRecordCountUp(wxCommandEvent& event) {
    ApplyCountRequest(event, ID_PF_COUNT_UP, CountUpRequest);
}

void ProfileFrame::OnRecordCountTimesTen(wxCommandEvent& event) {
    ApplyCountRequest(event, ID_PF_COUNT_X10, CountTimesTenRequest);
}
