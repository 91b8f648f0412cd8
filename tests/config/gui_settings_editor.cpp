// The settings editor: the grid's rows and validators, the conversions between the settings
// words and the rows, settings files, the settings command and the device image, against the
// simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/xml/xml.h>

#include "config/settings_frame_pg.h"
#include "device/device_profile.h"
#include "device/whole_file.h"
#include "support/frame_fixture.h"
#include "support/profile_compare.h"

namespace {

std::string FileBytes(const wxString& path) {
    wxFFile f(path, "rb");
    std::string s;
    if (f.IsOpened()) {
        s.resize(size_t(f.Length()));
        if (!s.empty()) f.Read(&s[0], s.size());
    }
    return s;
}

void WriteBytes(const wxString& path, const std::string& bytes) {
    wxFFile f(path, "wb");
    f.Write(bytes.data(), bytes.size());
}

template <class T>
T* FindShown() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w))
            if (t->IsShown()) return t;
    return nullptr;
}

class SettingsEditor : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        ConnectedFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        link().GetSettings(&m_block);
        ASSERT_TRUE(m_block.valid);
        m_dialog = new SettingsFramePg(frame(), wxID_ANY, &m_block, wxS("Настройки QEL-500"));
    }
    void TearDown() override {
        if (m_dialog) m_dialog->Destroy();
        m_dialog = nullptr;
        ClearFileFaults();
        ConnectedFrameFixture::TearDown();
    }
    wxPGProperty* Row(const wxString& name) { return m_dialog->m_grid->GetPropertyByName(name); }
    // A change as the user makes it (validation, modified flag, changed event).
    void Change(const wxString& name, const wxVariant& v) {
        ASSERT_NE(Row(name), nullptr) << name;
        ASSERT_TRUE(m_dialog->m_grid->ChangePropertyValue(name, v)) << name;
    }
    bool Accepts(const wxString& name, const wxString& text) {
        wxPGProperty* p = Row(name);
        EXPECT_NE(p, nullptr) << name;
        if (!p || !p->GetValidator()) return false;
        if (dynamic_cast<wxNumValidatorBase*>(p->GetValidator())) {
            // Numbers: the row's own check on commit.
            wxVariant v;
            wxPGValidationInfo info;
            return p->StringToValue(v, text, 0) && p->ValidateValue(v, info);
        }
        auto* v = static_cast<wxValidator*>(p->GetValidator()->Clone());
        auto* ctrl = new wxTextCtrl(m_dialog, wxID_ANY);
        ctrl->ChangeValue(text);
        v->SetWindow(ctrl);
        const bool ok = v->Validate(m_dialog);
        delete v;
        ctrl->Destroy();
        return ok;
    }
    std::string XmlText(const SettingsBlock& b) {
        wxXmlDocument doc;
        if (link().WriteDeviceSettingsXml(doc, b) != 0) return "invalid";
        wxStringOutputStream out;
        doc.Save(out);
        return std::string(out.GetString().utf8_str());
    }
    wxString Path(const char* name) { return wxString::FromUTF8(m_files.file(name)); }
    std::vector<qelsim::Access> Writes(int from, int to) {
        std::vector<qelsim::Access> w;
        for (const auto& a : sim().Journal())
            if ((a.fc == 16 || a.fc == 6) && a.first <= to && from < a.first + a.count)
                w.push_back(a);
        return w;
    }

    SettingsBlock m_block{};
    SettingsFramePg* m_dialog = nullptr;
    qeltest::TempDir m_files;
};

TEST_F(SettingsEditor, GridHoldsTheRowsInTheirStates) {
    wxPropertyGrid* g = m_dialog->m_grid;
    int categories = 0, rows = 0;
    for (wxPropertyGridIterator it = g->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
        ((*it)->IsCategory() ? categories : rows)++;
    EXPECT_EQ(categories, 3);
    EXPECT_EQ(rows, 42);
    size_t n = 0;
    const SettingsRowConv* conv = SettingsRows(&n);
    for (size_t i = 0; i < n; ++i) EXPECT_NE(Row(conv[i].name), nullptr) << conv[i].key;
    for (const wchar_t* c : {L"Интерфейс", L"Сеть", L"Остальное"})
        EXPECT_TRUE(Row(c)->IsExpanded()) << c;
    for (const wchar_t* c : {L"Modbus RTU", L"Параметры UDP1", L"Параметры UDP2"})
        EXPECT_FALSE(Row(c)->IsExpanded()) << c;
    EXPECT_TRUE(Row(wxS("Modbus RTU"))->HasFlag(wxPG_PROP_READONLY));
    for (const wchar_t* c :
         {L"Modbus RTU.адрес", L"Modbus RTU.скорость (бит/с)", L"Modbus RTU.четность"})
        EXPECT_FALSE(Row(c)->HasFlag(wxPG_PROP_READONLY)) << c;
    EXPECT_EQ(Row(wxS("Параметры UDP2.имя хоста назначения")), nullptr);
    EXPECT_EQ(Row(wxS("Сеть.Диапазон измерения силы тока,А")), nullptr);  // Cyrillic А
    EXPECT_EQ(Row(wxS("Сеть.Диапазон измерения силы тока,A"))->GetLabel().Last(), 'A');
    EXPECT_EQ(Row(wxS("Modbus RTU.скорость (бит/с)"))->GetChoices().GetLabel(11), wxS("115200"));
    EXPECT_EQ(Row(wxS("Остальное.NTP временная зона"))->GetChoices().GetLabel(12),
              wxS("GMT +12:00"));

    // The item list follows the menu chosen by the user.
    const wxString item = wxS("Остальное.Пункт меню прибора по умолчанию");
    EXPECT_EQ(Row(item)->GetChoices().GetCount(), 14u);
    const struct {
        long menu;
        unsigned items;
    } menus[] = {{1, 21}, {3, 51}, {8, 10}, {9, 20}};
    for (const auto& m : menus) {
        Change(wxS("Остальное.Меню прибора по умолчанию"), m.menu);
        EXPECT_EQ(Row(item)->GetChoices().GetCount(), m.items) << m.menu;
        EXPECT_EQ(Row(item)->GetChoiceSelection(), 0);
        EXPECT_EQ(Row(item)->GetValueAsString(), wxS("Главное меню"));
    }
    Change(wxS("Остальное.Меню прибора по умолчанию"), 5L);
    EXPECT_EQ(Row(item)->GetChoices().GetLabel(12),
              wxS("Коэффициент гармонической составляющей 12-й гармоники тока фазы L1"));
}

TEST_F(SettingsEditor, ValidatorsAcceptAndRefuseTheirLimits) {
    const struct {
        const wchar_t* row;
        const char* text;
        bool ok;
    } cases[] = {
        {L"Modbus RTU.адрес", "1", true},
        {L"Modbus RTU.адрес", "247", true},
        {L"Modbus RTU.адрес", "0", false},
        {L"Modbus RTU.адрес", "248", false},
        {L"Сеть.Коэффициент передачи по току", "0", false},
        {L"Сеть.Коэффициент передачи по току", "50000", true},
        {L"Сеть.Коэффициент передачи по току", "50001", false},
        {L"Сеть.Номинальное напряжение,В", "1430010", true},
        {L"Сеть.Номинальное напряжение,В", "1430011", false},
        {L"Сеть.Уставка для провала напряжения,%", "650", true},
        {L"Сеть.Уставка для провала напряжения,%", "650.01", false},
        {L"Сеть.Номинальная частота сети,Гц", "50.12345", true},
        {L"Сеть.Коэффициент передачи напряжения", "0.9", false},
        {L"Параметры UDP1.порт назначения", "65535", true},
        {L"IP-адрес прибора", "192.168.0.10", true},
        {L"IP-адрес прибора", "192.168.0", false},
        {L"IP-адрес прибора", "", false},
        {L"Параметры UDP2.IP-адрес хоста назначения", "10.0.0.256", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Accepts(c.row, wxString::FromUTF8(c.text)), c.ok) << c.row << " " << c.text;
    // The refused addresses told the user why.
    EXPECT_GE(m_prompt.Count(ScriptedPrompt::Kind::Message), 2u);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Validation conflict"));
}

TEST_F(SettingsEditor, ChangedRowsConvertToTheirWords) {
    m_block.dipset = 9000;
    m_block.ktu = 577;
    m_block.fdin = 5000000;
    m_block.udin = 0x80000005u;
    m_block.time_zone = 180;
    m_dialog->SettingsToGrid();
    EXPECT_DOUBLE_EQ(Row(wxS("Сеть.Уставка для провала напряжения,%"))->GetValue().GetDouble(),
                     90.0);
    EXPECT_DOUBLE_EQ(Row(wxS("Сеть.Коэффициент передачи напряжения"))->GetValue().GetDouble(),
                     57.7);
    EXPECT_LT(Row(wxS("Сеть.Номинальное напряжение,В"))->GetValue().GetLong(), 0);
    EXPECT_EQ(Row(wxS("Остальное.NTP временная зона"))->GetValueAsString(), wxS("GMT +03:00"));

    Change(wxS("Сеть.Уставка для провала напряжения,%"), double(10.15f));
    Change(wxS("Сеть.Уставка для перенапряжения,%"), 10.1);
    Change(wxS("Сеть.Коэффициент передачи напряжения"), 5.7);
    Change(wxS("Сеть.Номинальная частота сети,Гц"), 50.0);
    Change(wxS("Остальное.NTP временная зона"), 5L);
    Change(wxS("Параметры UDP1.разрешить первый пакет"), 1L);
    Change(wxS("Параметры UDP1.разрешить второй пакет"), 1L);
    Change(wxS("Параметры UDP2.IP-адрес хоста назначения"), wxS("10.1.2.3"));
    const uint16_t untouched[] = {m_block.udp1_tout, m_block.udp2_tout, m_block.sd_state,
                                  m_block.ram_limit};
    const uint32_t size = m_block.sd_size;
    const int32_t exps[] = {m_block.mbscale_u, m_block.mbscale_i, m_block.mbscale_p};
    m_dialog->GridToSettings();
    EXPECT_EQ(m_block.dipset, 1015);
    EXPECT_EQ(m_block.swellset, 1010);
    EXPECT_EQ(m_block.ktu, 57);
    EXPECT_EQ(m_block.fdin, 5000000u);
    EXPECT_EQ(m_block.time_zone, 300);
    EXPECT_EQ(m_block.udp1_map1, 1);
    EXPECT_EQ(m_block.udp1_map2, 2);
    EXPECT_EQ(m_block.udin, 0x80000005u);  // unchanged: the bits of a value >= 2^31 survive
    EXPECT_EQ((std::vector<uint16_t>(m_block.udp2_addr, m_block.udp2_addr + 4)),
              (std::vector<uint16_t>{10, 1, 2, 3}));
    EXPECT_EQ(m_block.udp1_tout, untouched[0]);
    EXPECT_EQ(m_block.udp2_tout, untouched[1]);
    EXPECT_EQ(m_block.sd_state, untouched[2]);
    EXPECT_EQ(m_block.ram_limit, untouched[3]);
    EXPECT_EQ(m_block.sd_size, size);
    EXPECT_EQ(m_block.mbscale_u, exps[0]);
    EXPECT_EQ(m_block.mbscale_i, exps[1]);
    EXPECT_EQ(m_block.mbscale_p, exps[2]);

    // Host names: at most 255 characters go in, byte 255 is never written.
    const wxString host = wxS("Параметры UDP1.имя хоста назначения");
    m_block.udp1_lookup_name[255] = 'Z';
    Change(host, wxString('h', 300));
    m_dialog->GridToSettings();
    EXPECT_EQ(std::string(m_block.udp1_lookup_name, 255), std::string(255, 'h'));
    EXPECT_EQ(m_block.udp1_lookup_name[255], 'Z');
    m_block.udp1_lookup_name[255] = 0;
    m_dialog->SettingsToGrid();
    Change(host, wxString('k', 10));
    m_dialog->GridToSettings();
    EXPECT_STREQ(m_block.udp1_lookup_name, "kkkkkkkkkk");
}

TEST_F(SettingsEditor, UnshowableWordsSurviveUntouched) {
    m_block.time_zone = 330;
    m_block.rtubaud = 12;
    m_block.rtuaddr = 300;
    m_block.ipaddr[1] = 300;
    m_block.iface = 7;
    m_block.defmenu = 12;
    m_block.defmenuitem = 3;
    m_block.udp1_map1 = 5;
    m_block.dipset = 65535;
    SettingsBlock before = m_block;
    m_dialog->SettingsToGrid();
    EXPECT_EQ(Row(wxS("Остальное.Пункт меню прибора по умолчанию"))->GetChoices().GetCount(), 14u);
    EXPECT_EQ(Row(wxS("IP-адрес прибора"))->GetValueAsString().BeforeFirst('.', nullptr),
              wxString::Format("%u", unsigned(m_block.ipaddr[0])));
    m_dialog->GridToSettings();
    EXPECT_EQ(std::memcmp(&before, &m_block, sizeof before), 0);
    for (uint16_t tz : {780, 65356}) {
        m_block.time_zone = tz;
        before = m_block;
        m_dialog->SettingsToGrid();
        m_dialog->GridToSettings();
        EXPECT_EQ(std::memcmp(&before, &m_block, sizeof before), 0) << tz;
    }

    // An invalid block is left alone both ways.
    m_block.valid = false;
    Change(wxS("Сеть.Коэффициент передачи по току"), 7L);
    before = m_block;
    m_dialog->GridToSettings();
    m_block.kti = 9;
    m_dialog->SettingsToGrid();
    EXPECT_EQ(Row(wxS("Сеть.Коэффициент передачи по току"))->GetValue().GetLong(), 7);
    m_block.kti = before.kti;
    EXPECT_EQ(std::memcmp(&before, &m_block, sizeof before), 0);
}

TEST_F(SettingsEditor, SettingsFilesSaveLoadAndFailWhole) {
    const wxString file = Path("a.xml");
    m_block.kti = 321;
    m_dialog->SettingsToGrid();
    m_prompt.PlanFile(file);
    wxCommandEvent e;
    m_dialog->OnSaveSettings(e);
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u);
    EXPECT_EQ(m_prompt.Calls()[0].defaultFile, wxS("qel_500"));
    const SettingsBlock saved = m_block;

    m_block.kti = 5;
    m_dialog->SettingsToGrid();
    m_prompt.PlanFile(file);
    m_dialog->OnLoadSettings(e);
    EXPECT_EQ(XmlText(saved), XmlText(m_block));
    EXPECT_EQ(Row(wxS("Сеть.Коэффициент передачи по току"))->GetValue().GetLong(), 321);

    // A file missing a key is refused; the record stays.
    std::string bytes = FileBytes(file);
    const size_t at = bytes.find("<ktu ");
    ASSERT_NE(at, std::string::npos);
    WriteBytes(Path("b.xml"), bytes.substr(0, at) + bytes.substr(bytes.find("/>", at) + 2));
    m_block.kti = 77;
    const SettingsBlock held = m_block;
    m_prompt.Clear();
    m_prompt.PlanFile(Path("b.xml"));
    m_dialog->OnLoadSettings(e);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка загрузки настроек!"));
    EXPECT_EQ(std::memcmp(&held, &m_block, sizeof held), 0);

    // A failed write leaves the old file byte-identical, with the message.
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        m_prompt.Clear();
        FailFileOp(op, 1);
        m_prompt.PlanFile(file);
        m_dialog->OnSaveSettings(e);
        ClearFileFaults();
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка сохранения настроек!"));
        EXPECT_EQ(m_prompt.Last().caption, wxS("Сообщение"));
        EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR);
        EXPECT_EQ(FileBytes(file), bytes);
    }
    // An invalid record leaves the chosen file untouched.
    m_block.valid = false;
    m_prompt.Clear();
    m_prompt.PlanFile(file);
    m_dialog->OnSaveSettings(e);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка сохранения настроек!"));
    EXPECT_EQ(FileBytes(file), bytes);
}

TEST(SettingsImageIndex, LineEndsAndMarkReadTheSame) {
    qeltest::TempDir dir;
    const wxString a = wxS("/tmp/образ/qel_500.xml"), b = wxS("/tmp/образ/qel_500.pro");
    const wxString text = ImageIndexText(a, b);
    EXPECT_EQ(text, a + wxS("\r\n") + b + wxS("\r\n"));
    const std::string utf = std::string(a.utf8_str()), putf = std::string(b.utf8_str());
    for (const std::string& bytes :
         {utf + "\r\n" + putf + "\r\n", utf + "\n" + putf + "\n", utf + "\r" + putf,
          "\xEF\xBB\xBF" + utf + "\r\n" + putf + "\r\n"}) {
        const wxString path = wxString::FromUTF8(dir.file("i.img"));
        WriteBytes(path, bytes);
        wxString s, p;
        ASSERT_TRUE(ReadImageIndex(path, &s, &p));
        EXPECT_EQ(s, a);
        EXPECT_EQ(p, b);
    }
}

// The settings command: the dialog over the cached record, then the password and the write.
class SettingsCommand : public SettingsEditor {
  protected:
    void SetUp() override { ConnectedFrameFixture::SetUp(); }
    void RunCommand(std::function<void(SettingsFramePg*)> edit, bool ok = true) {
        m_prompt.Clear();
        bool seen = false;
        frame()->CallAfter([&, edit, ok] {
            SettingsFramePg* d = FindShown<SettingsFramePg>();
            ASSERT_NE(d, nullptr);
            seen = true;
            edit(d);
            wxCommandEvent e(wxEVT_BUTTON, ok ? wxID_OK : wxID_CANCEL);
            e.SetEventObject(d->FindWindow(ok ? wxID_OK : wxID_CANCEL));
            d->FindWindow(ok ? wxID_OK : wxID_CANCEL)->ProcessWindowEvent(e);
        });
        wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
        frame()->ProcessWindowEvent(e);
        EXPECT_TRUE(seen);
    }
    static void Edit(SettingsFramePg* d) {
        wxPropertyGrid* g = d->m_grid;
        g->ChangePropertyValue(wxS("Сеть.Уставка для провала напряжения,%"), 85.5);
        g->ChangePropertyValue(wxS("Сеть.Коэффициент передачи напряжения"), 12.3);
        g->ChangePropertyValue(wxS("Остальное.NTP временная зона"), 4L);
        g->ChangePropertyValue(wxS("Параметры UDP1.IP-адрес хоста назначения"), wxS("10.20.30.40"));
    }
};

TEST_F(SettingsCommand, RightPasswordWritesTheChangedRows) {
    m_prompt.PlanPassword(0);
    RunCommand(Edit);
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
    EXPECT_EQ(m_prompt.Calls()[0].text, wxS("Запись настроек в прибор"));
    EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
    EXPECT_EQ(sim().GetDevice().Applied(25004), 8550);
    EXPECT_EQ(sim().GetDevice().Applied(25009), 123);
    EXPECT_EQ(sim().GetDevice().Applied(19042), 240);
    EXPECT_EQ(sim().GetDevice().Applied(24203), 10);
    EXPECT_EQ(sim().GetDevice().Applied(24206), 40);
    SettingsBlock back{};
    ASSERT_EQ(link().ReadSettings(&back, true), 0);
    EXPECT_EQ(back.dipset, 8550);
    EXPECT_EQ(back.ktu, 123);
    EXPECT_EQ(back.time_zone, 240);
    EXPECT_EQ(back.udp1_addr[3], 40);
}

TEST_F(SettingsCommand, WrongPasswordFormsLeaveTheDeviceAlone) {
    const uint16_t zone = sim().GetDevice().Applied(19042);
    for (const char* form : {"password:settings=reject", "password:settings=stuck"}) {
        sim().ClearFaults();
        sim().AddFault(form);
        m_prompt.PlanPassword(1234);
        RunCommand(Edit);
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи настроек!")) << form;
        EXPECT_EQ(sim().GetDevice().Applied(25004), 9000) << form;
        EXPECT_EQ(sim().GetDevice().Applied(19042), zone) << form;
        EXPECT_NE(sim().GetDevice().Applied(25009), 123) << form;
    }
}

TEST_F(SettingsCommand, CancelAndInvalidRecordWriteNothing) {
    sim().ClearJournal();
    RunCommand(Edit);  // no password planned: cancelled
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
    RunCommand(Edit, false);
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 0u);
    EXPECT_TRUE(Writes(1, 65535).empty());

    // Connected, but the cached record is not valid: refused after the password.
    {
        wxCriticalSectionLocker io(link().m_ioLock);
        link().m_settings.valid = false;
    }
    m_prompt.PlanPassword(0);
    RunCommand([](SettingsFramePg*) {});
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи настроек!"));
    EXPECT_TRUE(Writes(1, 65535).empty());
}

}  // namespace
