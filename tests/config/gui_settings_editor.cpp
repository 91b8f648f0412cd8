// The settings editor: the grid's rows and validators, the conversions between the settings
// words and the rows, settings files, the settings command and the device image, against the
// simulator.
#include <gtest/gtest.h>

#include <wx/numformatter.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <wx/dir.h>
#include <wx/log.h>
#include <wx/dcclient.h>
#include <wx/ffile.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>

#include "config/profile_writer.h"
#include "config/settings_frame_pg.h"
#include "device/device_profile.h"
#include "device/ui/number_entry.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/frame_fixture.h"
#include "support/hostile_xml.h"
#include "support/profile_compare.h"
#include "support/refused_xml.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/top_level.h"
#include "support/typed_numbers.h"

namespace {

// Reads in binary mode, so CR LF pairs stay as they are. A file that cannot be opened gives an
// empty string, the same as an empty file; comparing with known non-empty content therefore also
// proves that the file exists.
std::string FileBytes(const wxString& path) {
    wxFFile f(path, "rb");
    std::string s;
    if (f.IsOpened()) {
        s.resize(size_t(f.Length()));
        if (!s.empty()) f.Read(&s[0], s.size());
    }
    return s;
}

// Creates the file or replaces its whole content. The file is closed when the function returns, so
// the code under test can open it right away.
void WriteBytes(const wxString& path, const std::string& bytes) {
    wxFFile f(path, "wb");
    f.Write(bytes.data(), bytes.size());
}

// The dialog works on m_block through a pointer, so a test can change the record behind it. After
// changing m_block, call SettingsToGrid to show it; after changing rows, call GridToSettings to
// bring them into the record.
class SettingsEditor : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        ConnectedFrameFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function. Without this check the code
        // below would run without a connected device.
        if (HasFatalFailure()) return;
        link().GetSettings(&m_block);
        ASSERT_TRUE(m_block.valid);
        // The dialog keeps the address of m_block rather than a copy, so the record has to outlive
        // it; TearDown destroys the dialog while the fixture still exists.
        m_dialog = new SettingsFramePg(frame(), wxID_ANY, &m_block, wxS("Настройки QEL-500"));
    }
    void TearDown() override {
        // The pointer is null when SetUp stopped early, in tests that let the command open the
        // dialog, and while a test is switching devices.
        if (m_dialog) m_dialog->Destroy();
        m_dialog = nullptr;
        // A test that stopped at an ASSERT may have left a planned file failure behind; it must
        // not reach the next test.
        ClearFileFaults();
        ConnectedFrameFixture::TearDown();
    }
    // Child rows are addressed as "parent.child", as in "Modbus RTU.адрес". An unknown name gives
    // null.
    wxPGProperty* Row(const wxString& name) { return m_dialog->m_grid->GetPropertyByName(name); }
    // A change as the user makes it (validation, modified flag, changed event).
    void Change(const wxString& name, const wxVariant& v) {
        // An ASSERT here leaves only this helper: the test goes on with the row unchanged, and the
        // failure names the row.
        ASSERT_NE(Row(name), nullptr) << name;
        ASSERT_TRUE(m_dialog->m_grid->ChangePropertyValue(name, v)) << name;
    }
    // Tells whether the row would take the text, without changing the row. A missing row or one
    // without a validator counts as not accepting.
    bool Accepts(const wxString& name, const wxString& text) {
        wxPGProperty* p = Row(name);
        EXPECT_NE(p, nullptr) << name;
        if (!p || !p->GetValidator()) return false;
        // Number rows are checked on the property itself, by parsing and then by range. The value
        // goes into a local variant, so the grid keeps what it had.
        if (dynamic_cast<NumberValidator*>(p->GetValidator())) {
            // Numbers: the row's own check on commit.
            wxVariant v;
            wxPGValidationInfo info;
            return p->StringToValue(v, text, 0) && p->ValidateValue(v, info);
        }
        // The other validators work on a text control. A clone is tied to a throwaway control, so
        // the row's own validator keeps its window. The control is never given the clone, which is
        // why it is deleted here.
        auto* v = static_cast<wxValidator*>(p->GetValidator()->Clone());
        auto* ctrl = new wxTextCtrl(m_dialog, wxID_ANY);
        ctrl->ChangeValue(text);
        v->SetWindow(ctrl);
        const bool ok = v->Validate(m_dialog);
        delete v;
        ctrl->Destroy();
        return ok;
    }
    // Gives a record as the text of its settings file, so two records can be compared by what a
    // file would hold and a difference can be read in the failure output. A record that the writer
    // refuses gives "invalid".
    std::string XmlText(const SettingsBlock& b) {
        wxXmlDocument doc;
        if (link().WriteDeviceSettingsXml(doc, b) != 0) return "invalid";
        wxStringOutputStream out;
        doc.Save(out);
        return std::string(out.GetString().utf8_str());
    }
    wxString Path(const char* name) { return wxString::FromUTF8(m_files.file(name)); }
    std::vector<qelsim::Access> Writes(int from, int to) { return Writes(sim(), from, to); }
    // Finds the Modbus writes, function 16 for several registers and 6 for one, that touch
    // from..to, both ends included. A write of 4 registers at 24100 covers 24100 to 24103: it
    // matches a range starting at 24103, as 24103 < 24104, but not one starting at 24104.
    static std::vector<qelsim::Access> Writes(const qelsim::Simulator& device, int from, int to) {
        std::vector<qelsim::Access> w;
        for (const auto& a : device.Journal())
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
    // The iteration includes categories and the children of collapsed rows, so the counts do not
    // depend on what is open.
    int categories = 0, rows = 0;
    for (wxPropertyGridIterator it = g->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
        ((*it)->IsCategory() ? categories : rows)++;
    EXPECT_EQ(categories, 3);
    EXPECT_EQ(rows, 42);
    size_t n = 0;
    const SettingsRowConv* conv = SettingsRows(&n);
    // The conversions find their rows by these names, so each name in the table must exist in the
    // grid, letter for letter.
    for (size_t i = 0; i < n; ++i) EXPECT_NE(Row(conv[i].name), nullptr) << conv[i].key;
    for (const wchar_t* c : {L"Интерфейс", L"Сеть", L"Остальное"})
        EXPECT_TRUE(Row(c)->IsExpanded()) << c;
    // These rows are parents of their own child rows and start closed, unlike the three categories
    // above.
    for (const wchar_t* c : {L"Modbus RTU", L"Параметры UDP1", L"Параметры UDP2"})
        EXPECT_FALSE(Row(c)->IsExpanded()) << c;
    // The parent only shows the text put together from its children and cannot be edited; the
    // children must not take over that flag.
    EXPECT_TRUE(Row(wxS("Modbus RTU"))->HasFlag(wxPG_PROP_READONLY));
    for (const wchar_t* c :
         {L"Modbus RTU.адрес", L"Modbus RTU.скорость (бит/с)", L"Modbus RTU.четность"})
        EXPECT_FALSE(Row(c)->HasFlag(wxPG_PROP_READONLY)) << c;
    EXPECT_EQ(Row(wxS("Параметры UDP2.имя хоста назначения")), nullptr);
    EXPECT_EQ(Row(wxS("Сеть.Диапазон измерения силы тока,А")), nullptr);  // Cyrillic А
    // Cyrillic А and Latin A look alike, but the name is compared by character. The label ends in
    // the Latin letter, so a lookup typed with the Cyrillic one finds nothing.
    EXPECT_EQ(Row(wxS("Сеть.Диапазон измерения силы тока,A"))->GetLabel().Last(), 'A');
    // Choice labels are checked by index because the index is the row's value. For the time zone
    // the index is the number of hours and the record holds minutes, so index 12 stands for 720.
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
        // Changing the menu replaces the item list and puts the item back to entry 0; an index
        // kept from the earlier menu could lie past the end of a shorter list, such as going from
        // 51 items to 10.
        Change(wxS("Остальное.Меню прибора по умолчанию"), m.menu);
        EXPECT_EQ(Row(item)->GetChoices().GetCount(), m.items) << m.menu;
        EXPECT_EQ(Row(item)->GetChoiceSelection(), 0);
        EXPECT_EQ(Row(item)->GetValueAsString(), wxS("Главное меню"));
    }
    // In menu 5 the index equals the number of the harmonic, so entry 12 has to name the 12th.
    Change(wxS("Остальное.Меню прибора по умолчанию"), 5L);
    EXPECT_EQ(Row(item)->GetChoices().GetLabel(12),
              wxS("Коэффициент гармонической составляющей 12-й гармоники тока фазы L1"));
}

// The RTU row reads "address; speed; parity" with the parity in Russian words.
TEST_F(SettingsEditor, RtuRowNamesTheParityInRussian) {
    const wchar_t* const shown[3] = {L"чётность: нет", L"чётность: нечёт", L"чётность: чёт"};
    // The parity choices are 0 for none, 1 for odd and 2 for even, in the order of the expected
    // words.
    for (long p = 0; p < 3; ++p) {
        Change(wxS("Modbus RTU.четность"), wxVariant(p));
        EXPECT_EQ(Row(wxS("Modbus RTU.четность"))->GetValueAsString(), shown[p]);
        // The parent's text has to follow the child at once. Parity is its last part, so the end
        // of the text is enough to check, whatever address and speed come first.
        const wxString row = Row(wxS("Modbus RTU"))->GetValueAsString();
        EXPECT_TRUE(row.EndsWith(wxString(wxS("; ")) + shown[p])) << row;
        for (const char* english : {"None", "Odd", "Even"})
            EXPECT_FALSE(row.Contains(english)) << row;
    }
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
    // The pairs stand on both sides of a limit: 247 and 248 for the address, 50000 and 50001 for
    // the current ratio, 650 and 650.01 for the dip setting, whose smallest step is 0.01.
    for (const auto& c : cases) {
        // Numbers are typed as the desktop writes them ("650,01" under ru_RU), addresses not.
        const bool address = wxString(c.row).Contains(wxS("IP-адрес"));
        // Only numbers follow the locale. Turning the dots of an address into commas would make
        // the valid one fail as well.
        const std::string text = address ? c.text : qeltest::LocaleNumber(c.text);
        EXPECT_EQ(Accepts(c.row, wxString::FromUTF8(text)), c.ok) << c.row << " " << text;
    }
    // The refused addresses told the user why, in the row's name and in Russian.
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 3u);
    // The messages stand in the order of the refused cases in the table. A child row is named
    // after its parent, as in "Параметры UDP2: ...", because both UDP groups have rows with the
    // same label.
    const wchar_t* told[] = {
        L"IP-адрес прибора: \"192.168.0\" — нужен адрес вида 192.168.0.10",
        L"IP-адрес прибора: \"\" — нужен адрес вида 192.168.0.10",
        L"Параметры UDP2: IP-адрес хоста назначения: \"10.0.0.256\" — нужен адрес вида "
        L"192.168.0.10"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_prompt.Calls()[i].text, wxString(told[i]));
        EXPECT_EQ(m_prompt.Calls()[i].caption, wxS("Ошибка ввода"));
    }
}

TEST_F(SettingsEditor, ChangedRowsConvertToTheirWords) {
    // The record holds scaled whole numbers: the dip setting in hundredths (9000 is 90.00), the
    // voltage ratio in tenths (577 is 57.7), the frequency in steps of 0.00001 (5000000 is 50.0)
    // and the zone in minutes (180 is +03:00).
    m_block.dipset = 9000;
    m_block.ktu = 577;
    m_block.fdin = 5000000;
    // A value with the top bit set: the row holds a signed number, so it shows as negative. The
    // record must still get back the same 32 bits.
    m_block.udin = 0x80000005u;
    m_block.time_zone = 180;
    m_dialog->SettingsToGrid();
    EXPECT_DOUBLE_EQ(Row(wxS("Сеть.Уставка для провала напряжения,%"))->GetValue().GetDouble(),
                     90.0);
    EXPECT_DOUBLE_EQ(Row(wxS("Сеть.Коэффициент передачи напряжения"))->GetValue().GetDouble(),
                     57.7);
    EXPECT_LT(Row(wxS("Сеть.Номинальное напряжение,В"))->GetValue().GetLong(), 0);
    EXPECT_EQ(Row(wxS("Остальное.NTP временная зона"))->GetValueAsString(), wxS("GMT +03:00"));

    // As a float, 10.15 is really about 10.1499996. Times 100 that is 1014.99996, so the
    // conversion has to round: cutting off the fraction would give 1014 instead of 1015.
    Change(wxS("Сеть.Уставка для провала напряжения,%"), double(10.15f));
    Change(wxS("Сеть.Уставка для перенапряжения,%"), 10.1);
    Change(wxS("Сеть.Коэффициент передачи напряжения"), 5.7);
    Change(wxS("Сеть.Номинальная частота сети,Гц"), 50.0);
    // Choice 5 stands for five hours and is stored as 5 * 60 = 300 minutes.
    Change(wxS("Остальное.NTP временная зона"), 5L);
    Change(wxS("Параметры UDP1.разрешить первый пакет"), 1L);
    // Both packet rows are set to choice 1, but they store different words: 1 for the first packet
    // and 2 for the second.
    Change(wxS("Параметры UDP1.разрешить второй пакет"), 1L);
    Change(wxS("Параметры UDP2.IP-адрес хоста назначения"), wxS("10.1.2.3"));
    // Taken before the conversion: none of these words belongs to a row changed above, so the
    // conversion must leave them as they are.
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
    // A marker in the last byte of the 256-byte name. 300 characters are typed; if the conversion
    // wrote one byte too many or ended the name there, the marker would be gone.
    m_block.udp1_lookup_name[255] = 'Z';
    Change(host, wxString('h', 300));
    m_dialog->GridToSettings();
    EXPECT_EQ(std::string(m_block.udp1_lookup_name, 255), std::string(255, 'h'));
    EXPECT_EQ(m_block.udp1_lookup_name[255], 'Z');
    // Puts the terminator back before the name is read as text. With 'Z' in the last byte, reading
    // the name would run past the array.
    m_block.udp1_lookup_name[255] = 0;
    m_dialog->SettingsToGrid();
    // A short name over a long one: the old 255 letters must not show after the tenth character.
    Change(host, wxString('k', 10));
    m_dialog->GridToSettings();
    EXPECT_STREQ(m_block.udp1_lookup_name, "kkkkkkkkkk");
}

TEST_F(SettingsEditor, UnshowableWordsSurviveUntouched) {
    // Each word here is one its row has no proper form for: 330 minutes is not a whole hour,
    // address 300 is above 247, 300 does not fit an address part, and 65535 would be 655.35 %
    // where 650 is the limit.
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
    // For menu 12 the item row has 14 entries, the same number as when the dialog opens.
    EXPECT_EQ(Row(wxS("Остальное.Пункт меню прибора по умолчанию"))->GetChoices().GetCount(), 14u);
    EXPECT_EQ(Row(wxS("IP-адрес прибора"))->GetValueAsString().BeforeFirst('.', nullptr),
              wxString::Format("%u", unsigned(m_block.ipaddr[0])));
    m_dialog->GridToSettings();
    // A row the user did not change is not written back. Converting the shown text anyway would
    // replace such a word by the nearest value the row can show.
    EXPECT_EQ(std::memcmp(&before, &m_block, sizeof before), 0);
    // 780 minutes is 13 hours, and 65356 is -180 as a signed 16-bit number, three hours west. Both
    // must come through a round trip unchanged.
    for (uint16_t tz : {780, 65356}) {
        m_block.time_zone = tz;
        before = m_block;
        m_dialog->SettingsToGrid();
        m_dialog->GridToSettings();
        EXPECT_EQ(std::memcmp(&before, &m_block, sizeof before), 0) << tz;
    }

    // An invalid block is left alone both ways.
    m_block.valid = false;
    // Leaves a changed row waiting, so GridToSettings would have something to write if it did not
    // look at the valid flag first.
    Change(wxS("Сеть.Коэффициент передачи по току"), 7L);
    before = m_block;
    m_dialog->GridToSettings();
    // A value that would replace the 7 in the grid if SettingsToGrid did not look at the flag.
    m_block.kti = 9;
    m_dialog->SettingsToGrid();
    EXPECT_EQ(Row(wxS("Сеть.Коэффициент передачи по току"))->GetValue().GetLong(), 7);
    // Undoes the test's own change, so that the comparison covers only what the two conversions
    // did.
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

    // The record and the grid get a different value first, so 321 afterwards can only come from
    // the file.
    m_block.kti = 5;
    m_dialog->SettingsToGrid();
    m_prompt.PlanFile(file);
    m_dialog->OnLoadSettings(e);
    EXPECT_EQ(XmlText(saved), XmlText(m_block));
    EXPECT_EQ(Row(wxS("Сеть.Коэффициент передачи по току"))->GetValue().GetLong(), 321);

    // A file missing a key is refused; the record stays.
    std::string bytes = FileBytes(file);
    // The space after the key matters: without it the search could stop at a longer key starting
    // with the same letters.
    const size_t at = bytes.find("<ktu ");
    ASSERT_NE(at, std::string::npos);
    // Cuts the element from its "<" through its "/>", two characters, so that the file stays
    // well-formed XML and only the key is missing.
    WriteBytes(Path("b.xml"), bytes.substr(0, at) + bytes.substr(bytes.find("/>", at) + 2));
    // The file holds 321. With 77 in the record, loading even a part of the file before refusing
    // it would show in the comparison with the held copy.
    m_block.kti = 77;
    const SettingsBlock held = m_block;
    m_prompt.Clear();
    m_prompt.PlanFile(Path("b.xml"));
    m_dialog->OnLoadSettings(e);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка загрузки настроек!"));
    EXPECT_EQ(std::memcmp(&held, &m_block, sizeof held), 0);

    // A file the loader refuses before parsing, or no XML at all: the load-error box; the
    // record, the grid with an edit not yet applied, and the file unchanged.
    const wxString edited = wxS("Сеть.Коэффициент передачи по току");
    // The grid now shows 4321 while the record still holds 77. A refused file has to leave both,
    // so the loader may not refill the grid before it has accepted the whole file.
    Change(edited, 4321L);
    for (const auto& [name, refused] : qeltest::RefusedXmlFiles("DeviceSettings", bytes)) {
        WriteBytes(Path("c.xml"), refused);
        m_prompt.Clear();
        m_prompt.PlanFile(Path("c.xml"));
        m_dialog->OnLoadSettings(e);
        ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 1u) << name;
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка загрузки настроек!")) << name;
        EXPECT_EQ(m_prompt.Last().caption, wxS("Сообщение")) << name;
        EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR) << name;
        EXPECT_EQ(std::memcmp(&held, &m_block, sizeof held), 0) << name;
        EXPECT_EQ(Row(edited)->GetValue().GetLong(), 4321) << name;
        EXPECT_EQ(FileBytes(Path("c.xml")), refused) << name;
    }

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

// The editor where the settings command opens it (over the main window's page area, default
// width): the grid inside its page, every label left of the splitter in full. With
// QEL_SCREENSHOT_DIR set, both pages are also saved as pictures for a person to look at.
TEST_F(SettingsEditor, BothPagesFitAtTheDefaultSize) {
    // The fixture's dialog has the toolkit's own size and place, so it is replaced. Storing the
    // new one in m_dialog hands it to TearDown.
    m_dialog->Destroy();
    wxWindow* area = frame()->m_notebook;
    m_dialog =
        new SettingsFramePg(frame(), wxID_ANY, &m_block, wxS("Настройки QEL-500"),
                            area->GetScreenPosition(), wxSize(-1, area->GetSize().GetHeight()));
    m_dialog->Show();
    // Without a modal run the rows are filled by hand. The pumping that follows lets the layout
    // settle before sizes are read.
    m_dialog->TransferDataToWindow();
    qeltest::PumpFor(std::chrono::milliseconds(200));

    wxNotebook* book = m_dialog->m_notebook;
    ASSERT_EQ(book->GetPageCount(), 2u);
    EXPECT_TRUE(wxRect(m_dialog->GetClientSize()).Contains(book->GetRect()));
    wxPropertyGrid* g = m_dialog->m_grid;
    wxWindow* page = book->GetPage(0);
    EXPECT_TRUE(wxRect(page->GetClientSize()).Contains(g->GetRect()));
    // The containment checks above would pass for a grid squeezed flat, so it must also have room
    // for more than ten rows.
    EXPECT_GT(g->GetClientSize().GetHeight(), 10 * g->GetRowHeight());
    // Open every row, then each label must end before the splitter, and each value column
    // must be wide enough for the longest of the short values (addresses, numbers).
    g->ExpandAll();
    qeltest::PumpFor(std::chrono::milliseconds(100));
    // The grid's own measure of the narrowest label column that shows every label in full.
    const int splitter = g->GetSplitterPosition();
    g->SetSplitterLeft(true);
    EXPECT_LE(g->GetSplitterPosition(), splitter);
    // The measurement moved the splitter; it goes back because the width of the value column is
    // worked out from the position the user sees.
    g->SetSplitterPosition(splitter);
    // Every entry of every list fits the value column beside an open row's drop-down button.
    wxClientDC dc(g);
    dc.SetFont(g->GetFont());
    // What is left for text: the grid's width without the label column and without the drop-down
    // button, taken as a square as high as a row.
    const int room = g->GetClientSize().GetWidth() - splitter - g->GetRowHeight();
    std::vector<const wxPGChoices*> lists;
    for (wxPropertyGridIterator it = g->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
        if ((*it)->GetChoices().IsOk()) lists.push_back(&(*it)->GetChoices());
    // The item row holds the list of the chosen menu only. The lists for the other menus are added
    // here, so that they are measured without choosing each menu in turn.
    for (const wxPGChoices& list : m_dialog->m_menuItemChoices) lists.push_back(&list);
    for (const wxPGChoices* list : lists)
        for (unsigned i = 0; i < list->GetCount(); ++i)
            EXPECT_LE(dc.GetTextExtent(list->GetLabel(i)).GetWidth(), room) << list->GetLabel(i);
    EXPECT_LE(dc.GetTextExtent(wxS("255.255.255.255")).GetWidth(), room);
    // The dialog stays on the screen.
    EXPECT_LE(m_dialog->GetSize().GetWidth(), wxGetDisplaySize().GetWidth());

    // For the picture the grid goes back to the state in which it opens: the three categories
    // open, the parent rows inside them closed.
    g->CollapseAll();
    g->Expand(wxS("Интерфейс"));
    g->Expand(wxS("Сеть"));
    g->Expand(wxS("Остальное"));
    qeltest::Screenshot("settings_page_settings");
    g->ExpandAll();
    // Selecting the row opens its editor, so the picture also shows the drop-down button beside
    // the text.
    g->SelectProperty(wxS("Остальное.Пункт меню прибора по умолчанию"));
    qeltest::Screenshot("settings_page_settings_open");
    book->SetSelection(1);
    qeltest::PumpFor(std::chrono::milliseconds(100));
    wxWindow* clone = book->GetPage(1);
    for (wxWindow* b : clone->GetChildren()) {
        // Each child window of the page has to lie inside it and be at least as wide as its own
        // best size, or its label would be cut off.
        EXPECT_TRUE(wxRect(clone->GetClientSize()).Contains(b->GetRect())) << b->GetLabel();
        EXPECT_GE(b->GetSize().GetWidth(), b->GetBestSize().GetWidth()) << b->GetLabel();
    }
    qeltest::Screenshot("settings_page_clone");
}

// A changed row shows its label bold: the label column holds every label whole in bold as well.
TEST_F(SettingsEditor, BoldLabelsOfChangedRowsShowWhole) {
    m_dialog->Show();
    m_dialog->TransferDataToWindow();
    qeltest::PumpFor(std::chrono::milliseconds(100));
    wxPropertyGrid* g = m_dialog->m_grid;
    g->ExpandAll();
    const int splitter = g->GetSplitterPosition();
    // The narrowest column that shows every plain label whole, then what bold adds to it.
    g->SetSplitterLeft(true);
    // The narrowest column that holds the widest plain label. What bold adds to a label is put on
    // top of this: with 200 here and a label of 120 plain and 131 bold, the splitter has to stand
    // at 211 or further right. For short labels that asks for more than they need.
    const int plain = g->GetSplitterPosition();
    g->SetSplitterPosition(splitter);
    wxClientDC dc(g);
    wxFont bold = g->GetFont();
    bold.MakeBold();
    // Leaves out the categories, whose captions are not shown in the label column.
    for (wxPropertyGridIterator it = g->GetIterator(wxPG_ITERATE_PROPERTIES); !it.AtEnd(); ++it) {
        const wxString label = (*it)->GetLabel();
        dc.SetFont(g->GetFont());
        const int normal = dc.GetTextExtent(label).GetWidth();
        dc.SetFont(bold);
        EXPECT_LE(plain + dc.GetTextExtent(label).GetWidth() - normal, splitter) << label;
    }
    // As the user sees it: a changed row.
    Change(wxS("Сеть.Уставка для провала напряжения,%"), double(10.5));
    g->EnsureVisible(wxS("Сеть.Уставка для провала напряжения,%"));
    qeltest::Screenshot("settings_bold_label", m_dialog);
}

// The settings command: the dialog over the cached record, then the password and the write.
class SettingsCommand : public SettingsEditor {
  protected:
    // Skips the SetUp of SettingsEditor on purpose: m_dialog stays null and m_block empty, because
    // here the command opens the dialog itself over the cached record.
    void SetUp() override { ConnectedFrameFixture::SetUp(); }
    // Sends the command and works the dialog from inside it. The command blocks in the modal
    // dialog, so the edits are queued first and run in the dialog's event loop, followed by OK or
    // Cancel. When the function returns, the password and the write are over too.
    void RunCommand(std::function<void(SettingsFramePg*)> edit, bool ok = true) {
        // Drops the calls recorded by an earlier run. Tests plan the password before calling this,
        // so planned answers have to outlive it.
        m_prompt.Clear();
        bool seen = false;
        frame()->CallAfter([&, edit, ok] {
            SettingsFramePg* d = qeltest::FindTopLevel<SettingsFramePg>();
            // An ASSERT here leaves only the queued action. The flag set below stays false, which
            // fails the test again after the command.
            ASSERT_NE(d, nullptr);
            seen = true;
            edit(d);
            wxCommandEvent e(wxEVT_BUTTON, ok ? wxID_OK : wxID_CANCEL);
            // The event goes to the button and rises to the dialog, the same path a click takes,
            // so handlers on both are reached.
            e.SetEventObject(d->FindWindow(ok ? wxID_OK : wxID_CANCEL));
            d->FindWindow(ok ? wxID_OK : wxID_CANCEL)->ProcessWindowEvent(e);
        });
        wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
        frame()->ProcessWindowEvent(e);
        EXPECT_TRUE(seen);
    }
    // One row of each kind: a percentage in hundredths, a ratio in tenths, a choice and an
    // address. They reach the device as 8550, 123, 4 * 60 = 240 and the four words 10, 20, 30, 40.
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
    // The address takes four registers, 24203 to 24206, one for each part; checking the first and
    // the last shows that the order is right.
    EXPECT_EQ(sim().GetDevice().Applied(24203), 10);
    EXPECT_EQ(sim().GetDevice().Applied(24206), 40);
    SettingsBlock back{};
    // Reads the settings again through the link, so the values are shown to survive the way back
    // as well as the way in.
    ASSERT_EQ(link().ReadSettings(&back, true), 0);
    EXPECT_EQ(back.dipset, 8550);
    EXPECT_EQ(back.ktu, 123);
    EXPECT_EQ(back.time_zone, 240);
    EXPECT_EQ(back.udp1_addr[3], 40);
}

TEST_F(SettingsCommand, ValuesTypedAsTheDesktopWritesThemReachTheRegisters) {
    // The grid shows and reads numbers with the UI locale's separator (a comma under ru_RU).
    const wxString sep(wxNumberFormatter::GetDecimalSeparator());
    EXPECT_EQ(sep, qeltest::RussianRun() ? wxS(",") : wxS("."));
    m_prompt.PlanPassword(0);
    RunCommand([&](SettingsFramePg* d) {
        const struct {
            const wchar_t* row;
            wxString text;
        } typed[] = {{L"Сеть.Уставка для провала напряжения,%", "85" + sep + "5"},
                     {L"Сеть.Коэффициент передачи напряжения", "12" + sep + "3"},
                     {L"Сеть.Номинальная частота сети,Гц", "50" + sep + "12345"}};
        for (const auto& t : typed) {
            wxPGProperty* p = d->m_grid->GetPropertyByName(t.row);
            ASSERT_NE(p, nullptr) << t.row;
            wxVariant v;
            // Parses the text as the row would when the entry is committed. A text with the wrong
            // separator would fail here and not as a wrong value in the device.
            ASSERT_TRUE(p->StringToValue(v, t.text, 0)) << t.text;
            ASSERT_TRUE(d->m_grid->ChangePropertyValue(t.row, v)) << t.row;
        }
    });
    EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
    EXPECT_EQ(sim().GetDevice().Applied(25004), 8550);
    EXPECT_EQ(sim().GetDevice().Applied(25009), 123);
    SettingsBlock back{};
    ASSERT_EQ(link().ReadSettings(&back, true), 0);
    EXPECT_EQ(back.dipset, 8550);
    EXPECT_EQ(back.ktu, 123);
    // All five decimals have to arrive: 50.12345 is stored as 5012345.
    EXPECT_EQ(back.fdin, 5012345u);
}

TEST_F(SettingsCommand, WrongPasswordFormsLeaveTheDeviceAlone) {
    // The zone is read before the refused writes, so the later checks do not depend on the
    // simulator's starting value.
    const uint16_t zone = sim().GetDevice().Applied(19042);
    for (const char* form : {"password:settings=reject", "password:settings=stuck"}) {
        // Drops the form of the previous round, so that each form is tried alone.
        sim().ClearFaults();
        sim().AddFault(form);
        m_prompt.PlanPassword(1234);
        RunCommand(Edit);
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи настроек!")) << form;
        // 9000 is the value from before the edit, which would have made it 8550. Nothing may be
        // applied after a refused password, not even the part of the settings that would be sent
        // first.
        EXPECT_EQ(sim().GetDevice().Applied(25004), 9000) << form;
        EXPECT_EQ(sim().GetDevice().Applied(19042), zone) << form;
        EXPECT_NE(sim().GetDevice().Applied(25009), 123) << form;
    }
}

// "Применить" while an entry is still open: a refused entry keeps the dialog open with the
// grid's message; a good one is taken and written.
TEST_F(SettingsCommand, OpenEntryIsTakenOrKeepsTheDialogOpen) {
    const wxString row = wxS("Сеть.Коэффициент передачи по току");
    bool stayed = false;
    wxString refusal;
    m_prompt.PlanPassword(0);
    RunCommand([&](SettingsFramePg* d) {
        // Opens the row's editor and leaves the text there without committing it, as if the user
        // went straight from typing to the button.
        auto type = [&](const char* text) {
            ASSERT_TRUE(d->m_grid->SelectProperty(row, true));
            auto* editor = wxDynamicCast(d->m_grid->GetEditorControl(), wxTextCtrl);
            ASSERT_NE(editor, nullptr);
            // SetValue sends a text event where ChangeValue would not; the event is what makes the
            // grid count the entry as modified.
            editor->SetValue(text);
            ASSERT_TRUE(d->m_grid->IsEditorsValueModified());
        };
        // 0 is below the row's minimum of 1, so this OK must not close the dialog. The message is
        // kept in a variable because a later one takes its place as the last.
        type("0");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(d->FindWindow(wxID_OK));
        d->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
        stayed = d->IsModal() && d->IsShown();
        refusal = m_prompt.Last().text;
        // Left open too: the OK that RunCommand presses next has to commit it and end the dialog.
        type("7");
    });
    EXPECT_TRUE(stayed);
    // The row's own refusal, naming the row and what it takes.
    EXPECT_EQ(refusal,
              wxS("Коэффициент передачи по току: \"0\" — нужно целое число от 1 до 50000"));
    // The refused attempt stopped before the password question, so only the second OK asked.
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
    EXPECT_EQ(sim().GetDevice().Applied(25010), 7);
}

TEST_F(SettingsCommand, CancelAndInvalidRecordWriteNothing) {
    // The journal starts empty here and is not cleared again, so the checks for writes cover all
    // the runs up to their line.
    sim().ClearJournal();
    RunCommand(Edit);  // no password planned: cancelled
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
    // Cancelling the dialog comes before the password question, while the run above was cancelled
    // at the question itself.
    RunCommand(Edit, false);
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 0u);
    EXPECT_TRUE(Writes(1, 65535).empty());

    // Connected, but the cached record is not valid: refused after the password.
    {
        // The cached record belongs to the link and is changed under its lock. The block ends
        // before the command runs, so the lock is not held while the command uses the link.
        wxCriticalSectionLocker io(link().m_ioLock);
        link().m_settings.valid = false;
    }
    m_prompt.PlanPassword(0);
    RunCommand([](SettingsFramePg*) {});
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи настроек!"));
    EXPECT_TRUE(Writes(1, 65535).empty());
}

// Each way of closing the editor without applying, after a text typed with real keys into an
// address row and left open: the editor ends, nothing is asked or told then or after, and
// nothing reaches the device or its cached record.
TEST_F(SettingsCommand, ClosingWithoutApplyingDropsTheOpenRowQuietly) {
    enum Way { kEscape, kCancelButton, kCloseBox };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{kEscape, "Escape"}, {kCancelButton, "Отмена"}, {kCloseBox, "close box"}};
    SettingsBlock before{};
    link().GetSettings(&before);
    for (const auto& w : ways) {
        // The first text is an incomplete address that the row would refuse with a message, the
        // second one it would accept. Neither may be taken, and the first may not be complained
        // about.
        for (const char* keys : {"1.2.3", "10.1.2.3"}) {
            SCOPED_TRACE(std::string(w.name) + " after " + keys);
            sim().ClearJournal();
            m_prompt.Clear();
            bool typed = false, lost = false;
            frame()->CallAfter([&] {
                SettingsFramePg* d = nullptr;
                // Real keys reach only a window that is on the screen, so this waits for the
                // dialog to appear and not merely to exist.
                qeltest::PumpUntil([&] {
                    d = qeltest::FindTopLevel<SettingsFramePg>();
                    return d && d->IsShownOnScreen();
                });
                if (!d) return;
                wxPropertyGrid* grid = d->m_grid;
                wxUIActionSimulator sim;
                // Each early way out ends the dialog, so that the command returns; the flag for
                // typing is still false then, and the test fails below instead of hanging.
                if (!grid->SelectProperty(wxS("IP-адрес прибора"), true)) return d->EndModal(0);
                auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
                if (!editor || !qeltest::ClickInto(editor)) return d->EndModal(0);
                // Empties the field without an event, so the change the grid notices comes from
                // the real keys alone.
                editor->ChangeValue("");
                sim.Text(keys);
                // Keys arrive through the window system some time after they are sent. Closing the
                // dialog before the whole text is there would test another state.
                if (!qeltest::PumpUntil([&] { return editor->GetValue() == keys; }))
                    return d->EndModal(0);
                typed = true;
                switch (w.way) {
                    case kEscape:
                        sim.Char(WXK_ESCAPE);
                        break;
                    case kCancelButton:
                        qeltest::PressLikeAHand(d->FindWindow(wxID_CANCEL));
                        break;
                    case kCloseBox:
                        d->Close();  // what the window manager's close box sends
                        break;
                }
                // A key or click lost on the way ends the run as a failure rather than a hang.
                if (!qeltest::PumpUntil([&] { return !d->IsShown(); }, std::chrono::seconds(5))) {
                    lost = true;
                    d->EndModal(0);
                }
            });
            wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
            frame()->ProcessWindowEvent(e);
            ASSERT_TRUE(typed);
            EXPECT_FALSE(lost);
            EXPECT_EQ(qeltest::FindTopLevel<SettingsFramePg>(), nullptr);
            // Gives a late message or a delayed write time to show up before the counts are
            // checked.
            qeltest::PumpFor(std::chrono::milliseconds(100));
            EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();
            EXPECT_TRUE(Writes(1, 65535).empty());
            SettingsBlock after{};
            link().GetSettings(&after);
            // Compared as settings text, so a difference names the key that changed.
            EXPECT_EQ(XmlText(after), XmlText(before));
        }
    }
}

// Where a window really is: its origin as the X server has it, and its size.
wxRect OnScreen(wxWindow* w) { return wxRect(w->ClientToScreen(wxPoint(0, 0)), w->GetSize()); }

// The editor stands over the page area where the command puts it (the toolkit's centring on
// the main window is undone), as high as the pages and at its own default width.
TEST_F(SettingsCommand, EditorStandsOverThePageArea) {
    frame()->SetSize(1024, 768);
    qeltest::PumpFor(std::chrono::milliseconds(100));
    const wxRect area = OnScreen(frame()->m_notebook);
    wxRect editor;
    RunCommand(
        [&](SettingsFramePg* d) {
            // Moves of a window arrive from the window system later, so the position is awaited;
            // if it never matches, the wait ends and the comparison after the command fails.
            qeltest::PumpUntil([&] { return OnScreen(d).GetPosition() == area.GetPosition(); },
                               std::chrono::seconds(5));
            // Measured again after a pause, so that a later move away from the page area would be
            // noticed.
            qeltest::PumpFor(std::chrono::milliseconds(100));
            editor = OnScreen(d);
        },
        false);
    EXPECT_EQ(editor.GetPosition(), area.GetPosition());
    EXPECT_EQ(editor.height, area.height);
    EXPECT_GT(editor.width, 0);
    EXPECT_LE(editor.width, area.width);
}

// The device image between two devices: A (the fixture's simulator, report profile) and B
// (127.0.0.2, serial-line address 33, simple profile).
class SettingsImage : public SettingsEditor {
  protected:
    // Takes the place of the window that shows the formatting progress. It shows nothing and
    // answers true to each update.
    class QuietView : public FormatProgressView {
      public:
        bool Update(int) override { return true; }
        void Resume() override {}
    };
    void SetUp() override {
        // The factory is shared by the whole program. It is swapped before anything that can fail,
        // because TearDown puts back m_oldFactory even when SetUp stops early.
        m_oldFactory =
            SetFormatViewFactory([](wxWindow*) { return std::make_unique<QuietView>(); });
        SettingsEditor::SetUp();
        if (HasFatalFailure()) return;
        qelsim::Options b = qeltest::TestSimOptions();
        b.host = "127.0.0.2";
        b.rtuAddr = 33;
        b.profile = "simple";
        b.faults.push_back("format:ms=300");
        std::string error;
        m_simB = qelsim::Simulator::Start(b, &error);
        ASSERT_TRUE(m_simB) << error;
        mkdir(m_home.file("devB").c_str(), 0777);
        DeviceRecord rb = MakeRecord(*m_simB, m_home.file("devB"));
        rb.address.Hostname("127.0.0.2");
        // A is entry 0 and B entry 1 of the device list; ConnectB relies on this order.
        WriteDevList(wxString::FromUTF8(m_home.file("qelcenter2/devlist.xml")),
                     {MakeRecord(sim(), m_home.file("dev")), rb});
        m_folder = wxString::FromUTF8(m_files.path());

        // The dialog's record, which the image stores, differs from both devices.
        m_block.udp1_map1 = 1;
        m_block.udp1_map2 = 2;
        const uint16_t udp1[4] = {10, 1, 2, 3}, udp2[4] = {192, 168, 7, 9};
        std::memcpy(m_block.udp1_addr, udp1, sizeof udp1);
        std::memcpy(m_block.udp2_addr, udp2, sizeof udp2);
        m_block.udp1_port = 5005;
        m_block.udp2_map2 = 2;
        m_block.udp2_port = 6006;
        // Cleared first, so that nothing of a longer earlier name is left behind the new one.
        std::memset(m_block.udp1_lookup_name, 0, sizeof m_block.udp1_lookup_name);
        std::strcpy(m_block.udp1_lookup_name, "collector.lab");
        m_block.dipset = 8800;
        // These three belong to the interface part: type, serial address and the last part of the
        // IP address. They go into the image but must not reach B, so they differ from B's own
        // values.
        m_block.iface = 1;
        m_block.rtuaddr = 77;
        m_block.ipaddr[3] = 99;
    }
    void TearDown() override {
        // The base goes first because the main window may still be connected to B, which therefore
        // has to be running until the base has finished.
        SettingsEditor::TearDown();
        m_simB.reset();
        SetFormatViewFactory(m_oldFactory);
    }
    wxString ImageFile(const char* name) { return wxFileName(m_folder, name).GetFullPath(); }
    // Reads from whichever device is connected: A until ConnectB, B afterwards.
    DeviceProfile ReadProfileOf() {
        DeviceProfile p{};
        link().InitProfile(&p);
        EXPECT_EQ(link().ReadProfile(&p), 0);
        return p;
    }
    // Stores the image of the connected device in the test's folder: the dialog's record, the
    // device's profile and an index naming both files. The outcome is left in m_prompt.
    void ReadImage() {
        m_prompt.Clear();
        m_prompt.PlanFolder(m_folder);
        wxCommandEvent e;
        m_dialog->OnReadImage(e);
    }
    // Sends the stored image to the connected device. The two answers are planned up front: the
    // index file, then the password.
    void WriteImage(long password) {
        m_prompt.Clear();
        m_prompt.PlanFile(ImageFile("qel_500.img"));
        m_prompt.PlanPassword(password);
        wxCommandEvent e;
        m_dialog->OnWriteImage(e);
    }
    // Connects the main window to B and opens a fresh editor over B's cached record.
    void ConnectB() {
        m_dialog->Destroy();
        // If connecting fails below, TearDown must not meet the destroyed dialog.
        m_dialog = nullptr;
        wxCommandEvent connect(wxEVT_CMDLINE_ACTION, ID_CONNECT);
        connect.SetString(wxS("CmdConnect"));
        // The entry in the device list, counted from 0, so this is B.
        connect.SetInt(1);
        frame()->ProcessWindowEvent(connect);
        ASSERT_TRUE(Connected());
        link().GetSettings(&m_block);
        ASSERT_TRUE(m_block.valid);
        // B was started with serial address 33; this makes sure that the record is not A's.
        ASSERT_EQ(m_block.rtuaddr, 33);
        m_dialog = new SettingsFramePg(frame(), wxID_ANY, &m_block, wxS("Настройки QEL-500"));
        m_dialog->SettingsToGrid();
    }
    wxString Shown(const wxString& row) { return Row(row)->GetValueAsString(); }

    std::unique_ptr<qelsim::Simulator> m_simB;
    FormatViewFactory m_oldFactory;
    wxString m_folder;
};

TEST_F(SettingsImage, ReadFromAWriteIntoBKeepsBInterface) {
    // Copied now because ConnectB replaces m_block with B's record. The profile of A is read for
    // the same reason: after the switch, ReadProfileOf would give B's.
    const SettingsBlock image = m_block;
    DeviceProfile profileA = ReadProfileOf();
    ReadImage();
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u);
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Folder), 1u);
    EXPECT_EQ(m_prompt.Calls()[0].text, wxS("Выбор папки для сохранения полных настроек прибора"));

    // The index: two full paths in the folder, CR LF, no mark and no backslash.
    const std::string index = FileBytes(ImageFile("qel_500.img"));
    EXPECT_EQ(
        index,
        std::string(ImageIndexText(ImageFile("qel_500.xml"), ImageFile("qel_500.pro")).utf8_str()));
    EXPECT_EQ(index.find('\\'), std::string::npos);
    // The settings file is the dialog's record, the profile file A's profile with mode 0.
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load(ImageFile("qel_500.xml"), wxS("UTF-8")));
    SettingsBlock stored{};
    ASSERT_EQ(link().ReadDeviceSettingsXml(doc, &stored), 0);
    EXPECT_EQ(XmlText(stored), XmlText(image));
    ASSERT_TRUE(doc.Load(ImageFile("qel_500.pro"), wxS("UTF-8")));
    DeviceProfile reloaded{};
    ASSERT_EQ(link().ReadDeviceProfileXml(doc, &reloaded), 0);
    // The file stores mode 0 whatever mode the device had, so the expected copy is adjusted before
    // the comparison.
    profileA.mode = 0;
    EXPECT_TRUE(qeltest::SameProfile(reloaded, profileA));

    ConnectB();
    const SettingsBlock before = m_block;
    m_simB->ClearJournal();
    WriteImage(0);
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
    // Call 0 is the question for the file; the password question comes second.
    EXPECT_EQ(m_prompt.Calls()[1].caption, wxS("Запись образа в прибор"));
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    // Nothing of B's interface part was sent; the rest of the image was.
    EXPECT_TRUE(Writes(*m_simB, 24000, 24115).empty());
    EXPECT_FALSE(Writes(*m_simB, 24200, 24427).empty());
    qelsim::Device& b = m_simB->GetDevice();
    EXPECT_EQ(b.Applied(24050), 33);
    EXPECT_EQ(b.Applied(24000), before.iface);
    // The image has 99 in this place and 77 as the serial address; B keeps its own numbers because
    // they are how it is reached.
    EXPECT_EQ(b.Applied(24103), before.ipaddr[3]);
    EXPECT_EQ(b.Applied(25004), 8800);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.Applied(24203 + i), image.udp1_addr[i]) << i;
        EXPECT_EQ(b.Applied(24213 + i), image.udp2_addr[i]) << i;
    }
    EXPECT_EQ(b.Applied(24207), 5005);
    EXPECT_EQ(b.Applied(24217), 6006);

    // The record and the grid show B as read back: B's interface, the image's UDP part.
    EXPECT_EQ(m_block.rtuaddr, 33);
    // The dialog's record is read back from the device after the write. Showing the image's values
    // here would give an address that B does not have.
    EXPECT_EQ(std::vector<uint16_t>(m_block.ipaddr, m_block.ipaddr + 4),
              (std::vector<uint16_t>{127, 0, 0, 2}));
    EXPECT_STREQ(m_block.udp1_lookup_name, "collector.lab");
    EXPECT_EQ(m_block.udp1_map2, 2);
    EXPECT_EQ(m_block.udp2_map2, 2);
    EXPECT_EQ(Shown(wxS("IP-адрес прибора")), wxS("127.0.0.2"));
    EXPECT_EQ(Shown(wxS("Modbus RTU.адрес")), wxS("33"));
    EXPECT_EQ(Shown(wxS("Тип")), m_dialog->m_interfaceChoices.GetLabel(before.iface));
    EXPECT_EQ(Shown(wxS("Параметры UDP1.IP-адрес хоста назначения")), wxS("10.1.2.3"));
    EXPECT_EQ(Shown(wxS("Параметры UDP1.имя хоста назначения")), wxS("collector.lab"));
    EXPECT_EQ(Shown(wxS("Параметры UDP2.порт назначения")), wxS("6006"));

    // B now holds A's logs and detectors.
    EXPECT_TRUE(qeltest::SameProfile(ReadProfileOf(), profileA, kMaxDetectors, false));
}

TEST_F(SettingsImage, FailedReadOrSaveLeavesTheEarlierImage) {
    const char* names[] = {"qel_500.img", "qel_500.xml", "qel_500.pro"};
    // An earlier image that differs from any new one in every file.
    auto earlierImage = [&] {
        for (const char* n : names) WriteBytes(ImageFile(n), std::string("earlier ") + n);
    };
    // Counts every entry; the default flags of wxDir include hidden files and folders, so a
    // forgotten temporary file is not overlooked.
    auto folderFiles = [&] {
        wxDir dir(m_folder);
        wxString f;
        size_t count = 0;
        for (bool more = dir.GetFirst(&f); more; more = dir.GetNext(&f)) ++count;
        return count;
    };
    auto unchanged = [&](const std::string& where) {
        for (const char* n : names)
            EXPECT_EQ(FileBytes(ImageFile(n)), std::string("earlier ") + n) << n << " " << where;
        EXPECT_EQ(folderFiles(), 3u) << where;  // no temporary or set-aside file left behind
    };

    earlierImage();
    // The settings come from the dialog, so only reading the profile can fail. It fails part of
    // the way through, before a file may be touched.
    sim().AddFault("mb-exc:reg=20400-20599,code=4,fc=3");  // detector 2
    ReadImage();
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка чтения настроек!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Message"));
    unchanged("failed read");
    sim().ClearFaults();

    // The seam fails the 1st, 2nd, ... open, write and rename of the save, until N passes the
    // save's last step of that kind: each time the earlier image stays byte for byte, or, in
    // a folder without one, nothing is left.
    for (const bool earlier : {true, false}) {
        for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
            int n = 1;
            // There is no end condition because the number of steps is what the loop finds out.
            // The fault moves one step further each round until the save no longer reaches it.
            for (;; ++n) {
                const std::string where = std::string(earlier ? "earlier image" : "empty folder") +
                                          ", fault " + std::to_string(int(op)) + "/" +
                                          std::to_string(n);
                // Each round starts from the same folder, as the round before may have ended in
                // either state.
                if (earlier) {
                    earlierImage();
                } else {
                    for (const char* name : names)
                        if (wxFileExists(ImageFile(name))) wxRemoveFile(ImageFile(name));
                }
                FailFileOp(op, n);
                ReadImage();
                // Has to be read before the faults are cleared. A count below n means that the
                // save finished without reaching the planned fault.
                const bool hit = FileOpCount(op) >= n;
                ClearFileFaults();
                // The first round without a fault has to be a complete save: no message and a new
                // profile file. With three steps of a kind, rounds 1 to 3 fail and round 4 ends
                // the loop, so n - 1 is 3.
                if (!hit) {
                    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u) << where;
                    EXPECT_NE(FileBytes(ImageFile("qel_500.pro")), "earlier qel_500.pro");
                    break;
                }
                // The box gives the reason of the failed step below its text (a failed change
                // of a name after the file's path).
                const wxString text = m_prompt.Last().text;
                // The injected failure reports EIO, and its system text has to stand at the end of
                // the message, so the user sees the cause and not only that saving failed.
                EXPECT_TRUE(text.StartsWith(wxS("Ошибка сохранения настроек!\n")) &&
                            text.EndsWith(wxSysErrorMsgStr(EIO)) &&
                            (op != FileOp::Rename || text.Contains(m_folder + "/")))
                    << where << " " << text;
                if (earlier)
                    unchanged(where);
                else
                    EXPECT_EQ(folderFiles(), 0u) << where;
            }
            // Three files: three opens and writes, and a change of a name for each (an exchange
            // with its earlier file, or a rename in).
            EXPECT_EQ(n - 1, 3) << int(op);
        }
    }

    // The profile's rename fails and then putting the earlier settings back: the box names the
    // file that keeps them, and no index is left to load the mix as an image.
    earlierImage();
    // The first rename puts the new settings in place, the second is the profile's and fails, and
    // the third, which would bring back the earlier settings, fails too.
    FailFileOps(FileOp::Rename, {2, 3});
    ReadImage();
    ClearFileFaults();
    // Without the index the new settings and the earlier profile cannot be chosen together as an
    // image.
    EXPECT_FALSE(wxFileExists(ImageFile("qel_500.img")));
    EXPECT_EQ(FileBytes(ImageFile("qel_500.pro")), "earlier qel_500.pro");
    wxArrayString kept;
    // The kept file has the old name with something added, so it is found by pattern. The message
    // has to give its full path, or the user could not find the earlier settings.
    wxDir::GetAllFiles(m_folder, &kept, wxS("qel_500.xml.*"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileBytes(kept[0]), "earlier qel_500.xml");
    EXPECT_EQ(folderFiles(), 3u);  // the new settings, the earlier profile, the kept settings
    EXPECT_TRUE(m_prompt.Last().text.StartsWith(wxS("Ошибка сохранения настроек!\n")));
    EXPECT_TRUE(m_prompt.Last().text.Contains(wxS("сохранён под именем ") + kept[0]))
        << m_prompt.Last().text;
    // Removed so that the last check can again expect exactly three files in the folder.
    wxRemoveFile(kept[0]);

    // An invalid record stores nothing either.
    earlierImage();
    m_block.valid = false;
    ReadImage();
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка сохранения настроек!"));
    unchanged("invalid record");
}

TEST_F(SettingsImage, WrongPasswordWritesNoProfile) {
    ReadImage();
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u);
    ConnectB();
    const SettingsBlock before = m_block;
    m_simB->ClearJournal();
    // The settings come before the profile in this write, so a refused password has to stop it
    // before anything of the profile is sent.
    WriteImage(1234);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи настроек!"));
    EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR);
    EXPECT_TRUE(Writes(*m_simB, 23205, 23205).empty());
    EXPECT_TRUE(Writes(*m_simB, 20000, 22999).empty());  // no log set-up or detector
    // B's own values from before the attempt, taken from the record read when it was connected.
    EXPECT_EQ(m_simB->GetDevice().Applied(24203), before.udp1_addr[0]);
    EXPECT_EQ(m_simB->GetDevice().Applied(25004), before.dipset);
}

TEST_F(SettingsImage, RefusedImagesWriteNothing) {
    ReadImage();
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u);
    // Good copies of both files, from which each case starts again.
    const std::string settings = FileBytes(ImageFile("qel_500.xml"));
    const std::string profile = FileBytes(ImageFile("qel_500.pro"));
    // Returns the text without the first element whose start matches the tag, cut through the next
    // ">". The space in "kti " keeps longer keys from matching. A tag that is not found leaves the
    // text as it was.
    auto without = [](const std::string& text, const std::string& tag) {
        const size_t at = text.find("<" + tag);
        return at == std::string::npos ? text
                                       : text.substr(0, at) + text.substr(text.find('>', at) + 1);
    };
    const struct {
        const char* what;
        std::function<void()> spoil;
        // False plans no file, which the dialog sees as a cancelled file question.
        bool chooseFile;
        const char* text;  // nullptr: no message
    } cases[] = {
        {"no file chosen", [] {}, false, "Файл образа не выбран!"},
        {"settings file gone", [&] { wxRemoveFile(ImageFile("qel_500.xml")); }, true,
         "Ошибка открытия файла настроек!"},
        {"settings key missing",
         [&] { WriteBytes(ImageFile("qel_500.xml"), without(settings, "kti ")); }, true,
         "Ошибка загрузки настроек!"},
        {"profile file gone", [&] { wxRemoveFile(ImageFile("qel_500.pro")); }, true,
         "Ошибка открытия файла профиля!"},
        {"profile not XML", [&] { WriteBytes(ImageFile("qel_500.pro"), "<DeviceProfile"); }, true,
         "Ошибка открытия файла профиля!"},
        {"profile does not decode",
         [&] {
             // Well-formed XML with a mode that is not a number: the file opens, so the refusal
             // has to come from decoding it and carries another message than a file that cannot be
             // parsed.
             WriteBytes(ImageFile("qel_500.pro"),
                        "<DeviceProfile><ProMode mode=\"x\"/></DeviceProfile>");
         },
         true, "Ошибка загрузки профиля!"},
        {"password cancelled", [] {}, true, nullptr},
    };
    for (const auto& c : cases) {
        // Both files are restored first, so each case has exactly one thing wrong.
        WriteBytes(ImageFile("qel_500.xml"), settings);
        WriteBytes(ImageFile("qel_500.pro"), profile);
        c.spoil();
        sim().ClearJournal();
        m_prompt.Clear();
        if (c.chooseFile) m_prompt.PlanFile(ImageFile("qel_500.img"));
        wxCommandEvent e;
        m_dialog->OnWriteImage(e);
        if (c.text) {
            EXPECT_EQ(m_prompt.Last().text, wxString::FromUTF8(c.text)) << c.what;
            // The whole image is checked before the password is asked, so the user does not type
            // it for an image that will be refused.
            EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 0u) << c.what;
        } else {
            EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u) << c.what;
            // The last case uses the image unspoiled. That the question appears here shows that
            // the other cases were stopped by their own damage and not by something common to all
            // of them.
            EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u) << c.what;
        }
        EXPECT_TRUE(Writes(1, 65535).empty()) << c.what;
    }
    // Hostile files named by the image fail to open, and stay as they were (the oversize ones
    // are the image's own files, padded).
    const struct {
        const char* file;
        const char* root;
        // A reference to the good copy above, from which the oversize files are made.
        const std::string& payload;
        const char* message;
    } files[] = {{"qel_500.xml", "DeviceSettings", settings, "Ошибка открытия файла настроек!"},
                 {"qel_500.pro", "DeviceProfile", profile, "Ошибка открытия файла профиля!"}};
    for (const auto& [file, root, payload, message] : files) {
        for (const auto& [name, hostile] : qeltest::HostileXmlFiles(root, payload)) {
            WriteBytes(ImageFile("qel_500.xml"), settings);
            WriteBytes(ImageFile("qel_500.pro"), profile);
            // Written last, over one of the two good files, so the message has to name the file
            // that is really at fault.
            WriteBytes(ImageFile(file), hostile);
            m_prompt.Clear();
            m_prompt.PlanFile(ImageFile("qel_500.img"));
            wxCommandEvent e;
            m_dialog->OnWriteImage(e);
            EXPECT_EQ(m_prompt.Last().text, wxString::FromUTF8(message)) << name << " " << file;
            EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 0u) << name;
            EXPECT_EQ(FileBytes(ImageFile(file)), hostile) << name << " " << file;
        }
    }
    // The journal was last cleared before the final case of the table, so this covers that case
    // and all the hostile files.
    EXPECT_TRUE(Writes(1, 65535).empty());

    // Without a connection neither image button asks for anything.
    frame()->m_timer.Stop();
    link().Disconnect();
    // Both handlers have the same signature, so one loop serves reading and writing.
    for (auto handler : {&SettingsFramePg::OnReadImage, &SettingsFramePg::OnWriteImage}) {
        m_prompt.Clear();
        wxCommandEvent e;
        (m_dialog->*handler)(e);
        // Counts calls of every kind: the message is the only one, so neither a folder, a file nor
        // a password was asked for.
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text, wxS("Не выбран прибор!"));
        // The box belongs to the editor and not to the main window, which the open editor covers.
        EXPECT_EQ(m_prompt.Last().parent, m_dialog);
    }
}

}  // namespace
