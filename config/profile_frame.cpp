// Full profile editor: page 0 (log sizes and memory gauges), page 1 (register maps over the
// shared list editor) and page 2 (detectors). Every handler writes into the profile at once.
#include "config/profile_frame.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treelist.h>

#include <algorithm>
#include <limits>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "config/core/log_sizes.h"
#include "config/profile_editor_layout.h"
#include "config/profile_pictures.h"
#include "config/sel_reg_dialog.h"
#include "config/core/setpoint_scale.h"
#include "config/value_dialogs.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/register_table.h"

namespace {

const wxColour kHeader(102, 169, 189);

wxFont Scaled(const wxFont& f) {
    wxFont big = f;
    big.SetFractionalPointSize(f.GetFractionalPointSize() * 1.2);
    return big;
}

wxString Decimal(uint64_t v) {
    return wxString::Format("%llu", static_cast<unsigned long long>(v));
}

// A label on a colour, in a font.
wxStaticText* Label(wxWindow* parent, const wxString& text, const wxColour& back,
                    const wxFont& font, long style = 0) {
    auto* t = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    t->SetBackgroundColour(back);
    t->SetFont(font);
    return t;
}

// The toolkit measures a control by the font it had when it was realised: after the first
// show, the enlarged fonts set before it count only once the best sizes are forgotten.
void ForgetBestSizes(wxWindow* w) {
    w->InvalidateBestSize();
    for (wxWindow* c : w->GetChildren()) ForgetBestSizes(c);
}

void LayOutAll(wxWindow* w) {
    if (w->GetSizer()) w->Layout();
    for (wxWindow* c : w->GetChildren())
        if (!c->IsTopLevel()) LayOutAll(c);
}

// Selects a stored code, or nothing for a code outside the list.
void SelectCode(wxChoice* c, unsigned code) {
    c->SetSelection(code < c->GetCount() ? int(code) : wxNOT_FOUND);
}

// Stores the chosen code; a choice without a selection keeps the stored code.
void StoreCode(const wxChoice* c, uint16_t* code) {
    const int sel = c->GetSelection();
    if (sel != wxNOT_FOUND) *code = uint16_t(sel);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ProfileFrame, wxDialog)
    EVT_BUTTON(ID_PF_CLEAR, ProfileFrame::OnClear)
    EVT_BUTTON(ID_PF_SAVE, ProfileFrame::OnSaveProfile)
    EVT_BUTTON(ID_PF_LOAD, ProfileFrame::OnLoadProfile)
    EVT_BUTTON(ID_PF_BACK, ProfileFrame::OnBack)
    EVT_CHOICE(ID_PF_DETECTOR_CHOICE, ProfileFrame::OnDetectorSelect)
    EVT_CHOICE(ID_PF_LOG_CHOICE, ProfileFrame::OnLogChoice)
    EVT_BUTTON(ID_PF_ADD, ProfileFrame::OnAddParams)
    EVT_BUTTON(ID_PF_UP, ProfileFrame::OnMoveUp)
    EVT_BUTTON(ID_PF_DOWN, ProfileFrame::OnMoveDown)
    EVT_BUTTON(ID_PF_REMOVE, ProfileFrame::OnRemoveParam)
    EVT_COMMAND_RANGE(ID_PF_SIZE, ID_PF_SIZE + 7, wxEVT_CHOICE, ProfileFrame::CheckRam)
    EVT_COMMAND_RANGE(ID_PF_ENTER_COUNT, ID_PF_ENTER_COUNT + 8, wxEVT_BUTTON,
                      ProfileFrame::OnEnterRecordCount)
    EVT_COMMAND_RANGE(ID_PF_COUNT_X10, ID_PF_COUNT_X10 + 8, wxEVT_BUTTON,
                      ProfileFrame::OnRecordCountTimesTen)
    EVT_COMMAND_RANGE(ID_PF_COUNT_DOWN, ID_PF_COUNT_DOWN + 8, wxEVT_BUTTON,
                      ProfileFrame::OnRecordCountDown)
    EVT_COMMAND_RANGE(ID_PF_COUNT_UP, ID_PF_COUNT_UP + 8, wxEVT_BUTTON,
                      ProfileFrame::OnRecordCountUp)
    EVT_COMMAND_RANGE(ID_PF_GOTO_DETECTOR, ID_PF_GOTO_DETECTOR + 15, wxEVT_BUTTON,
                      ProfileFrame::OnGotoDetector)
    EVT_COMMAND_RANGE(ID_PF_GOTO_MAP, ID_PF_GOTO_MAP + 7, wxEVT_BUTTON, ProfileFrame::OnGotoLogMap)
    EVT_COMMAND_RANGE(ID_PF_ON_PARAM, ID_PF_ON_PARAM + 3, wxEVT_BUTTON,
                      ProfileFrame::OnDetectorButton)
    EVT_COMMAND_RANGE(ID_PF_OFF_PARAM, ID_PF_OFF_PARAM + 3, wxEVT_BUTTON,
                      ProfileFrame::OnDetectorButton)
    EVT_COMMAND_RANGE(ID_PF_OFF_EDIT, ID_PF_OFF_EDIT + 3, wxEVT_BUTTON,
                      ProfileFrame::OnDetectorButton)
    EVT_COMMAND_RANGE(ID_PF_ON_EDIT, ID_PF_ON_EDIT + 3, wxEVT_BUTTON,
                      ProfileFrame::OnDetectorButton)
    EVT_COMMAND_RANGE(ID_PF_ON_LOGIC, ID_PF_OFF_ACTION + 3, wxEVT_CHOICE,
                      ProfileFrame::OnDetectorChange)
    EVT_SPINCTRL(ID_PF_ON_DELAY, ProfileFrame::OnDetectorSpin)
    EVT_SPINCTRL(ID_PF_OFF_DELAY, ProfileFrame::OnDetectorSpin)
wxEND_EVENT_TABLE()
    // clang-format on

    ProfileFrame::ProfileFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile,
                               const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_device(parent->m_device),
      m_fwOld(parent->m_fwOld),
      m_profile(profile) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, wxS("Применить"));
    ok->SetDefault();
    buttons->Add(new wxButton(this, ID_PF_CLEAR, wxS("Очистить ")), 0, wxALL, 3);
    buttons->Add(new wxButton(this, ID_PF_SAVE, wxS("Сохранить в файл")), 0, wxALL, 3);
    buttons->Add(new wxButton(this, ID_PF_LOAD, wxS("Загрузить из файла")), 0, wxALL, 3);
    buttons->Add(ok, 0, wxALL, 3);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Отмена")), 0, wxALL, 3);
    top->Add(buttons, 0, wxALIGN_CENTRE);

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxBK_BOTTOM | wxBORDER_NONE, wxS("notebook"));
    SetBackgroundColour(ConfigBackground());
    const wxString tabs[3] = {wxS("Размеры журналов"), wxS("Карты регистров журналов"),
                              wxS("Настройки детекторов")};
    wxPanel* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel"));
        m_notebook->AddPage(pages[i], tabs[i], false);
    }
    CreateLogSizesPage(pages[0]);
    CreateRegMapsPage(pages[1]);
    CreateDetectorsPage(pages[2]);

    auto* book = new wxBoxSizer(wxVERTICAL);
    book->Add(m_notebook, 1, wxEXPAND);
    top->Add(book, 1, wxEXPAND);
    SetSizer(top);
    if (size == wxDefaultSize) Fit();
    Layout();
}

ProfileFrame::~ProfileFrame() = default;

// ---- Page 0: log sizes ----

void ProfileFrame::CreateLogSizesPage(wxWindow* page) {
    const wxColour back = ConfigBackground();
    page->SetBackgroundColour(back);
    wxArrayString sizes;
    for (uint16_t s : kRecordSizes) sizes.Add(wxString::Format("%u", unsigned(s)));

    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* logs = new wxStaticBoxSizer(wxVERTICAL, page, wxS(" Конфигурация журналов "));
    wxWindow* logBox = logs->GetStaticBox();
    const wxFont f = Scaled(logBox->GetFont());
    wxFont bold = f;
    bold.MakeBold();
    logBox->SetFont(f);

    auto* grid = new wxFlexGridSizer(5, 1, 1);
    for (const wxString& h :
         {wxString(wxS(" № журнала \n ")), wxString(wxS(" Размер записи \n (кол-во регистров) ")),
          wxString(wxS("   \n ")), wxString(wxS(" Количество записей в журнале \n ")),
          wxString(wxS("  \n "))})
        grid->Add(Label(logBox, h, kHeader, f), 0, wxEXPAND);

    for (int i = 0; i < kLogCount; ++i) {
        const bool wave = i == kWaveLog;
        const wxString name =
            wave ? wxString(wxS(" Волна ")) : wxS(" Журнал ") + wxString::Format("%d", i + 1);
        grid->Add(Label(logBox, name, kHeader, f), 0, wxEXPAND);
        if (wave) {
            grid->Add(Label(logBox, wxS("  "), back, f), 0, wxEXPAND);
            grid->Add(Label(logBox, wxS("  "), back, f), 0, wxEXPAND);
        } else {
            m_sizeChoice[i] =
                new wxChoice(logBox, ID_PF_SIZE + i, wxDefaultPosition, wxDefaultSize, sizes);
            m_sizeChoice[i]->SetBackgroundColour(back);
            m_sizeChoice[i]->SetFont(f);
            grid->Add(m_sizeChoice[i], 0, wxEXPAND);
            grid->Add(Label(logBox, wxS("  x  "), back, f), 0, wxALIGN_CENTRE_VERTICAL);
        }
        auto* count = new wxBoxSizer(wxHORIZONTAL);
        m_countText[i] = new wxTextCtrl(logBox, ID_PF_COUNT_TEXT + i, wxS("0"), wxDefaultPosition,
                                        wxDefaultSize, wxTE_READONLY);
        m_countText[i]->SetBackgroundColour(back);
        m_countText[i]->SetFont(f);
        count->Add(m_countText[i], 1, wxALIGN_CENTRE_VERTICAL);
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
    grid->AddGrowableCol(3, 1);
    logs->Add(grid, 1, wxEXPAND);

    auto* memory = new wxStaticBoxSizer(wxHORIZONTAL, page, wxS(" Использование памяти "));
    memory->GetStaticBox()->SetFont(f);
    const int fh = page->GetTextExtent(wxS("Ag")).GetHeight() * 12 / 10;
    auto gaugeBox = [&](const wxString& title, wxGauge** gauge, wxStaticText** total,
                        wxStaticText** used) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, memory->GetStaticBox(), title);
        wxWindow* b = box->GetStaticBox();
        b->SetFont(f);
        *gauge = new wxGauge(b, wxID_ANY, 100, wxDefaultPosition, wxSize(fh, -1),
                             wxGA_VERTICAL | wxGA_SMOOTH);
        box->Add(*gauge, 1, wxALIGN_CENTRE | wxALL, 5);
        box->Add(Label(b, wxS("Всего"), back, f), 0, wxALIGN_CENTRE | wxALL, 5);
        const long numberStyle = wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE;
        *total = new wxStaticText(b, wxID_ANY, wxString(), wxDefaultPosition, wxSize(7 * fh, -1),
                                  numberStyle);
        (*total)->SetFont(bold);
        box->Add(*total, 0, wxALIGN_CENTRE | wxALL, 5);
        box->Add(Label(b, wxS("Занято"), back, f), 0, wxALIGN_CENTRE | wxALL, 5);
        *used = new wxStaticText(b, wxID_ANY, wxString(), wxDefaultPosition, wxSize(7 * fh, -1),
                                 numberStyle);
        (*used)->SetFont(bold);
        box->Add(*used, 0, wxALIGN_CENTRE | wxALL, 5);
        memory->Add(box, 1, wxEXPAND | wxALL, 3);
    };
    gaugeBox(wxS(" RAM (байт) "), &m_ramGauge, &m_ramTotal, &m_ramUsed);
    gaugeBox(wxS(" FLASH (Кбайт)"), &m_flashGauge, &m_flashTotal, &m_flashUsed);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(logs, 1, wxEXPAND);
    row->AddStretchSpacer();
    row->Add(memory, 1, wxEXPAND);
    pageSizer->Add(row, 5, wxEXPAND | wxALL, 5);

    auto* detectors = new wxStaticBoxSizer(wxVERTICAL, page, wxS("Условия для записи в журналы"));
    detectors->GetStaticBox()->SetFont(f);
    auto* buttons = new wxGridSizer(8, 1, 1);
    for (int k = 0; k < DetectorCount(); ++k)
        buttons->Add(new wxButton(detectors->GetStaticBox(), ID_PF_GOTO_DETECTOR + k,
                                  wxS(" Детектор ") + wxString::Format("%d", k + 1),
                                  wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT),
                     0, wxALIGN_CENTRE);
    detectors->Add(buttons, 1, wxEXPAND);
    pageSizer->Add(detectors, 1, wxEXPAND | wxALL, 5);
    page->SetSizer(pageSizer);
}

uint32_t ProfileFrame::SetLogRecordCount(int log, uint64_t requested) {
    const uint32_t n = RecordCountFor(*m_profile, log, requested);
    m_profile->logs[log].rec_n = n;
    return n;
}

void ProfileFrame::UpdateMemoryUsage() {
    const MemoryGauges g = ComputeMemoryGauges(*m_profile);
    m_ramGauge->SetValue(std::min(g.ramValue, m_ramGauge->GetRange()));
    m_ramUsed->SetLabel(Decimal(g.ramUsed));
    m_flashGauge->SetValue(std::min(g.flashValue, m_flashGauge->GetRange()));
    m_flashUsed->SetLabel(Decimal(g.flashUsedKb));
}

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
    const uint16_t old = l.rec_s;
    l.rec_s = kRecordSizes[pos];
    const uint64_t need = RamNeed(*m_profile);
    const uint64_t ram = m_profile->settings.ram_limit;
    if (need > ram) {
        ShowMessage(wxS("Недостаточно ОЗУ в устройстве!"), Decimal(ram) + wxS(" ") + Decimal(need),
                    wxOK | wxCENTRE, nullptr);
        l.rec_s = old;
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
    const long max = 2147483647L;
    const long current = long(std::min<uint32_t>(m_profile->logs[log].rec_n, uint32_t(max)));
    const long answer =
        AskNumber(wxString(), wxS(">>"), wxS("Количество записей"), current, 0, max, this);
    SetLogRecordCount(log, answer < 0 ? uint64_t(m_profile->logs[log].rec_n) : uint64_t(answer));
    ShowRecordCount(log);
}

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

void ProfileFrame::OnGotoLogMap(wxCommandEvent& event) {
    const int log = event.GetId() - ID_PF_GOTO_MAP;
    if (log < 0 || log >= kWaveLog) return;
    // Every list change is already in the map: no write before the switch.
    m_editor->m_logIndex = log;
    m_logChoice->SetSelection(log);
    m_editor->ShowRegList();
    m_prevPage = m_notebook->GetSelection();
    m_notebook->SetSelection(1);
}

void ProfileFrame::OnGotoDetector(wxCommandEvent& event) {
    const int k = event.GetId() - ID_PF_GOTO_DETECTOR;
    if (k < 0 || k >= DetectorCount()) return;
    m_detector = k;
    m_detectorChoice->SetSelection(k);
    ShowDetector();
    m_prevPage = m_notebook->GetSelection();
    m_notebook->SetSelection(2);
}

void ProfileFrame::OnBack(wxCommandEvent&) {
    const int shown = m_notebook->GetSelection();
    m_notebook->SetSelection(size_t(m_prevPage));
    m_prevPage = shown < 0 ? 0 : shown;
}

bool ProfileFrame::TransferDataToWindow() {
    if (!m_fontsFitted && IsShown()) {
        m_fontsFitted = true;
        ForgetBestSizes(this);
        LayOutAll(this);
    }
    for (int i = 0; i < kLogCount; ++i)
        m_countText[i]->ChangeValue(Decimal(m_profile->logs[i].rec_n));
    // A record size the choice does not offer shows no selection and is kept.
    for (int i = 0; i < kWaveLog; ++i)
        m_sizeChoice[i]->SetSelection(RecordSizePosition(m_profile->logs[i].rec_s));
    const MemoryGauges g = ComputeMemoryGauges(*m_profile);
    m_ramGauge->SetRange(g.ramRange);
    m_ramTotal->SetLabel(Decimal(g.ramTotal));
    m_flashGauge->SetRange(g.flashRange);
    m_flashTotal->SetLabel(Decimal(g.flashTotalKb));
    UpdateMemoryUsage();

    m_prevPage = 0;
    m_editor->m_logIndex = 0;
    m_editor->m_curRow = 0;
    m_logChoice->SetSelection(0);
    m_editor->ShowRegList();

    m_detector = 0;
    m_detectorChoice->SetSelection(0);
    ShowDetector();
    return true;
}

// ---- Page 1: register maps ----

void ProfileFrame::CreateRegMapsPage(wxWindow* page) {
    page->SetBackgroundColour(ConfigBackground());
    RegListHostTraits traits;
    traits.capacity = kMaxMapRegs;
    traits.resetProfile = [this] { m_device->InitProfile(m_profile); };
    traits.transferToWindow = [this] { TransferDataToWindow(); };
    m_editor = std::make_unique<RegListEditor>(this, page, m_device, m_profile, 0, traits);
    // The editor's buttons answer through the dialog's event table.
    m_editor->m_addButton->SetId(ID_PF_ADD);
    m_editor->m_upButton->SetId(ID_PF_UP);
    m_editor->m_downButton->SetId(ID_PF_DOWN);
    m_editor->m_removeButton->SetId(ID_PF_REMOVE);

    auto* sizer = new wxFlexGridSizer(4, 1, 0, 0);
    sizer->AddGrowableRow(2);
    sizer->AddGrowableCol(0);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxBitmapButton(page, ID_PF_BACK, wxBitmap(back_arrow_xpm)), 0, wxALL, 3);
    head->AddStretchSpacer();
    m_logChoice = new wxChoice(page, ID_PF_LOG_CHOICE);
    for (int i = 1; i <= 8; ++i) m_logChoice->Append(wxS("Журнал ") + wxString::Format("%d", i));
    head->Add(m_logChoice, 0, wxALL, 3);
    sizer->Add(head, 0, wxEXPAND);

    auto* titles = new wxGridSizer(2, 0, 0);
    auto* available = new wxStaticText(page, wxID_ANY, wxS("Доступные параметры"));
    const wxFont f = Scaled(available->GetFont());
    available->SetFont(f);
    m_logChoice->SetFont(f);
    auto* registered = new wxStaticText(page, wxID_ANY, wxS("Регистрируемые параметры"));
    registered->SetFont(f);
    titles->Add(available, 0, wxALL, 3);
    titles->Add(registered, 0, wxALL, 3);
    sizer->Add(titles, 0, wxEXPAND);

    // Equal halves: without a minimum the list's best width (its wide columns) squeezes the tree.
    m_editor->m_paramTree->SetMinSize(FromDIP(wxSize(200, 150)));
    m_editor->m_regList->SetMinSize(FromDIP(wxSize(200, 150)));
    auto* lists = new wxGridSizer(2, 0, 0);
    auto* left = new wxBoxSizer(wxHORIZONTAL);
    left->Add(m_editor->m_paramTree, 1, wxEXPAND | wxALL, 3);
    left->Add(m_editor->m_addButton, 0, wxALIGN_CENTRE | wxALL, 3);
    lists->Add(left, 1, wxEXPAND | wxALL, 3);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_editor->m_regList, 1, wxEXPAND | wxALL, 3);
    lists->Add(right, 1, wxEXPAND | wxALL, 3);
    sizer->Add(lists, 0, wxEXPAND);

    auto* moves = new wxBoxSizer(wxHORIZONTAL);
    moves->AddStretchSpacer();
    for (wxButton* b : {m_editor->m_upButton, m_editor->m_downButton, m_editor->m_removeButton})
        moves->Add(b, 0, wxALL, 3);
    sizer->Add(moves, 0, wxEXPAND | wxALL, 3);

    page->SetSizer(sizer);
    m_editor->BuildParamTree();
}

void ProfileFrame::OnClear(wxCommandEvent&) { m_editor->OnClear(); }
void ProfileFrame::OnSaveProfile(wxCommandEvent&) { m_editor->OnSaveProfile(); }
void ProfileFrame::OnLoadProfile(wxCommandEvent&) { m_editor->OnLoadProfile(); }
void ProfileFrame::OnAddParams(wxCommandEvent&) { m_editor->OnAddParams(); }
void ProfileFrame::OnMoveUp(wxCommandEvent&) { m_editor->OnMoveUp(); }
void ProfileFrame::OnMoveDown(wxCommandEvent&) { m_editor->OnMoveDown(); }
void ProfileFrame::OnRemoveParam(wxCommandEvent&) { m_editor->OnRemoveParam(); }

void ProfileFrame::OnLogChoice(wxCommandEvent&) {
    const int log = m_logChoice->GetSelection();
    if (log < 0 || log >= kWaveLog) return;
    m_editor->OnLogChoice(log);
}

// ---- Page 2: detectors ----

void ProfileFrame::CreateDetectorsPage(wxWindow* page) {
    const wxColour back = ConfigBackground();
    page->SetBackgroundColour(back);

    wxArrayString detectors, compares, logic, actions;
    for (int k = 1; k <= DetectorCount(); ++k)
        detectors.Add(wxS("Детектор ") + wxString::Format("%d", k));
    for (const wchar_t* s : {L"Пусто", L" < ", L"  <= ", L" == ", L"  >= ", L" > ", L"  !="})
        compares.Add(s);
    logic.Add(wxS("  И  "));
    logic.Add(wxS(" ИЛИ "));
    for (const wchar_t* s :
         {L"Нет", L"Журнал 1", L"Журнал 2", L"Журнал 3", L"Журнал 4", L"Журнал 5", L"Журнал 6",
          L"Журнал 7", L"Журнал 8(события)", L"Волна", L"Реле выкл.", L"Реле вкл.", L"Reset",
          L"Послать UDP", L"Alarm выкл.", L"Alarm вкл."})
        actions.Add(s);
    if (!m_fwOld)
        for (int bit = 0; bit < 16; ++bit)
            actions.Add(wxS("Уст.бит ") + wxString::Format("%d", bit));

    auto* sizer = new wxFlexGridSizer(2, 1, 0, 0);
    sizer->AddGrowableRow(1);
    sizer->AddGrowableCol(0);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxBitmapButton(page, ID_PF_BACK, wxBitmap(back_arrow_xpm)), 0, wxALL, 3);
    head->AddSpacer(1);
    m_detectorChoice = new wxChoice(page, ID_PF_DETECTOR_CHOICE);
    m_detectorChoice->Append(detectors);
    head->Add(m_detectorChoice, 0, wxALIGN_CENTRE_VERTICAL | wxALL, 3);
    sizer->Add(head, 0, wxEXPAND);

    auto* sides = new wxGridSizer(1, 3, 3);
    const wxBitmap pencil(edit_pencil_xpm);
    wxFont f;
    for (int side = 0; side < 2; ++side) {
        const bool on = side == 0;
        auto* group = new wxStaticBoxSizer(
            wxVERTICAL, page,
            on ? wxS(" Условия включения записи ") : wxS(" Условия выключения записи "));
        wxWindow* box = group->GetStaticBox();
        if (on) f = Scaled(box->GetFont());
        box->SetFont(f);
        wxChoice** logicCtl = on ? m_onLogic : m_offLogic;
        wxTextCtrl** param = on ? m_onParam : m_offParam;
        wxChoice** compare = on ? m_onCompare : m_offCompare;
        wxTextCtrl** value = on ? m_onValue : m_offValue;
        wxChoice** action = on ? m_onAction : m_offAction;
        const int logicId = on ? ID_PF_ON_LOGIC : ID_PF_OFF_LOGIC;
        const int compareId = on ? ID_PF_ON_COMPARE : ID_PF_OFF_COMPARE;
        const int actionId = on ? ID_PF_ON_ACTION : ID_PF_OFF_ACTION;
        const int paramId = on ? ID_PF_ON_PARAM : ID_PF_OFF_PARAM;
        const int editId = on ? ID_PF_ON_EDIT : ID_PF_OFF_EDIT;

        auto* conditions = new wxFlexGridSizer(4, 1, 1);
        conditions->AddGrowableCol(1);
        conditions->Add(Label(box, wxString(), back, f), 1, wxEXPAND | wxALL, 1);
        for (const wchar_t* h : {L" Название параметра ", L" Условие ", L" Уставка "})
            conditions->Add(Label(box, h, kHeader, f, wxALIGN_CENTRE_HORIZONTAL), 1,
                            wxEXPAND | wxALL, 1);
        for (int k = 0; k < 4; ++k) {
            if (k == 0) {
                conditions->Add(Label(box, wxS("   "), back, f), 1, wxEXPAND | wxALL, 1);
            } else {
                logicCtl[k] =
                    new wxChoice(box, logicId + k, wxDefaultPosition, wxDefaultSize, logic);
                logicCtl[k]->SetBackgroundColour(kHeader);
                logicCtl[k]->SetFont(f);
                conditions->Add(logicCtl[k], 1, wxEXPAND | wxALL, 1);
            }
            auto* p = new wxBoxSizer(wxHORIZONTAL);
            param[k] = new wxTextCtrl(box, wxID_ANY, wxS("Тестовый параметр"), wxDefaultPosition,
                                      wxDefaultSize, wxTE_READONLY);
            param[k]->SetFont(f);
            p->Add(param[k], 1, wxALIGN_CENTRE_VERTICAL);
            p->Add(new wxBitmapButton(box, paramId + k, pencil), 0, wxALIGN_CENTRE_VERTICAL);
            conditions->Add(p, 1, wxEXPAND | wxALL, 1);
            compare[k] =
                new wxChoice(box, compareId + k, wxDefaultPosition, wxDefaultSize, compares);
            compare[k]->SetBackgroundColour(kHeader);
            compare[k]->SetFont(f);
            conditions->Add(compare[k], 1, wxEXPAND | wxALL, 1);
            auto* v = new wxBoxSizer(wxHORIZONTAL);
            value[k] = new wxTextCtrl(box, wxID_ANY, wxS("1000.0"), wxDefaultPosition,
                                      wxDefaultSize, wxTE_READONLY);
            value[k]->SetFont(f);
            value[k]->SetMinSize(wxSize(20 * value[k]->GetCharWidth(), -1));
            v->Add(value[k], 0, wxALIGN_CENTRE_VERTICAL);
            v->Add(new wxBitmapButton(box, editId + k, pencil), 0, wxALIGN_CENTRE_VERTICAL);
            conditions->Add(v, 1, wxEXPAND | wxALL, 1);
        }
        group->Add(conditions, 0, wxEXPAND);

        auto* tail = new wxFlexGridSizer(3, 1, 1);
        tail->AddGrowableCol(1);
        tail->Add(Label(box, wxS(" Задержка действия (мс) "), kHeader, f), 0, wxEXPAND);
        tail->AddSpacer(1);
        tail->Add(Label(box, wxS(" Действия "), kHeader, f), 0, wxEXPAND);
        wxSpinCtrl*& delay = on ? m_onDelay : m_offDelay;
        delay =
            new wxSpinCtrl(box, on ? ID_PF_ON_DELAY : ID_PF_OFF_DELAY, wxS("0"), wxDefaultPosition,
                           wxDefaultSize, wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 65535, 0);
        delay->SetFont(f);
        tail->Add(delay, 0, wxEXPAND);
        tail->AddSpacer(1);
        auto* acts = new wxGridSizer(4, 1, 1);
        for (int j = 0; j < 4; ++j) {
            action[j] = new wxChoice(box, actionId + j, wxDefaultPosition, wxDefaultSize, actions);
            action[j]->SetFont(f);
            acts->Add(action[j], 0, wxEXPAND);
        }
        tail->Add(acts, 0, wxALIGN_RIGHT);
        group->Add(tail, 0, wxEXPAND | wxTOP, 10);
        sides->Add(group, 1, wxEXPAND | wxALL, 3);
    }
    sizer->Add(sides, 1, wxEXPAND);
    m_detectorChoice->SetFont(f);
    page->SetSizer(sizer);
}

void ProfileFrame::ShowDetector() {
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
            regs[k] = cond[k].reg;
            setpoints[k] = cond[k].val;
            (on ? m_onParam : m_offParam)[k]->ChangeValue(
                RegisterTable::GetRegisterLabel(cond[k].reg));
            (on ? m_onValue : m_offValue)[k]->ChangeValue(
                SetpointText(cond[k].reg, cond[k].val, scales, *m_device));
        }
    }
    m_onDelay->SetValue(d.on_delay);
    m_offDelay->SetValue(d.off_delay);
    for (int j = 0; j < 4; ++j) {
        SelectCode(m_onAction[j], d.on_act[j]);
        SelectCode(m_offAction[j], d.off_act[j]);
    }
}

void ProfileFrame::StoreDetector() {
    DetectorSetup& d = m_profile->detectors[m_detector];
    for (int side = 0; side < 2; ++side) {
        const bool on = side == 0;
        DetCondition* cond = on ? d.on : d.off;
        for (int k = 0; k < 4; ++k) {
            StoreCode((on ? m_onCompare : m_offCompare)[k], &cond[k].fun);
            // Condition 0 has no logic: its stored code stays.
            if (k > 0) StoreCode((on ? m_onLogic : m_offLogic)[k], &cond[k].cop);
            cond[k].reg = (on ? m_onReg : m_offReg)[k];
            cond[k].val = (on ? m_onSetpoint : m_offSetpoint)[k];
        }
    }
    for (int j = 0; j < 4; ++j) {
        StoreCode(m_onAction[j], &d.on_act[j]);
        StoreCode(m_offAction[j], &d.off_act[j]);
    }
    d.on_delay = uint16_t(std::clamp(m_onDelay->GetValue(), 0, 65535));
    d.off_delay = uint16_t(std::clamp(m_offDelay->GetValue(), 0, 65535));
}

uint32_t ProfileFrame::EditSetpoint(uint16_t reg, uint32_t raw) {
    const SetpointScale s = ScaleOfSetpoint(reg, m_profile->settings.scales);
    const wxString title = wxS(" Редактор ");
    if (s.code == 0) {
        uint32_t value = raw;
        wxEnterNumberDlg d(this, title, &value, s.type);
        return d.ShowModal() == wxID_OK ? value : raw;
    }
    if (s.code == kTimeStampScale) {
        wxDateTime dt = m_device->DeviceTimeToDateTime(raw);
        wxEnterDateTimeDlg d(this, title, &dt);
        return d.ShowModal() == wxID_OK ? m_device->DateTimeToDeviceTime(dt) : raw;
    }
    double x = SetpointEntryValue(s, raw);
    wxEnterFloatNumberDlg d(this, title, &x, s.type, s.decimals, s.factor);
    return d.ShowModal() == wxID_OK ? SetpointFromEntry(s, raw, x) : raw;
}

void ProfileFrame::OnDetectorSelect(wxCommandEvent&) {
    StoreDetector();
    const int k = m_detectorChoice->GetSelection();
    if (k >= 0 && k < DetectorCount()) m_detector = k;
    ShowDetector();
}

void ProfileFrame::OnDetectorChange(wxCommandEvent&) {
    StoreDetector();
    ShowDetector();
}

void ProfileFrame::OnDetectorSpin(wxSpinEvent&) {
    StoreDetector();
    ShowDetector();
}

void ProfileFrame::OnDetectorButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id >= ID_PF_ON_PARAM && id < ID_PF_ON_EDIT) {
        const bool on = id < ID_PF_OFF_PARAM;
        const int k = id - (on ? ID_PF_ON_PARAM : ID_PF_OFF_PARAM);
        uint16_t& reg = (on ? m_onReg : m_offReg)[k];
        int chosen = reg;
        SelRegDialog d(this, &chosen, wxID_ANY, wxS(" Параметр для сравнения "));
        // The setpoint keeps its raw value.
        if (d.ShowModal() == wxID_OK) reg = uint16_t(chosen);
    } else if (id >= ID_PF_ON_EDIT && id <= ID_PF_OFF_EDIT + 3) {
        const bool on = id < ID_PF_OFF_EDIT;
        const int k = id - (on ? ID_PF_ON_EDIT : ID_PF_OFF_EDIT);
        uint32_t& setpoint = (on ? m_onSetpoint : m_offSetpoint)[k];
        setpoint = EditSetpoint((on ? m_onReg : m_offReg)[k], setpoint);
    }
    StoreDetector();
    ShowDetector();
}
