// The settings file: root DeviceSettings with one element per key, each with one attribute
// `value`, in the order of the presence bits.
#include <wx/socket.h>
#include <wx/string.h>
#include <wx/tokenzr.h>
#include <wx/xml/xml.h>

#include <cstring>
#include <vector>

#include "device/device_profile.h"
#include "device/xml_numbers.h"

namespace {

// Chooses both the text form of a value and the type behind Key::field.
enum class Kind { Word, Long, Exponent, Address, Name };

// Ties a file key to its storage. The field points into the block given to Keys, so a key must not
// outlive that block.
struct Key {
    const char* name;
    Kind kind;
    void* field;  // uint16_t, uint16_t[4], uint32_t, int32_t or char[256] by kind
};

// The 42 keys in file order; index = presence bit.
std::vector<Key> Keys(SettingsBlock& s) {
    // The position here is the bit in presenceMask: iface is bit 0, mbscale_u is bit 39. Inserting
    // or moving a key shifts the bits after it, and a change in their number also needs new
    // starting masks in ReadSettingsXml.
    return {
        {"iface", Kind::Word, &s.iface},
        {"rtuaddr", Kind::Word, &s.rtuaddr},
        {"rtubaud", Kind::Word, &s.rtubaud},
        {"rtuparity", Kind::Word, &s.rtuparity},
        {"ipaddr", Kind::Address, s.ipaddr},
        {"netmask", Kind::Address, s.netmask},
        {"ipgw", Kind::Address, s.ipgw},
        {"ipdns", Kind::Address, s.ipdns},
        {"udp1_tout", Kind::Word, &s.udp1_tout},
        {"udp1_map1", Kind::Word, &s.udp1_map1},
        {"udp1_map2", Kind::Word, &s.udp1_map2},
        {"udp1_addr", Kind::Address, s.udp1_addr},
        {"udp1_port", Kind::Word, &s.udp1_port},
        {"udp2_tout", Kind::Word, &s.udp2_tout},
        {"udp2_map1", Kind::Word, &s.udp2_map1},
        {"udp2_map2", Kind::Word, &s.udp2_map2},
        {"udp2_addr", Kind::Address, s.udp2_addr},
        {"udp2_port", Kind::Word, &s.udp2_port},
        {"udp1_lookup_name", Kind::Name, s.udp1_lookup_name},
        {"uband", Kind::Word, &s.uband},
        {"iband", Kind::Word, &s.iband},
        {"dipset", Kind::Word, &s.dipset},
        {"swellset", Kind::Word, &s.swellset},
        {"conn_typ", Kind::Word, &s.conn_typ},
        {"fdin", Kind::Long, &s.fdin},
        {"ktu", Kind::Word, &s.ktu},
        {"kti", Kind::Word, &s.kti},
        {"udin", Kind::Long, &s.udin},
        {"defmenu", Kind::Word, &s.defmenu},
        {"defmenuitem", Kind::Word, &s.defmenuitem},
        {"imenuscale", Kind::Word, &s.imenuscale},
        {"umenuscale", Kind::Word, &s.umenuscale},
        {"pmenuscale", Kind::Word, &s.pmenuscale},
        {"emenuscale", Kind::Word, &s.emenuscale},
        {"sd_mode", Kind::Word, &s.sd_mode},
        {"analyse_on_off", Kind::Word, &s.analyse_on_off},
        {"time_zone", Kind::Word, &s.time_zone},
        {"leep_seconds", Kind::Word, &s.leep_seconds},
        {"gps_ena", Kind::Word, &s.gps_ena},
        {"mbscale_u", Kind::Exponent, &s.mbscale_u},
        {"mbscale_i", Kind::Exponent, &s.mbscale_i},
        {"mbscale_p", Kind::Exponent, &s.mbscale_p},
    };
}

// Must equal the size of udp1_lookup_name, since the helpers see only a bare pointer.
constexpr int kNameBytes = 256;

// Reads the field through the type its kind promises; a wrong kind in the table would read the
// wrong bytes.
wxString FormatValue(const Key& k) {
    switch (k.kind) {
        case Kind::Word:
            return wxString::Format("%u", unsigned(*static_cast<uint16_t*>(k.field)));
        case Kind::Long:
            return wxString::Format("%u", *static_cast<uint32_t*>(k.field));
        case Kind::Exponent:
            return wxString::Format("%d", *static_cast<int32_t*>(k.field));
        case Kind::Address: {
            const uint16_t* w = static_cast<uint16_t*>(k.field);
            return wxString::Format("%u.%u.%u.%u", w[0], w[1], w[2], w[3]);
        }
        case Kind::Name: {
            const char* bytes = static_cast<char*>(k.field);
            wxString s;
            // A full field has no closing zero, so the length is checked before the byte. The cast
            // keeps byte 0xE9 as character 0xE9 instead of a negative value.
            for (int i = 0; i < kNameBytes && bytes[i] != 0; ++i)
                s += wxUniChar(unsigned((unsigned char)bytes[i]));  // ISO-8859-1
            return s;
        }
    }
    return wxString();
}

// An address text as the system resolver sees it: numeric forms first, then a host name.
// Never fails: an empty text is 0.0.0.0, an unusable one 255.255.255.255.
void StoreAddress(const wxString& text, uint16_t* w) {
    // These stay in place when the name does not resolve, which gives 255.255.255.255.
    unsigned octets[4] = {255, 255, 255, 255};
    if (text.empty()) {
        for (unsigned& o : octets) o = 0;
    } else {
        wxIPV4address addr;
        // A host name may need a network lookup, so reading a settings file can wait here.
        if (addr.Hostname(text)) {
            wxStringTokenizer tok(addr.IPAddress(), ".");
            for (int i = 0; i < 4 && tok.HasMoreTokens(); ++i) {
                unsigned long v = 255;
                tok.GetNextToken().ToULong(&v);
                octets[i] = unsigned(v & 0xFF);
            }
        }
    }
    for (int i = 0; i < 4; ++i) w[i] = uint16_t(octets[i]);
}

// Characters as ISO-8859-1 bytes from the start of the field; a longer text is cut at
// the field's end and characters outside ISO-8859-1 become '?'.
void StoreName(const wxString& text, char* field) {
    std::memset(field, 0, kNameBytes);  // a repeated key wins whole
    int n = 0;
    // A text of 256 characters or more fills the field and leaves no closing zero; FormatValue
    // allows for that.
    for (wxString::const_iterator it = text.begin(); it != text.end() && n < kNameBytes; ++it) {
        unsigned c = (*it).GetValue();
        field[n++] = char(c <= 0xFF ? c : '?');
    }
}

}  // namespace

// Returns 1 for an invalid block before touching doc, otherwise 0.
int WriteSettingsXml(wxXmlDocument& doc, const SettingsBlock& block) {
    if (!block.valid) return 1;
    // Keys needs a block it can point into for writing, so the const one is copied; the copy must
    // live until the loop ends.
    SettingsBlock s = block;
    wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "DeviceSettings");
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;
    for (const Key& k : Keys(s)) {
        wxXmlNode* e = new wxXmlNode(wxXML_ELEMENT_NODE, k.name);
        e->AddAttribute("value", FormatValue(k));
        // Inserting after the last element keeps the key order without walking the list of
        // children for each key.
        if (last)
            root->InsertChildAfter(e, last);
        else
            root->AddChild(e);
        last = e;
    }
    return 0;
}

// Returns 0 only when every key was read. On 1 the block stays invalid, but keeps the values read
// so far and the mask of missing keys.
int ReadSettingsXml(const wxXmlDocument& doc, SettingsBlock* s) {
    // Also clears valid, and leaves zero in the fields that have no key, such as sd_state.
    std::memset(s, 0, sizeof(*s));
    s->presenceMask[0] = 0xFFFFFFFFu;
    // Ten bits for keys 32 to 41; with the 32 above they cover the 42 keys.
    s->presenceMask[1] = 0x3FFu;
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != "DeviceSettings" || !root->GetChildren()) return 1;

    const std::vector<Key> keys = Keys(*s);
    for (const wxXmlNode* e = root->GetChildren(); e; e = e->GetNext()) {
        // Comments and text between elements are skipped; an element with an unknown name matches
        // no key below and is ignored too.
        if (e->GetType() != wxXML_ELEMENT_NODE) continue;
        for (size_t bit = 0; bit < keys.size(); ++bit) {
            const Key& k = keys[bit];
            if (e->GetName() != k.name) continue;
            wxString text;
            // Leaves the key search with the bit untouched, so a key without the attribute still
            // counts as missing unless another element supplies it.
            if (!e->GetAttribute("value", &text)) break;
            bool present = true;
            int32_t v = 0;
            switch (k.kind) {
                case Kind::Word:
                    present = ParseSigned32(text, &v);
                    // Keeps the low 16 bits: -1 becomes 65535 and 70000 becomes 4464.
                    if (present) *static_cast<uint16_t*>(k.field) = uint16_t(uint32_t(v) & 0xFFFF);
                    break;
                case Kind::Long:
                    present = ParseSigned32(text, &v);
                    // A negative number wraps to its unsigned 32-bit form, so -1 becomes
                    // 4294967295.
                    if (present) *static_cast<uint32_t*>(k.field) = uint32_t(v);
                    break;
                case Kind::Exponent:
                    present = ParseSigned32(text, &v);
                    if (present) *static_cast<int32_t*>(k.field) = v;
                    break;
                case Kind::Address:
                    // StoreAddress reports no failure, so even an unusable address marks the key
                    // as present.
                    StoreAddress(text, static_cast<uint16_t*>(k.field));
                    break;
                case Kind::Name:
                    StoreName(text, static_cast<char*>(k.field));
                    break;
            }
            // Key 33 clears bit 1 of the second word. A repeated key overwrites the earlier value;
            // if the repeat does not parse, the earlier value and its cleared bit remain.
            if (present) s->presenceMask[bit / 32] &= ~(1u << (bit % 32));
            break;
        }
    }
    if (s->presenceMask[0] != 0 || s->presenceMask[1] != 0) return 1;
    // Must come before ComputeScales, which does nothing on an invalid block; the exponents it
    // uses have been read by now.
    s->valid = true;
    s->ComputeScales();
    return 0;
}
