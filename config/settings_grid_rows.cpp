// The settings editor's grid: the texts of its choice lists, its rows and their limits.
#include <wx/propgrid/props.h>
#include <wx/textctrl.h>

#include "app/prompt.h"
#include "config/settings_frame_pg.h"
#include "device/ui/number_entry.h"
#include "device/ui/picture_validator.h"

// Supplies everything the settings grid shows before a record is loaded: choice texts, rows, and
// the limits on what can be typed. The dialog's constructor first runs FillSettingsChoices and
// then BuildPropertyGrid, which appends the rows and afterwards limits them. Rows are found again
// by name, here and in the transfers between record and grid, so the labels serve as keys as well
// as captions. Choices are exchanged by position, which makes the order of each list part of the
// data format. In this table, for example, 9600 is position 7.
const wxString BaudRateTexts[12] = {wxS("110"),   wxS("150"),   wxS("300"),   wxS("600"),
                                    wxS("1200"),  wxS("2400"),  wxS("4800"),  wxS("9600"),
                                    wxS("19200"), wxS("38400"), wxS("57600"), wxS("115200")};
const wxString WiringSchemeTexts[8] = {wxS("4L3U3I"),  wxS("4L3I"),    wxS("4L2U3I"),  wxS("3L2I"),
                                       wxS("3Lt2U3I"), wxS("3Lt2U2I"), wxS("4L3UI3I"), wxS("2L")};
// The position equals the offset in whole hours: "GMT +03:00" is entry 3.
const wxString TimeZoneTexts[13] = {
    wxS("GMT +00:00"), wxS("GMT +01:00"), wxS("GMT +02:00"), wxS("GMT +03:00"), wxS("GMT +04:00"),
    wxS("GMT +05:00"), wxS("GMT +06:00"), wxS("GMT +07:00"), wxS("GMT +08:00"), wxS("GMT +09:00"),
    wxS("GMT +10:00"), wxS("GMT +11:00"), wxS("GMT +12:00")};

// Appends to the choice members and allocates the ten item lists, so it must run exactly once per
// dialog and before BuildPropertyGrid hands the choices to the rows. A second call would double
// the entries and lose the pointers to the first lists.
void SettingsFramePg::FillSettingsChoices() {
    m_yesNoChoices.Add(wxS("Нет"), 0);
    m_yesNoChoices.Add(wxS("Да"), 1);
    // Entries added without a value are identified by their position. SettingsToGrid and
    // GridToSettings work with that position, so a new text belongs at the end; inserting one in
    // the middle would shift the meaning of stored settings.
    m_interfaceChoices.Add(wxS("RS-232 (Modbus/RTU)"));
    m_interfaceChoices.Add(wxS("RS-485 (Modbus/RTU)"));
    m_interfaceChoices.Add(wxS("TCP/IP (Modbus/TCP)"));
    for (const wxString& t : BaudRateTexts) m_baudRateChoices.Add(t);
    // The parity as the RTU row shows it ("10; 19200; чётность: чёт"); the files hold 0, 1, 2.
    m_parityChoices.Add(wxS("чётность: нет"));
    m_parityChoices.Add(wxS("чётность: нечёт"));
    m_parityChoices.Add(wxS("чётность: чёт"));
    m_voltageRangeChoices.Add(wxS("400"));
    m_voltageRangeChoices.Add(wxS("100"));
    m_currentRangeChoices.Add(wxS("1 (100 для QEL-500-7)"));
    m_currentRangeChoices.Add(wxS("5 (500 для QEL-500-7)"));
    for (const wxString& t : WiringSchemeTexts) m_wiringChoices.Add(t);
    // The ten menus match the ten item lists: OnPropertyChanged uses the selected position
    // directly as the index into m_menuItemChoices.
    for (int i = 0; i < 10; ++i) m_menuChoices.Add(wxString::Format(wxS("%d"), i));
    for (const wxString& t : TimeZoneTexts) m_timeZoneChoices.Add(t);
    // The order is not by size: 10^-3 is position 3, after 10^6. Sorting the list would change
    // which multiplier a stored number selects.
    m_multiplierChoices.Add(wxS("1"));
    m_multiplierChoices.Add(wxS("10^3"));
    m_multiplierChoices.Add(wxS("10^6"));
    m_multiplierChoices.Add(wxS("10^-3"));

    // Owned by the dialog and deleted in its destructor.
    for (auto*& list : m_menuItemLists) list = new wxArrayString;
    // Each of the ten lists starts with this entry, so position 0 exists whichever menu is chosen;
    // OnPropertyChanged relies on that when it resets the item to 0. Menu 0 continues with 13 more
    // entries at positions 1 to 13.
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
    // These follow the main entry and five totals, three phases per kind of energy. Counting kinds
    // from 0, the position is 6 + 3 * kind + (phase - 1): reactive forward energy (kind 2) on L2
    // is 6 + 6 + 1 = 13, and the last entry is 20.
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
    // Indexed by menu number minus 2: menus 2 to 4 are the voltage harmonics of L1 to L3, menus 5
    // to 7 the current harmonics of the same phases.
    const wchar_t* suffix[6] = {
        L"-й гармоники напряжения фазы L1", L"-й гармоники напряжения фазы L2",
        L"-й гармоники напряжения фазы L3", L"-й гармоники тока фазы L1",
        L"-й гармоники тока фазы L2",       L"-й гармоники тока фазы L3"};
    // Must precede the harmonics: with this entry at position 0, harmonic n lands exactly at
    // position n. Item 3 of menu 5 is therefore the 3rd current harmonic of L1, and each of these
    // lists ends at position 50.
    for (int m = 2; m <= 7; ++m) m_menuItemLists[m]->Add(main);
    for (int n = 1; n <= 50; ++n)
        for (int m = 2; m <= 7; ++m)
            m_menuItemLists[m]->Add(wxString::Format(
                wxS("Коэффициент гармонической составляющей %d%s"), n, suffix[m - 2]));
    // Runs last because it copies the texts: anything added to m_menuItemLists after this point
    // would not reach the choices the grid offers.
    for (int k = 0; k < 10; ++k)
        for (const wxString& t : *m_menuItemLists[k]) m_menuItemChoices[k].Add(t);
}

// Clears the grid first, so a rebuild does not duplicate rows. The limits come after the rows
// because they are attached to rows looked up by name. The rows hold only starting values here;
// SettingsToGrid loads the record later.
void SettingsFramePg::BuildPropertyGrid() {
    // Holds back repainting until Thaw, so the grid is not redrawn for each row.
    m_grid->Freeze();
    m_grid->Clear();
    AppendGridRows();
    LimitGridRows();
    m_grid->Thaw();
    m_grid->SetFocus();
}

// Creates the rows category by category. A row below another row is addressed as "parent.child",
// which keeps the equal labels of the two UDP groups apart. Changing a label here means changing
// it in LimitGridRows and in the names given by SettingsRows too: both lookups skip an unknown
// name silently, so the row would lose its limits or its data without an error.
void SettingsFramePg::AppendGridRows() {
    // wxPG_LABEL makes the label double as the property's name in these helpers.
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
    // "<composed>" is a special value of wxStringProperty: the row's text is then put together
    // from the values of its children.
    wxPGProperty* rtu = m_grid->AppendIn(cat, text(wxS("Modbus RTU"), wxS("<composed>")));
    // Flags 0 keep the lock from spreading to children, so address, speed and parity remain
    // editable while the combined text cannot be typed over.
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
        // Only the first channel has a host name row; the other five rows are the same in both
        // groups.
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
    // Starts with the items of menu 0, matching the initial selection of the menu row above.
    // Afterwards OnPropertyChanged and SettingsToGrid exchange the list whenever the menu differs.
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
}

// Gives rows a validator, a minimum and maximum, or both. Most numeric limits are stated twice,
// once in range and once in SetRange, and the two must be changed together; otherwise the narrower
// one decides.
void SettingsFramePg::LimitGridRows() {
    // SetValidator stores a clone, so the validators may be locals or temporaries and one object
    // can serve several rows.
    auto set = [this](const wxString& name, const wxValidator& v) {
        if (wxPGProperty* p = m_grid->GetPropertyByName(name)) p->SetValidator(v);
    };
    // The number validators refuse a wrong text with its message when the row is committed;
    // the row's own range stays as the grid's second line.
    auto range = [this](const wxString& name, const wxVariant& min, const wxVariant& max) {
        if (wxPGProperty* p = m_grid->GetPropertyByName(name)) {
            p->SetAttribute(wxPG_ATTR_MIN, min);
            p->SetAttribute(wxPG_ATTR_MAX, max);
        }
    };
    // Integer rows get long bounds and decimal rows get double bounds, following the value type of
    // the property. 1 to 247 is the range of individual device addresses in Modbus.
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
    // The typed null pointer only selects the constructor for the number's type. No variable is
    // handed over, because the value lives in the grid and GridToSettings takes it from there.
    NumberValidator rtuAddress(static_cast<uint8_t*>(nullptr));
    rtuAddress.SetRange(1, 247);
    set(wxS("Modbus RTU.адрес"), rtuAddress);
    // A row under a UDP group is named with its group: both groups have the same rows.
    auto field = [](const wxString& name) {
        // "Параметры UDP1.порт назначения" becomes "Параметры UDP1: порт назначения"; a name
        // without a dot, such as "Маска подсети", is returned unchanged.
        return name.Contains(wxS(".")) ? name.BeforeFirst('.') + wxS(": ") + name.AfterFirst('.')
                                       : name;
    };
    // All six address rows share m_ipValue as their target, so it must not be read as the address
    // of any particular row. The UDP1 host name is not in this list and gets no validator.
    for (const wchar_t* name :
         {L"IP-адрес прибора", L"Маска подсети", L"Основной шлюз", L"DNS-сервер",
          L"Параметры UDP1.IP-адрес хоста назначения", L"Параметры UDP2.IP-адрес хоста назначения"})
        set(name, AddressValidator(&m_ipValue, field(name)));
    for (const wchar_t* name :
         {L"Параметры UDP1.порт назначения", L"Параметры UDP2.порт назначения"}) {
        // The row's range of 0 to 65535 is already the full span of uint16_t, so no narrower one
        // is set here. The same holds for the leap seconds below.
        NumberValidator port(static_cast<uint16_t*>(nullptr));
        port.SetFieldName(field(name));
        set(name, port);
    }
    // One validator for both the dip and the overvoltage threshold, with the same 0 to 650 as
    // their row ranges.
    NumberValidator setpoint(static_cast<float*>(nullptr), 2);
    setpoint.SetRange(0, 650);
    set(wxS("Сеть.Уставка для провала напряжения,%"), setpoint);
    set(wxS("Сеть.Уставка для перенапряжения,%"), setpoint);
    NumberValidator frequency(static_cast<float*>(nullptr), 5);
    frequency.SetRange(0, 40000);
    set(wxS("Сеть.Номинальная частота сети,Гц"), frequency);
    NumberValidator ktu(static_cast<float*>(nullptr), 1);
    ktu.SetRange(1, 6500);
    set(wxS("Сеть.Коэффициент передачи напряжения"), ktu);
    // The upper limit of 50000 fits an unsigned 16-bit number but would not fit a signed one,
    // which ends at 32767.
    NumberValidator kti(static_cast<uint16_t*>(nullptr));
    kti.SetRange(1, 50000);
    set(wxS("Сеть.Коэффициент передачи по току"), kti);
    // Needs a 32-bit type: the upper limit of 1430010 is far above 65535.
    NumberValidator udin(static_cast<int32_t*>(nullptr));
    udin.SetRange(0, 1430010);
    set(wxS("Сеть.Номинальное напряжение,В"), udin);
    NumberValidator leap(static_cast<uint16_t*>(nullptr));
    set(wxS("Остальное.NTP високосные секунды"), leap);
    // Nothing reads or writes the time-out rows: they show their value and take no text,
    // so that none is reported as saved.
    for (const wchar_t* name : {L"Параметры UDP1.таймаут", L"Параметры UDP2.таймаут"})
        if (wxPGProperty* p = m_grid->GetPropertyByName(name)) {
            m_grid->SetPropertyReadOnly(p, true, 0);
            // Appears as the row's tooltip, because the dialog's constructor turns on
            // wxPG_EX_HELP_AS_TOOLTIPS.
            p->SetHelpString(wxS("Прибор не использует этот параметр"));
        }
}
