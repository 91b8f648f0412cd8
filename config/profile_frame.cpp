// Full profile editor: the dialog, the page switches and page 1 (register maps over the shared
// list editor); pages 0 and 2 have files of their own. Every handler writes into the profile
// at once.
#include "config/profile_frame.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treelist.h>

#include "app/compact_style.h"
#include "app/main_frame.h"
#include "config/core/log_sizes.h"
#include "config/page_area_place.h"
#include "config/profile_editor_layout.h"
#include "config/profile_frame_parts.h"
#include "config/profile_pictures.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/ui/palette.h"

namespace {

// The toolkit measures a control by the font it had when it was realised: after the first
// show, the enlarged fonts set before it count only once the best sizes are forgotten.
void ForgetBestSizes(wxWindow* w) {
    w->InvalidateBestSize();
    for (wxWindow* c : w->GetChildren()) ForgetBestSizes(c);
}

void LayOutAll(wxWindow* w) {
    // A scrolled page scrolls over the size its controls need now.
    if (w->GetSizer() && dynamic_cast<wxScrolledWindow*>(w)) w->FitInside();
    if (w->GetSizer()) w->Layout();
    for (wxWindow* c : w->GetChildren())
        if (!c->IsTopLevel()) LayOutAll(c);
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
    SetBackgroundColour(qel::kValueColour);
    const wxString tabs[3] = {wxS("Размеры журналов"), wxS("Карты регистров журналов"),
                              wxS("Настройки детекторов")};
    // The sizes and the detector pages scroll where the dialog is smaller than they are.
    wxWindow* pages[3];
    for (int i = 0; i < 3; ++i) {
        const long style = wxTAB_TRAVERSAL | wxBORDER_NONE;
        if (i == 1) {
            pages[i] = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, style,
                                   wxS("panel"));
        } else {
            auto* scrolled =
                new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     style | wxHSCROLL | wxVSCROLL, wxS("panel"));
            scrolled->SetScrollRate(10, 10);
            KeepScrollBarsDrawn(scrolled);
            pages[i] = scrolled;
        }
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
    // The toolkit sizes the pages only when it shows them, placing their controls as they are
    // first: laid out at the book's size now, no box is lower than its label.
    // The page area is the book less its tabs.
    const wxSize pageArea = m_notebook->GetClientSize() - m_notebook->CalcSizeFromPage(wxSize());
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i) {
        m_notebook->GetPage(i)->SetSize(pageArea);
        m_notebook->GetPage(i)->Layout();
    }
    // Shown at its size at once: under a window manager the toolkit's deferred first show
    // holds the window at one or two pixels until the frame's extents come, and the fonts'
    // layout of the first transfer, run then, leaves the book below its tabs' size.
    m_deferShow = false;
}

ProfileFrame::~ProfileFrame() = default;

void ProfileFrame::GrowToPages() {
    wxSize need;
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i) {
        const wxWindow* p = m_notebook->GetPage(i);
        need.IncTo(p->GetSizer() ? p->GetSizer()->GetMinSize() : p->GetBestSize());
    }
    const wxSize start = GetSize();
    const wxSize area = m_notebook->GetClientSize() - m_notebook->CalcSizeFromPage(wxSize());
    const wxSize bars(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                      wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
    GrowInWorkArea(this, need - area, bars);
    if (GetSize() != start) Layout();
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
    // The shown detector keeps its delays as typed, or the refused one is told.
    if (!StoreDetector(true)) return;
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

// "Применить", clicked or pressed by Enter in a field: the shown detector as its fields show
// it, by the rule of the other buttons. The spin control passes its text to the profile only
// when it emits a change, which Enter and a commit without the focus leaving it never make.
bool ProfileFrame::TransferDataFromWindow() {
    return wxDialog::TransferDataFromWindow() && StoreDetector(true);
}

bool ProfileFrame::TransferDataToWindow() {
    if (!m_fontsFitted && IsShown()) {
        m_fontsFitted = true;
        ForgetBestSizes(this);
        LayOutAll(this);
        GrowToPages();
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
    page->SetBackgroundColour(qel::kValueColour);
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
    const wxFont f = qel::LargerFont(available->GetFont());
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

// The file buttons and "Очистить" take the delays as typed first (Enter pressed or not); a
// refused one is told and the button does nothing else.
void ProfileFrame::OnClear(wxCommandEvent&) {
    if (StoreDetector(true)) m_editor->OnClear();
}
void ProfileFrame::OnSaveProfile(wxCommandEvent&) {
    if (StoreDetector(true)) m_editor->OnSaveProfile();
}
void ProfileFrame::OnLoadProfile(wxCommandEvent&) {
    if (StoreDetector(true)) m_editor->OnLoadProfile();
}
void ProfileFrame::OnAddParams(wxCommandEvent&) { m_editor->OnAddParams(); }
void ProfileFrame::OnMoveUp(wxCommandEvent&) { m_editor->OnMoveUp(); }
void ProfileFrame::OnMoveDown(wxCommandEvent&) { m_editor->OnMoveDown(); }
void ProfileFrame::OnRemoveParam(wxCommandEvent&) { m_editor->OnRemoveParam(); }

void ProfileFrame::OnLogChoice(wxCommandEvent&) {
    const int log = m_logChoice->GetSelection();
    if (log < 0 || log >= kWaveLog) return;
    m_editor->OnLogChoice(log);
}
