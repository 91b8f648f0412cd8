// The settings editor dialog: grid construction, transfers, settings files and device image.
#include "config/settings_frame_pg.h"

#include <algorithm>

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valnum.h>
#include <wx/xml/xml.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/ui/picture_validator.h"
#include "device/ui/prompt_property_grid.h"
#include "device/whole_file.h"
#include "device/xml_file.h"

const wxString BaudRateTexts[12] = {wxS("110"),   wxS("150"),   wxS("300"),   wxS("600"),
                                    wxS("1200"),  wxS("2400"),  wxS("4800"),  wxS("9600"),
                                    wxS("19200"), wxS("38400"), wxS("57600"), wxS("115200")};
const wxString WiringSchemeTexts[8] = {wxS("4L3U3I"),  wxS("4L3I"),    wxS("4L2U3I"),  wxS("3L2I"),
                                       wxS("3Lt2U3I"), wxS("3Lt2U2I"), wxS("4L3UI3I"), wxS("2L")};
const wxString TimeZoneTexts[13] = {
    wxS("GMT +00:00"), wxS("GMT +01:00"), wxS("GMT +02:00"), wxS("GMT +03:00"), wxS("GMT +04:00"),
    wxS("GMT +05:00"), wxS("GMT +06:00"), wxS("GMT +07:00"), wxS("GMT +08:00"), wxS("GMT +09:00"),
    wxS("GMT +10:00"), wxS("GMT +11:00"), wxS("GMT +12:00")};

namespace {

const wxString kDefMenuName = wxS("Меню прибора по умолчанию");
const wxString kDefMenuRow = wxS("Остальное.Меню прибора по умолчанию");
const wxString kDefMenuItemRow = wxS("Остальное.Пункт меню прибора по умолчанию");
constexpr int kValueMargin = 16;  // a value's text margins in the grid, both sides
const wxString kOctet = wxS("{25[0,1,2,3,4,5],2[0,1,2,3,4]#,1##,##,#}");

// An empty address would reach the block as no octets at all: refused like an incomplete one.
class AddressValidator : public wxPXPictureValidator {
  public:
    using wxPXPictureValidator::wxPXPictureValidator;
    wxObject* Clone() const override { return new AddressValidator(*this); }
    bool Validate(wxWindow* parent) override {
        auto* ctrl = wxDynamicCast(GetWindow(), wxTextCtrl);
        if (ctrl && ctrl->IsEnabled() && ctrl->GetValue().empty()) {
            ShowMessage(
                wxString::Format(wxS("'%s' is invalid input ( %s )"), wxString(), GetPicture()),
                wxS("Validation conflict"), wxOK | wxICON_EXCLAMATION, parent);
            return false;
        }
        return wxPXPictureValidator::Validate(parent);
    }
};

void SaveFailed() {
    ShowMessage(wxS("Ошибка сохранения настроек!"), wxS("Сообщение"), wxOK | wxICON_ERROR);
}

void WriteFailed() {
    ShowMessage(wxS("Ошибка записи настроек!"), wxS("Информация"), wxOK | wxICON_ERROR);
}

}  // namespace

wxBEGIN_EVENT_TABLE(SettingsFramePg, wxDialog)
    EVT_ERASE_BACKGROUND(SettingsFramePg::OnEraseBackground)
        EVT_PG_CHANGED(wxID_ANY, SettingsFramePg::OnPropertyChanged) wxEND_EVENT_TABLE()

            SettingsFramePg::SettingsFramePg(wxWindow* parent, wxWindowID id,
                                             SettingsBlock* settings, const wxString& title,
                                             const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")) {
    if (auto* frame = dynamic_cast<MyFrame*>(parent)) m_device = frame->m_device;
    const int H = GetClientSize().GetHeight();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Created in tab order; the row shows the save button first.
    auto* load = new wxButton(this, wxID_ANY, wxS("Загрузить из файла"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    auto* save = new wxButton(this, wxID_ANY, wxS("Сохранить в файл"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    auto* ok = new wxButton(this, wxID_OK, wxS("Применить"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, wxS("button"));
    auto* cancel = new wxButton(this, wxID_CANCEL, wxS("Отмена"), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, wxS("button"));
    ok->SetDefault();
    row->Add(save, 0, 0, 0);
    row->Add(load, 0, 0, 0);
    row->Add(ok, 0, 0, 0);
    row->Add(cancel, 0, 0, 0);
    save->Bind(wxEVT_BUTTON, &SettingsFramePg::OnSaveSettings, this);
    load->Bind(wxEVT_BUTTON, &SettingsFramePg::OnLoadSettings, this);
    top->Add(row, 0, wxALIGN_CENTER | wxALL, 0);
    SetSizerAndFit(top);
    const int W = row->GetSize().GetWidth();
    const int h = row->GetSize().GetHeight();

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(W, H - h),
                                wxNB_BOTTOM | wxBORDER_NONE, wxS("notebook"));
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel"));
    m_notebook->AddPage(page, wxS("Настройки"), false);
    // The grid's own refusals reach the user through the prompt; a text that the address
    // validator refused was already explained by that validator.
    m_grid = new PromptPropertyGrid(
        page, wxSize(W - 10, H - 2 * h - 10), wxPG_BOLD_MODIFIED | wxPG_TOOLTIPS,
        wxPG_VFB_STAY_IN_PROPERTY | wxPG_VFB_BEEP | wxPG_VFB_MARK_CELL | wxPG_VFB_SHOW_MESSAGE);
    // The grid fills its page: at its fixed size it left a strip beside and below it.
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(m_grid, 1, wxEXPAND, 0);
    page->SetSizer(pageSizer);

    auto* clone = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel"));
    m_notebook->AddPage(clone, wxS("Клонирование"), false);
    auto* cloneSizer = new wxBoxSizer(wxVERTICAL);
    auto* readImage = new wxButton(clone, wxID_ANY, wxS("Считать образ прибора"));
    auto* writeImage = new wxButton(clone, wxID_ANY, wxS("Записать образ прибора"));
    cloneSizer->Add(readImage, 0, wxALL | wxEXPAND, 5);
    cloneSizer->Add(writeImage, 0, wxALL | wxEXPAND, 5);
    clone->SetSizerAndFit(cloneSizer);
    readImage->Bind(wxEVT_BUTTON, &SettingsFramePg::OnReadImage, this);
    writeImage->Bind(wxEVT_BUTTON, &SettingsFramePg::OnWriteImage, this);

    auto* book = new wxBoxSizer(wxVERTICAL);
    book->Add(m_notebook, 0, wxALL | wxEXPAND, 0);
    top->Add(book, 0, wxALL | wxEXPAND, 0);
    SetSizerAndFit(top);

    FillSettingsChoices();
    m_settings = settings;
    BuildPropertyGrid();
    FitGridToTexts();
}

// The button row alone gave too narrow a grid: long labels ran under the values, and menu
// items were cut off. The notebook grows until the widest label and the widest entry of any
// list show in full.
void SettingsFramePg::FitGridToTexts() {
    m_grid->SetSplitterLeft(true);
    wxClientDC dc(m_grid);
    dc.SetFont(m_grid->GetFont());
    int widest = dc.GetTextExtent(wxS("255.255.255.255")).GetWidth();
    auto widen = [&](const wxPGChoices& list) {
        if (!list.IsOk()) return;
        for (unsigned i = 0; i < list.GetCount(); ++i)
            widest = std::max(widest, dc.GetTextExtent(list.GetLabel(i)).GetWidth());
    };
    for (wxPropertyGridIterator it = m_grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
        widen((*it)->GetChoices());
    for (const wxPGChoices& list : m_menuItemChoices) widen(list);
    // Room for the text's margins, the drop-down button of an open row and a scroll bar.
    const int scrollBar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_grid));
    const int need =
        m_grid->GetSplitterPosition() + widest + m_grid->GetRowHeight() + kValueMargin + scrollBar;
    // Never wider than the screen; a value cut off then still shows whole as a tool tip.
    const int grow = std::min(need - m_grid->GetSize().GetWidth(),
                              wxGetClientDisplayRect().GetWidth() - GetSize().GetWidth());
    if (grow <= 0) return;
    wxSize book = m_notebook->GetSize();
    book.IncBy(grow, 0);
    m_notebook->SetMinSize(book);
    m_notebook->SetSize(book);
    GetSizer()->SetSizeHints(this);
    Layout();
}

SettingsFramePg::~SettingsFramePg() {
    for (auto*& list : m_menuItemLists) {
        delete list;
        list = nullptr;
    }
}

void SettingsFramePg::FillSettingsChoices() {
    m_yesNoChoices.Add(wxS("Нет"), 0);
    m_yesNoChoices.Add(wxS("Да"), 1);
    m_interfaceChoices.Add(wxS("RS-232 (Modbus/RTU)"));
    m_interfaceChoices.Add(wxS("RS-485 (Modbus/RTU)"));
    m_interfaceChoices.Add(wxS("TCP/IP (Modbus/TCP)"));
    for (const wxString& t : BaudRateTexts) m_baudRateChoices.Add(t);
    m_parityChoices.Add(wxS("None"));
    m_parityChoices.Add(wxS("Odd"));
    m_parityChoices.Add(wxS("Even"));
    m_voltageRangeChoices.Add(wxS("400"));
    m_voltageRangeChoices.Add(wxS("100"));
    m_currentRangeChoices.Add(wxS("1 (100 для QEL-500-7)"));
    m_currentRangeChoices.Add(wxS("5 (500 для QEL-500-7)"));
    for (const wxString& t : WiringSchemeTexts) m_wiringChoices.Add(t);
    for (int i = 0; i < 10; ++i) m_menuChoices.Add(wxString::Format(wxS("%d"), i));
    for (const wxString& t : TimeZoneTexts) m_timeZoneChoices.Add(t);
    m_multiplierChoices.Add(wxS("1"));
    m_multiplierChoices.Add(wxS("10^3"));
    m_multiplierChoices.Add(wxS("10^6"));
    m_multiplierChoices.Add(wxS("10^-3"));

    for (auto*& list : m_menuItemLists) list = new wxArrayString;
    const wxString main = wxS("Главное меню");
    m_menuItemLists[0]->Add(main);
    for (const wchar_t* t :
         {L"Напряжение rms за 3 сек по фазам",
          L"Угол между первыми гармониками напряжения фаз относительно фазы L1",
          L"Сила тока по фазам", L"Угол между первыми гармониками напряжени и тока по фазам",
          L"Частота", L"Активная мощность по фазам", L"Реактивная мощность по фазам",
          L"Полная мощность по фазам", L"Суммарные мощности",
          L"Коэффициент несимметрии по нулевой последовательности",
          L"Коэффициент несимметрии по обратной последовательности",
          L"Кратковременная доза фликера по фазам", L"К-фактор по фазам"})
        m_menuItemLists[0]->Add(t);
    m_menuItemLists[1]->Add(main);
    m_menuItemLists[1]->Add(wxS("Накопленная активная энергия прямого направления"));
    m_menuItemLists[1]->Add(wxS("Накопленная активная энергия обратного направления"));
    m_menuItemLists[1]->Add(wxS("Накопленная реактивная энергия прямого направления"));
    m_menuItemLists[1]->Add(wxS("Накопленная реактивная энергия обратного направления"));
    m_menuItemLists[1]->Add(wxS("Накопленная полная энергия"));
    for (const wchar_t* kind :
         {L"активная энергия прямого направления", L"активная энергия обратного направления",
          L"реактивная энергия прямого направления", L"реактивная энергия обратного направления",
          L"полная энергия"})
        for (int phase = 1; phase <= 3; ++phase)
            m_menuItemLists[1]->Add(
                wxString::Format(wxS("Накопленная %s по фазе L%d"), kind, phase));
    m_menuItemLists[8]->Add(main);
    for (const wchar_t* t :
         {L"Версия ПО", L"Версия аппаратуры", L"Настройка яркости дисплея", L"Меню по включению",
          L"Пункт меню по включению", L"Размерность токов по включению (1, -3, 6, 3)",
          L"Размерность напряжений по включению", L"Размерность мощностей по включению",
          L"Размерность энергий по включению"})
        m_menuItemLists[8]->Add(t);
    m_menuItemLists[9]->Add(main);
    for (const wchar_t* t :
         {L"Диапазон измерения силы тока", L"Диапазон измерения напряжения", L"Время", L"Дата",
          L"Схема подключения", L"Интерфейс", L"Скорость последовательного интерфейса",
          L"Контроль четности последовательного интерфейса (E,O,_)", L"Адрес MODBUS-RTU",
          L"IP-адрес", L"Маска подсети", L"Адрес шлюза", L"id прибора", L"Порог перенапряжения",
          L"Порог провала напряжения", L"Коэффициент передачи по напряжению",
          L"Коэффициент передачи по току", L"Номинальное напряжение", L"Смена пароля"})
        m_menuItemLists[9]->Add(t);
    const wchar_t* suffix[6] = {
        L"-й гармоники напряжения фазы L1", L"-й гармоники напряжения фазы L2",
        L"-й гармоники напряжения фазы L3", L"-й гармоники тока фазы L1",
        L"-й гармоники тока фазы L2",       L"-й гармоники тока фазы L3"};
    for (int m = 2; m <= 7; ++m) m_menuItemLists[m]->Add(main);
    for (int n = 1; n <= 50; ++n)
        for (int m = 2; m <= 7; ++m)
            m_menuItemLists[m]->Add(wxString::Format(
                wxS("Коэффициент гармонической составляющей %d%s"), n, suffix[m - 2]));
    for (int k = 0; k < 10; ++k)
        for (const wxString& t : *m_menuItemLists[k]) m_menuItemChoices[k].Add(t);
}

void SettingsFramePg::BuildPropertyGrid() {
    m_grid->Freeze();
    m_grid->Clear();
    auto choice = [](const wxString& label, wxPGChoices& list) {
        return new wxEnumProperty(label, wxPG_LABEL, list, 0);
    };
    auto integer = [](const wxString& label) { return new wxIntProperty(label, wxPG_LABEL, 0); };
    auto decimal = [](const wxString& label) {
        return new wxFloatProperty(label, wxPG_LABEL, 0.0);
    };
    auto text = [](const wxString& label, const wxString& value = wxString()) {
        return new wxStringProperty(label, wxPG_LABEL, value);
    };

    wxPGProperty* cat = m_grid->Append(new wxPropertyCategory(wxS("Интерфейс")));
    m_grid->AppendIn(cat, choice(wxS("Тип"), m_interfaceChoices));
    wxPGProperty* rtu = m_grid->AppendIn(cat, text(wxS("Modbus RTU"), wxS("<composed>")));
    m_grid->SetPropertyReadOnly(rtu, true, 0);
    m_grid->AppendIn(rtu, integer(wxS("адрес")));
    m_grid->AppendIn(rtu, choice(wxS("скорость (бит/с)"), m_baudRateChoices));
    m_grid->AppendIn(rtu, choice(wxS("четность"), m_parityChoices));
    m_grid->Collapse(rtu);
    for (const wchar_t* label :
         {L"IP-адрес прибора", L"Маска подсети", L"Основной шлюз", L"DNS-сервер"})
        m_grid->AppendIn(cat, text(label));
    for (int channel = 1; channel <= 2; ++channel) {
        wxPGProperty* udp =
            m_grid->AppendIn(cat, text(wxString::Format(wxS("Параметры UDP%d"), channel)));
        m_grid->AppendIn(udp, integer(wxS("таймаут")));
        m_grid->AppendIn(udp, choice(wxS("разрешить первый пакет"), m_yesNoChoices));
        m_grid->AppendIn(udp, choice(wxS("разрешить второй пакет"), m_yesNoChoices));
        m_grid->AppendIn(udp, text(wxS("IP-адрес хоста назначения")));
        m_grid->AppendIn(udp, integer(wxS("порт назначения")));
        if (channel == 1) m_grid->AppendIn(udp, text(wxS("имя хоста назначения")));
        m_grid->Collapse(udp);
    }

    cat = m_grid->Append(new wxPropertyCategory(wxS("Сеть")));
    m_grid->AppendIn(cat, choice(wxS("Диапазон измерения напряжения,В"), m_voltageRangeChoices));
    m_grid->AppendIn(cat, choice(wxS("Диапазон измерения силы тока,A"), m_currentRangeChoices));
    m_grid->AppendIn(cat, decimal(wxS("Уставка для провала напряжения,%")));
    m_grid->AppendIn(cat, decimal(wxS("Уставка для перенапряжения,%")));
    m_grid->AppendIn(cat, choice(wxS("Тип подключения прибора"), m_wiringChoices));
    m_grid->AppendIn(cat, decimal(wxS("Номинальная частота сети,Гц")));
    m_grid->AppendIn(cat, decimal(wxS("Коэффициент передачи напряжения")));
    m_grid->AppendIn(cat, integer(wxS("Коэффициент передачи по току")));
    m_grid->AppendIn(cat, integer(wxS("Номинальное напряжение,В")));

    cat = m_grid->Append(new wxPropertyCategory(wxS("Остальное")));
    m_grid->AppendIn(cat, choice(wxS("Меню прибора по умолчанию"), m_menuChoices));
    m_grid->AppendIn(cat, choice(wxS("Пункт меню прибора по умолчанию"), m_menuItemChoices[0]));
    m_grid->AppendIn(cat, choice(wxS("Множитель тока на дисплее"), m_multiplierChoices));
    m_grid->AppendIn(cat, choice(wxS("Множитель напряжения на дисплее"), m_multiplierChoices));
    m_grid->AppendIn(cat, choice(wxS("Множитель мощности на дисплее"), m_multiplierChoices));
    m_grid->AppendIn(cat, choice(wxS("Множитель энергии на дисплее"), m_multiplierChoices));
    m_grid->AppendIn(cat, choice(wxS("Использовать SD карту"), m_yesNoChoices));
    m_grid->AppendIn(cat, choice(wxS("Отключить анализ в приборе"), m_yesNoChoices));
    m_grid->AppendIn(cat, choice(wxS("NTP временная зона"), m_timeZoneChoices));
    m_grid->AppendIn(cat, integer(wxS("NTP високосные секунды")));
    m_grid->AppendIn(cat, choice(wxS("Разрешить метки GPS"), m_yesNoChoices));

    auto set = [this](const wxString& name, const wxValidator& v) {
        if (wxPGProperty* p = m_grid->GetPropertyByName(name)) p->SetValidator(v);
    };
    // The toolkit's number validators only filter keys; the row's own range makes the grid
    // refuse an out-of-range entry when it is committed.
    auto range = [this](const wxString& name, const wxVariant& min, const wxVariant& max) {
        if (wxPGProperty* p = m_grid->GetPropertyByName(name)) {
            p->SetAttribute(wxPG_ATTR_MIN, min);
            p->SetAttribute(wxPG_ATTR_MAX, max);
        }
    };
    range(wxS("Modbus RTU.адрес"), 1L, 247L);
    range(wxS("Параметры UDP1.порт назначения"), 0L, 65535L);
    range(wxS("Параметры UDP2.порт назначения"), 0L, 65535L);
    range(wxS("Сеть.Уставка для провала напряжения,%"), 0.0, 650.0);
    range(wxS("Сеть.Уставка для перенапряжения,%"), 0.0, 650.0);
    range(wxS("Сеть.Номинальная частота сети,Гц"), 0.0, 40000.0);
    range(wxS("Сеть.Коэффициент передачи напряжения"), 1.0, 6500.0);
    range(wxS("Сеть.Коэффициент передачи по току"), 1L, 50000L);
    range(wxS("Сеть.Номинальное напряжение,В"), 0L, 1430010L);
    range(wxS("Остальное.NTP високосные секунды"), 0L, 65535L);
    wxIntegerValidator<uint8_t> rtuAddress(nullptr, wxNUM_VAL_DEFAULT);
    rtuAddress.SetRange(1, 247);
    set(wxS("Modbus RTU.адрес"), rtuAddress);
    AddressValidator ip(kOctet + wxS(".") + kOctet + wxS(".") + kOctet + wxS(".") + kOctet,
                        &m_ipValue, false);
    for (const wchar_t* name :
         {L"IP-адрес прибора", L"Маска подсети", L"Основной шлюз", L"DNS-сервер",
          L"Параметры UDP1.IP-адрес хоста назначения", L"Параметры UDP2.IP-адрес хоста назначения"})
        set(name, ip);
    wxIntegerValidator<uint16_t> port(nullptr, wxNUM_VAL_DEFAULT);
    port.SetRange(0, 65535);
    set(wxS("Параметры UDP1.порт назначения"), port);
    set(wxS("Параметры UDP2.порт назначения"), port);
    wxFloatingPointValidator<float> setpoint(2, nullptr, wxNUM_VAL_DEFAULT);
    setpoint.SetRange(0, 650);
    set(wxS("Сеть.Уставка для провала напряжения,%"), setpoint);
    set(wxS("Сеть.Уставка для перенапряжения,%"), setpoint);
    wxFloatingPointValidator<float> frequency(5, nullptr, wxNUM_VAL_DEFAULT);
    frequency.SetRange(0, 40000);
    set(wxS("Сеть.Номинальная частота сети,Гц"), frequency);
    wxFloatingPointValidator<float> ktu(1, nullptr, wxNUM_VAL_DEFAULT);
    ktu.SetRange(1, 6500);
    set(wxS("Сеть.Коэффициент передачи напряжения"), ktu);
    wxIntegerValidator<uint16_t> kti(nullptr, wxNUM_VAL_DEFAULT);
    kti.SetRange(1, 50000);
    set(wxS("Сеть.Коэффициент передачи по току"), kti);
    wxIntegerValidator<int32_t> udin(nullptr, wxNUM_VAL_DEFAULT);
    udin.SetRange(0, 1430010);
    set(wxS("Сеть.Номинальное напряжение,В"), udin);
    wxIntegerValidator<uint16_t> leap(nullptr, wxNUM_VAL_DEFAULT);
    leap.SetRange(0, 65535);
    set(wxS("Остальное.NTP високосные секунды"), leap);

    m_grid->Thaw();
    m_grid->SetFocus();
}

void SettingsFramePg::OnPropertyChanged(wxPropertyGridEvent& event) {
    wxPGProperty* menu = event.GetProperty();
    if (!menu || menu->GetName() != kDefMenuName) return;
    const int k = menu->GetChoiceSelection();
    wxPGProperty* item = m_grid->GetPropertyByName(kDefMenuItemRow);
    if (!item || k < 0 || k > 9) return;
    item->SetChoices(m_menuItemChoices[k]);
    item->SetChoiceSelection(0);
    // The item changed with the menu, so it is written back with it.
    item->SetModifiedStatus(true);
    m_grid->RefreshProperty(item);
}

void SettingsFramePg::SettingsToGrid() {
    if (!m_settings || !m_settings->valid) return;
    size_t n = 0;
    const SettingsRowConv* rows = SettingsRows(&n);
    for (size_t i = 0; i < n; ++i) {
        wxPGProperty* p = m_grid->GetPropertyByName(rows[i].name);
        if (!p) continue;
        if (p->GetName() == wxS("Пункт меню прибора по умолчанию")) {
            // Menus above 9 have no list of their own: menu 0's is offered.
            const unsigned menu = m_settings->defmenu;
            p->SetChoices(m_menuItemChoices[menu <= 9 ? menu : 0]);
        }
        wxVariant v;
        if (!rows[i].toGrid(*m_settings, &v)) continue;
        if (p->GetChoices().IsOk() && p->GetChoices().GetCount() > 0) {
            const long sel = v.GetLong();
            if (sel >= 0 && sel < long(p->GetChoices().GetCount())) p->SetChoiceSelection(int(sel));
        } else {
            p->SetValue(v);
        }
    }
    // Rows left alone write back their own words, whatever they could show.
    m_grid->ClearModifiedStatus();
    m_grid->Refresh();
}

void SettingsFramePg::GridToSettings() {
    if (!m_settings || !m_settings->valid) return;
    if (m_grid->IsEditorFocused()) m_grid->CommitChangesFromEditor();
    size_t n = 0;
    const SettingsRowConv* rows = SettingsRows(&n);
    for (size_t i = 0; i < n; ++i) {
        wxPGProperty* p = m_grid->GetPropertyByName(rows[i].name);
        if (!p || !p->HasFlag(wxPG_PROP_MODIFIED)) continue;
        wxVariant v;
        if (p->GetChoices().IsOk() && p->GetChoices().GetCount() > 0)
            v = long(p->GetChoiceSelection());
        else
            v = p->GetValue();
        if (v.IsNull() || p->GetChoiceSelection() < -1) continue;
        rows[i].fromGrid(v, m_settings);
    }
}

bool SettingsFramePg::TransferDataToWindow() {
    const bool ok = wxDialog::TransferDataToWindow();
    if (ok) SettingsToGrid();
    return ok;
}

bool SettingsFramePg::TransferDataFromWindow() {
    // An entry still open in the grid is taken first. When the grid refuses it, the dialog
    // stays open: the other rows are not sent without it.
    if (m_grid->GetSelection() && m_grid->IsEditorsValueModified() &&
        !m_grid->CommitChangesFromEditor())
        return false;
    const bool ok = wxDialog::TransferDataFromWindow();
    if (ok) GridToSettings();
    return ok;
}

bool SettingsFramePg::Connected() {
    if (!m_device) return false;
    wxCriticalSectionLocker io(m_device->m_ioLock);
    return m_device->m_connected;
}

void SettingsFramePg::OnSaveSettings(wxCommandEvent&) {
    const wxString path =
        ChooseFile(this, wxS("Выберите файл"), wxStandardPaths::Get().GetDocumentsDir(),
                   wxS("qel_500"), wxS("xml files (*.xml)|*.xml"), wxFD_SAVE, wxS("filedlg"));
    if (path.empty()) return;
    GridToSettings();
    wxXmlDocument doc;
    // An invalid record leaves the chosen file untouched.
    if (m_device->WriteDeviceSettingsXml(doc, *m_settings) != 0 || !SaveXmlDocument(doc, path))
        SaveFailed();
}

void SettingsFramePg::OnLoadSettings(wxCommandEvent&) {
    const wxString path =
        ChooseFile(this, wxS("Выберите файл"), wxStandardPaths::Get().GetDocumentsDir(), wxString(),
                   wxS("xml files (*.xml)|*.xml"), wxFD_OPEN, wxS("filedlg"));
    if (path.empty()) return;
    wxXmlDocument doc;
    {
        wxLogNull quiet;
        if (!LoadXmlDocument(doc, path)) return;
    }
    SettingsBlock loaded{};
    if (m_device->ReadDeviceSettingsXml(doc, &loaded) == 0)
        *m_settings = loaded;
    else
        ShowMessage(wxS("Ошибка загрузки настроек!"), wxS("Сообщение"), wxOK | wxICON_ERROR);
    SettingsToGrid();
}

void SettingsFramePg::OnReadImage(wxCommandEvent&) {
    if (!Connected()) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    const wxString folder =
        ChooseFolder(this, wxS("Выбор папки для сохранения полных настроек прибора"), wxString(),
                     wxDD_DEFAULT_STYLE);
    if (folder.empty()) return;

    // The profile is read before anything is written, so a failed read leaves an earlier
    // image in that folder whole.
    DeviceProfile profile{};
    int r;
    {
        wxProgressDialog progress(
            wxS("Прогресс..."), wxS("Идет чтение настроек из прибора"), 2, this,
            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        wxBusyCursor busy;
        r = ReadImageProfile(*m_device, &profile, [&progress](int step) { progress.Update(step); });
    }
    if (r != 0) {
        ShowMessage(wxS("Ошибка чтения настроек!"), wxS("Message"),
                    wxOK | wxICON_INFORMATION | wxCENTRE);
        return;
    }
    if (!SaveDeviceImage(*m_device, folder, *m_settings, profile)) SaveFailed();
}

void SettingsFramePg::OnWriteImage(wxCommandEvent&) {
    if (!Connected()) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    const wxString index = ChooseFile(this, wxS("Выберите имя файла с образом прибора"), wxString(),
                                      wxString(), wxS("IMG files (*.img)|*.img"),
                                      wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxS("filedlg"));
    if (index.empty()) {
        ShowMessage(wxS("Файл образа не выбран!"), wxS("Информация"), wxOK | wxICON_INFORMATION,
                    this);
        return;
    }
    wxLogNull quiet;
    DeviceImage image;
    switch (LoadDeviceImage(*m_device, index, &image)) {
        case ImageLoad::kLoaded:
            break;
        case ImageLoad::kSettingsUnreadable:
            ShowMessage(wxS("Ошибка открытия файла настроек!"), wxS("Информация"),
                        wxOK | wxICON_INFORMATION, this);
            return;
        case ImageLoad::kSettingsInvalid:
            ShowMessage(wxS("Ошибка загрузки настроек!"), wxS("Сообщение"), wxOK | wxICON_ERROR);
            return;
        case ImageLoad::kProfileUnreadable:
            ShowMessage(wxS("Ошибка открытия файла профиля!"), wxS("Информация"),
                        wxOK | wxICON_INFORMATION, this);
            return;
        case ImageLoad::kProfileInvalid:
            ShowMessage(wxS("Ошибка загрузки профиля!"), wxS("Информация"), wxOK | wxICON_ERROR);
            return;
    }
    const long password = AskPassword(wxString(), wxS("Запись образа в прибор"), this);
    if (password < 0) return;
    auto* frame = dynamic_cast<MyFrame*>(GetParent());
    const auto writeProfile = [frame](const DeviceProfile& profile, uint16_t pass) {
        if (frame) frame->WriteProfileToDevice(&profile, pass);  // tells its own outcome
    };
    if (!SendDeviceImage(*m_device, image, uint16_t(password), writeProfile, m_settings)) {
        WriteFailed();
        return;
    }
    SettingsToGrid();
}
