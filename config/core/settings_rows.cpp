// Conversions between the settings words and the values of the settings grid's rows.
#include "config/core/settings_rows.h"

#include <cmath>
#include <cstring>

#include <wx/tokenzr.h>

namespace {

// Maps every row of the settings grid to one field of the settings block through a table of paired
// conversions, one to a wxVariant and one back. Most rows come from four macros, for plain words,
// addresses, switches and decimals; the rest have their own lambdas where width, text or unit
// differs. A conversion back writes its own field and no other, so rows can be applied singly and
// in any order. Numbers outside a field's width are cut to its low bits and not refused, so range
// checks belong before these conversions.
constexpr double kD4 = 100000.0;  // scale code 4: nominal frequency
constexpr double kD6 = 100.0;     // scale code 6: dip and swell setpoints
// Taken from the field itself, so both name conversions follow a change of its size.
constexpr size_t kNameBytes = sizeof(SettingsBlock::udp1_lookup_name);

// Choice positions and integers travel as longs.
bool WordTo(uint16_t w, wxVariant* v) {
    *v = long(w);
    return true;
}
// Only the low 16 bits are kept: 65536 becomes 0 and -1 becomes 65535.
uint16_t Low16(const wxVariant& v) { return uint16_t(v.GetLong() & 0xFFFF); }

// Rounding is needed because decimal fractions are inexact in binary: 0.29 x 100 comes out just
// under 29 and would be cut to 28.
uint16_t Round16(const wxVariant& v, double factor) {
    return uint16_t(std::llround(v.GetDouble() * factor) & 0xFFFF);
}

// Each octet has a 16-bit word of its own, so an address takes four words.
bool AddressTo(const uint16_t* octets, wxVariant* v) {
    *v = wxString::Format(wxS("%u.%u.%u.%u"), unsigned(octets[0]), unsigned(octets[1]),
                          unsigned(octets[2]), unsigned(octets[3]));
    return true;
}

// Leading blanks, an optional sign, the leading digits; no digits reads 0.
long PieceNumber(const wxString& piece) {
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    bool negative = false;
    // Either sign is stepped over, but only a minus makes the number negative.
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    long n = 0;
    // The mask keeps a long run of digits from overflowing. It cannot change an octet, because
    // AddressFrom uses the low 8 bits only. Reading stops at the first other character, so "12a"
    // gives 12.
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
        n = (n * 10 + (piece[i].GetValue() - '0')) & 0xFFFFFF;
    return negative ? -n : n;
}

// Fewer than four numbers keep the old octets rather than sending undefined ones.
void AddressFrom(const wxVariant& v, uint16_t* octets) {
    // The zero escape character switches off wxSplit's escaping, so a backslash in the text does
    // not join two pieces.
    const wxArrayString pieces = wxSplit(v.GetString(), '.', '\0');
    if (pieces.size() < 4) return;
    // Pieces after the fourth are ignored and an empty one gives 0, so "10..0.1" becomes 10.0.0.1.
    // A number above 255 wraps: 300 becomes 44.
    for (int i = 0; i < 4; ++i) octets[i] = uint16_t(PieceNumber(pieces[i]) & 0xFF);
}

// One row of the table below: its key, its grid name and its two conversions.
// clang-format off
#define WORD_ROW(key, name)                                                                       \
    {#key, name,                                                                                  \
     [](const SettingsBlock& s, wxVariant* v) { return WordTo(s.key, v); },                       \
     [](const wxVariant& v, SettingsBlock* s) { s->key = Low16(v); }}
// The field must be an array of four words, as both conversions use elements 0 to 3.
#define ADDRESS_ROW(key, name)                                                                    \
    {#key, name,                                                                                  \
     [](const SettingsBlock& s, wxVariant* v) { return AddressTo(s.key, v); },                    \
     [](const wxVariant& v, SettingsBlock* s) { AddressFrom(v, s->key); }}
// The value stored for "on" differs by row: 1 for the first packet, 2 for the second. Any stored
// value above 0 shows as 1, and writing the row back stores the row's own "on" value, so the shown
// position is not the stored word.
#define SWITCH_ROW(key, name, on)                                                                 \
    {#key, name,                                                                                  \
     [](const SettingsBlock& s, wxVariant* v) { *v = long(s.key > 0 ? 1 : 0); return true; },     \
     [](const wxVariant& v, SettingsBlock* s) { s->key = v.GetLong() == 1 ? on : 0; }}
// The same factor serves both directions: with 100, a stored 9050 shows as 90.5 and is written
// back as 9050.
#define DECIMAL_ROW(key, name, factor)                                                            \
    {#key, name,                                                                                  \
     [](const SettingsBlock& s, wxVariant* v) { *v = double(s.key) / (factor); return true; },    \
     [](const wxVariant& v, SettingsBlock* s) { s->key = Round16(v, factor); }}
// clang-format on

const SettingsRowConv kRows[] = {
    WORD_ROW(iface, L"Тип"),
    WORD_ROW(rtuaddr, L"Modbus RTU.адрес"),
    WORD_ROW(rtubaud, L"Modbus RTU.скорость (бит/с)"),
    WORD_ROW(rtuparity, L"Modbus RTU.четность"),
    ADDRESS_ROW(ipaddr, L"IP-адрес прибора"),
    ADDRESS_ROW(netmask, L"Маска подсети"),
    ADDRESS_ROW(ipgw, L"Основной шлюз"),
    ADDRESS_ROW(ipdns, L"DNS-сервер"),
    SWITCH_ROW(udp1_map1, L"Параметры UDP1.разрешить первый пакет", 1),
    SWITCH_ROW(udp1_map2, L"Параметры UDP1.разрешить второй пакет", 2),
    ADDRESS_ROW(udp1_addr, L"Параметры UDP1.IP-адрес хоста назначения"),
    WORD_ROW(udp1_port, L"Параметры UDP1.порт назначения"),
    {"udp1_lookup_name", L"Параметры UDP1.имя хоста назначения",
     [](const SettingsBlock& s, wxVariant* v) {
         wxString text;
         // The index limit comes before the zero test, so a name that fills the whole field
         // without a closing zero is not read past its end.
         for (size_t i = 0; i < kNameBytes && s.udp1_lookup_name[i] != 0; ++i)
             text += wxUniChar(unsigned((unsigned char)s.udp1_lookup_name[i]));  // ISO-8859-1
         *v = text;
         return true;
     },
     [](const wxVariant& v, SettingsBlock* s) {
         // Byte 255 is left alone: at most 255 characters go in.
         std::memset(s->udp1_lookup_name, 0, kNameBytes - 1);
         const wxString text = v.GetString();
         // Counts bytes written, one per character. The field was zeroed just before, so a shorter
         // name leaves nothing of the old one behind it.
         size_t n = 0;
         for (auto it = text.begin(); it != text.end() && n < kNameBytes - 1; ++it) {
             // Codes up to 255 are stored as they are and match the reading above; a character
             // beyond that, such as a Cyrillic letter, has no single byte here and becomes a
             // question mark.
             const unsigned c = (*it).GetValue();
             s->udp1_lookup_name[n++] = char(c <= 0xFF ? c : '?');
         }
     }},
    SWITCH_ROW(udp2_map1, L"Параметры UDP2.разрешить первый пакет", 1),
    SWITCH_ROW(udp2_map2, L"Параметры UDP2.разрешить второй пакет", 2),
    ADDRESS_ROW(udp2_addr, L"Параметры UDP2.IP-адрес хоста назначения"),
    WORD_ROW(udp2_port, L"Параметры UDP2.порт назначения"),
    WORD_ROW(uband, L"Сеть.Диапазон измерения напряжения,В"),
    WORD_ROW(iband, L"Сеть.Диапазон измерения силы тока,A"),
    DECIMAL_ROW(dipset, L"Сеть.Уставка для провала напряжения,%", kD6),
    DECIMAL_ROW(swellset, L"Сеть.Уставка для перенапряжения,%", kD6),
    WORD_ROW(conn_typ, L"Сеть.Тип подключения прибора"),
    {"fdin", L"Сеть.Номинальная частота сети,Гц",
     [](const SettingsBlock& s, wxVariant* v) {
         *v = double(s.fdin) / kD4;
         // 50 Hz is stored as 5000000, too large for 16 bits, so this row cannot use DECIMAL_ROW,
         // which cuts to a word.
         return true;
     },
     [](const wxVariant& v, SettingsBlock* s) {
         // Rounded for the same reason as in Round16, but cut to 32 bits.
         s->fdin = uint32_t(std::llround(v.GetDouble() * kD4) & 0xFFFFFFFF);
     }},
    DECIMAL_ROW(ktu, L"Сеть.Коэффициент передачи напряжения", 10.0),
    WORD_ROW(kti, L"Сеть.Коэффициент передачи по току"),
    {"udin", L"Сеть.Номинальное напряжение,В",
     [](const SettingsBlock& s, wxVariant* v) {
         *v = long(int32_t(s.udin));
         // The signed cast shows a stored value above 2147483647 as negative; the unsigned cast on
         // the way back restores the same bits.
         return true;
     },
     [](const wxVariant& v, SettingsBlock* s) { s->udin = uint32_t(v.GetLong()); }},
    WORD_ROW(defmenu, L"Остальное.Меню прибора по умолчанию"),
    WORD_ROW(defmenuitem, L"Остальное.Пункт меню прибора по умолчанию"),
    WORD_ROW(imenuscale, L"Остальное.Множитель тока на дисплее"),
    WORD_ROW(umenuscale, L"Остальное.Множитель напряжения на дисплее"),
    WORD_ROW(pmenuscale, L"Остальное.Множитель мощности на дисплее"),
    WORD_ROW(emenuscale, L"Остальное.Множитель энергии на дисплее"),
    WORD_ROW(sd_mode, L"Остальное.Использовать SD карту"),
    WORD_ROW(analyse_on_off, L"Остальное.Отключить анализ в приборе"),
    {"time_zone", L"Остальное.NTP временная зона",
     [](const SettingsBlock& s, wxVariant* v) {
         *v = long(s.time_zone / 60);
         // The stored number is 60 times the shown one: 180 shows as 3. The division drops a
         // remainder, so a stored 90 shows as 1 and is written back as 60.
         return true;
     },
     [](const wxVariant& v, SettingsBlock* s) { s->time_zone = uint16_t(v.GetLong() * 60); }},
    WORD_ROW(leep_seconds, L"Остальное.NTP високосные секунды"),
    WORD_ROW(gps_ena, L"Остальное.Разрешить метки GPS"),
};

}  // namespace

// count must point to a valid variable, as it is written without a test. The table is static, so
// the returned pointer stays valid and needs no release, and the count follows the table when rows
// are added.
const SettingsRowConv* SettingsRows(size_t* count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}
