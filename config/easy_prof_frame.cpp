// Simple-mode profile editor.
#include "config/easy_prof_frame.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>

#include <algorithm>

#include "app/main_frame.h"
#include "config/profile_editor_layout.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/ui/palette.h"

namespace {

// Edits a caller's DeviceProfile in place through a dialog with two parameter pages, two record
// counts and one recording period. The constructor creates the list editor, lays out the page
// around its controls, then builds the parameter tree. TransferDataToWindow loads the profile into
// the controls, and the choice handlers write changes straight back, so applying has nothing left
// to collect. The selections are plain indexes into m_logCounts, m_eventCounts and
// RecordPeriods(), so each choice must list its entries in the order of its table.
void FillCounts(wxChoice* choice, const std::vector<uint32_t>& counts) {
    choice->Clear();
    for (uint32_t n : counts) choice->Append(wxString::Format("%u", n));
}

// The offered counts, with `current` appended when they lack it.
std::vector<uint32_t> OfferedCounts(int offered, uint32_t current) {
    // The range is taken unchecked, so offered must not exceed the size of LogRecordCounts().
    const auto& all = LogRecordCounts();
    std::vector<uint32_t> v(all.begin(), all.begin() + offered);
    // Appending at the end leaves the offered positions unchanged and guarantees that a later
    // search for current succeeds. With 4 offered counts and a current one not among them, the
    // result has 5 entries and current is at index 4.
    if (std::find(v.begin(), v.end(), current) == v.end()) v.push_back(current);
    return v;
}

}  // namespace

// The editor must exist before CreatePage, which places its tree, list and buttons. The profile is
// not loaded here: wxDialog calls TransferDataToWindow when the dialog is shown.
EasyProfFrame::EasyProfFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile,
                             const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               wxS("dialog")),
      m_device(parent->m_device),
      m_profile(profile),
      m_frame(parent) {
    SetBackgroundColour(qel::kValueColour);
    RegListHostTraits traits;
    traits.capacity = 246;
    // Rebuilds into the same object, so the profile pointer held here stays valid after a reset.
    traits.resetProfile = [this] { m_frame->BuildSimpleProfile(m_profile); };
    traits.suits = [this](const DeviceProfile& p) { return m_device->IsSimpleModeProfile(&p); };
    traits.refusal =
        wxS("Загруженный профиль не подходит для простого режима.\n Загрузка отменена.");
    // Reloads the counts, period and duration too, which are controls of this dialog and not of
    // the editor.
    traits.transferToWindow = [this] { TransferDataToWindow(); };
    m_editor = std::make_unique<RegListEditor>(this, this, m_device, m_profile, 0, traits);
    CreatePage();
    m_editor->BuildParamTree();
}

EasyProfFrame::~EasyProfFrame() = default;

void EasyProfFrame::CreatePage() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pageChoice = new wxChoice(this, wxID_ANY);
    m_pageChoice->Append(wxS("Страница 1"));
    m_pageChoice->Append(wxS("Страница 2"));
    // Comes first so that the shared rows stand above the options. It also puts the page choice
    // into the header and gives it the larger font.
    const ProfileEditorRows rows =
        AddProfileEditorRows(this, top, *m_editor, m_pageChoice, wxS("Очистить"));
    const wxFont& big = rows.bigFont;

    // The storage mode is read once, when the page is built: 15 counts are offered with sd_mode
    // set and 4 without. Both limits are used again at each load.
    const bool sd = m_device->m_settings.sd_mode != 0;
    m_sizeCount = sd ? 15 : 4;
    m_eventSizeCount = sd ? 15 : 4;

    auto* options = new wxBoxSizer(wxHORIZONTAL);
    auto* events =
        new wxStaticBoxSizer(wxVERTICAL, this, wxS("События (перенапряжения/провалы/прерывания)"));
    events->GetStaticBox()->SetFont(big);
    auto* eventRow = new wxBoxSizer(wxHORIZONTAL);
    auto* eventLabel =
        new wxStaticText(events->GetStaticBox(), wxID_ANY, wxS(" Размер журнала (записей) "));
    eventLabel->SetFont(big);
    m_eventSizeChoice = new wxChoice(events->GetStaticBox(), wxID_ANY);
    m_eventSizeChoice->SetFont(big);
    eventRow->Add(eventLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    eventRow->Add(m_eventSizeChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    events->Add(eventRow, 0, wxALL, 3);

    auto* data = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Параметры записи данных"));
    data->GetStaticBox()->SetFont(big);
    auto* grid = new wxFlexGridSizer(2, 3, 3);
    auto* periodLabel =
        new wxStaticText(data->GetStaticBox(), wxID_ANY, wxS(" Периодичность записи "));
    periodLabel->SetFont(big);
    m_periodChoice = new wxChoice(data->GetStaticBox(), wxID_ANY);
    // Appended in table order, because the selection index is later used directly on
    // RecordPeriods().
    for (const RecordPeriod& p : RecordPeriods()) m_periodChoice->Append(p.text);
    m_periodChoice->SetFont(big);
    auto* sizeLabel =
        new wxStaticText(data->GetStaticBox(), wxID_ANY, wxS(" Длина журнала (записей) "));
    sizeLabel->SetFont(big);
    m_logSizeChoice = new wxChoice(data->GetStaticBox(), wxID_ANY);
    m_logSizeChoice->SetFont(big);
    grid->Add(periodLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_periodChoice, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(sizeLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_logSizeChoice, 0, wxALIGN_CENTER_VERTICAL);
    data->Add(grid, 0, wxALL, 3);
    // The label is a placeholder until ShowDuration replaces it with markup.
    m_durationText = new wxGenericStaticText(data->GetStaticBox(), wxID_ANY, wxS(" Хватит на ..."));
    m_durationText->SetFont(big);
    data->Add(m_durationText, 0, wxEXPAND | wxALL, 3);

    options->Add(events, 1, wxEXPAND | wxALL, 3);
    options->Add(data, 1, wxEXPAND | wxALL, 3);
    top->Add(options, 0, wxEXPAND | wxALL, 3);

    // Provisional lists built for a count of 0; TransferDataToWindow rebuilds them around the
    // profile's own counts.
    m_logCounts = OfferedCounts(m_sizeCount, 0);
    m_eventCounts = OfferedCounts(m_eventSizeCount, 0);
    FillCounts(m_logSizeChoice, m_logCounts);
    FillCounts(m_eventSizeChoice, m_eventCounts);

    // One handler serves all three choices since it rewrites every option at once. SetSelection
    // sends no wxEVT_CHOICE, so loading a profile does not run it.
    for (wxChoice* c : {m_logSizeChoice, m_eventSizeChoice, m_periodChoice})
        c->Bind(wxEVT_CHOICE, &EasyProfFrame::OnOptionChoice, this);
    m_pageChoice->Bind(wxEVT_CHOICE, &EasyProfFrame::OnLogChoice, this);
    SetSizer(top);
}

bool EasyProfFrame::TransferDataToWindow() {
    // The editor's log index and the page choice are reset together, so the list shown agrees with
    // the page named above it.
    m_editor->m_logIndex = 0;
    m_editor->m_curRow = 0;
    m_pageChoice->SetSelection(0);
    m_editor->ShowRegList();

    // A count the choice lacks (1024 on internal memory passes the simple check) becomes one
    // more entry, so the next option change keeps it.
    const uint32_t logN = m_profile->logs[0].rec_n;
    const uint32_t eventN = m_profile->logs[7].rec_n;
    m_logCounts = OfferedCounts(m_sizeCount, logN);
    m_eventCounts = OfferedCounts(m_eventSizeCount, eventN);
    // Refilling clears the selection, so the selections are set only afterwards.
    FillCounts(m_logSizeChoice, m_logCounts);
    FillCounts(m_eventSizeChoice, m_eventCounts);
    // The distance from begin() is the entry's index. The search cannot reach end(), because
    // OfferedCounts has put logN in the list.
    m_logSizeChoice->SetSelection(
        int(std::find(m_logCounts.begin(), m_logCounts.end(), logN) - m_logCounts.begin()));
    m_eventSizeChoice->SetSelection(
        int(std::find(m_eventCounts.begin(), m_eventCounts.end(), eventN) - m_eventCounts.begin()));

    // A register that matches no period shows as the first entry; the profile itself is not
    // changed here.
    int period = 0;
    const auto& periods = RecordPeriods();
    for (size_t i = 0; i < periods.size(); ++i)
        if (periods[i].reg == m_profile->detectors[0].on[0].reg) period = int(i);
    m_periodChoice->SetSelection(period);
    ShowDuration();
    return true;
}

// Writes all the options from the current selections, whichever choice was changed.
void EasyProfFrame::OnOptionChoice(wxCommandEvent&) {
    const int logSel = m_logSizeChoice->GetSelection();
    const int eventSel = m_eventSizeChoice->GetSelection();
    // Without a selection the index is -1, which the range check turns into a count of 0.
    const uint32_t n = logSel >= 0 && logSel < int(m_logCounts.size()) ? m_logCounts[logSel] : 0;
    m_profile->logs[0].rec_n = n;
    m_profile->logs[1].rec_n = n;
    m_profile->logs[7].rec_n =
        eventSel >= 0 && eventSel < int(m_eventCounts.size()) ? m_eventCounts[eventSel] : 0;
    const int p = m_periodChoice->GetSelection();
    const uint16_t reg = p >= 0 && p < int(RecordPeriods().size()) ? RecordPeriods()[p].reg : 16124;
    // The start and stop conditions must carry the same register; loading looks only at the start
    // one.
    m_profile->detectors[0].on[0].reg = reg;
    m_profile->detectors[0].off[0].reg = reg;
    // Follows the assignments above because it takes the record count from the profile, though the
    // period comes from the choice.
    ShowDuration();
    m_editor->WriteRegList();
    m_editor->ShowRegList();
}

void EasyProfFrame::OnLogChoice(wxCommandEvent&) {
    // Only the second page maps to log 1; no selection counts as log 0.
    m_editor->OnLogChoice(m_pageChoice->GetSelection() == 1 ? 1 : 0);
}

void EasyProfFrame::ShowDuration() {
    const int p = m_periodChoice->GetSelection();
    // Falls back to the first period when nothing is selected, so the table must not be empty.
    const uint32_t seconds = p >= 0 && p < int(RecordPeriods().size()) ? RecordPeriods()[p].seconds
                                                                       : RecordPeriods()[0].seconds;
    // Period times record count gives the covered time: 60 s and 1024 records make 61440 s.
    m_durationText->SetLabelMarkup(DurationMarkup(seconds * m_profile->logs[0].rec_n));
}
