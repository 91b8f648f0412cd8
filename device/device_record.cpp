// DeviceRecord defaults and the reading and writing of devlist.xml.
#include "device/device_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "device/xml_file.h"

// Also the base for every element that ReadDevList reads, so a value changed here also changes
// what an unreadable attribute falls back to. The path stays empty, and with no unread entries the
// record counts as usable.
DeviceRecord DeviceRecord::NewDevice() {
    DeviceRecord r;
    r.comment = wxString::FromUTF8("новый QEL-500");
    r.ctyp = 1;
    r.address.Hostname("127.0.0.1");
    r.address.Service(502);
    r.udp = 4000;
    r.to = 3000;
    r.ser = "COM3";
    r.baud = 19200;
    r.seradr = 10;
    r.parity = 'E';
    return r;
}

// Names are compared without the white space that the list writer puts before them. The pointer
// refers into the unread vector and is valid only until that vector changes.
const DeviceRecord::Unread* DeviceRecord::UnreadAttribute(const wxString& name) const {
    for (const Unread& u : unread)
        if (u.name == name) return &u;
    return nullptr;
}

// Call this once the user has supplied a value, or WriteDevList will go on writing the old text.
// When the last entry goes, the record becomes usable.
void DeviceRecord::Repaired(const wxString& name) {
    // The index advances only when nothing was erased, because erasing moves the next entry into
    // the current position.
    for (size_t i = 0; i < unread.size();) {
        if (unread[i].name == name)
            unread.erase(unread.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

namespace {

// Attribute names carry line feed, tab and blank so that each attribute stands on its own line.
const char* const kAttrPrefix = "\n\t ";

// One whole base-10 number in the signed 32-bit range; leading blanks and a sign allowed.
bool ParseInt32(const wxString& text, long long* out) {
    std::string s = text.ToStdString();
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // Text without digits leaves end at the start, and "12abc" leaves it at the 'a'; both are
    // rejected. ERANGE catches values beyond 64 bits, and the next test those beyond 32 bits, such
    // as 3000000000.
    if (end == s.c_str() || *end != '\0' || errno == ERANGE) return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    *out = v;
    return true;
}

// Reads single attributes and notes each failure in the record's unread list. On failure the
// target is not assigned, so the field keeps its base value.
struct ElementReader {
    const wxXmlNode* node;
    DeviceRecord& record;

    // The missing flag separates an absent attribute from one that is present but unreadable;
    // WriteDevList leaves out the first and writes back the text of the second.
    void Unread(const char* name, const wxString& text, bool missing) {
        record.unread.push_back({wxString(name), text, missing});
    }
    bool Text(const char* name, wxString* out) {
        if (!node->GetAttribute(name, out)) {
            Unread(name, wxString(), true);
            return false;
        }
        return true;
    }
    bool Number(const char* name, long long* out) {
        wxString text;
        if (!Text(name, &text)) return false;
        if (!ParseInt32(text, out)) {
            Unread(name, text, false);
            return false;
        }
        return true;
    }
};

// Reads one Device element into r, a fresh record; what does not read is noted in r.unread
// and keeps the base value.
void ReadDevice(const wxXmlNode* node, DeviceRecord& r) {
    ElementReader in{node, r};
    long long n = 0;
    in.Text("comment", &r.comment);
    in.Text("path", &r.path);
    if (in.Number("ctyp", &n)) r.ctyp = static_cast<uint16_t>(n);
    wxString text;
    // An address that does not resolve is never replaced by another: the device is unusable.
    if (in.Text("ip", &text)) {
        // Resolved in a temporary, so r.address changes only on success and then receives the
        // numeric address. A host name may need a name lookup, which can take time.
        wxIPV4address address;
        if (!text.empty() && address.Hostname(text))
            r.address.Hostname(address.IPAddress());
        else
            in.Unread("ip", text, false);
    }
    if (in.Text("service", &text) && !r.address.Service(text)) in.Unread("service", text, false);
    if (in.Number("udp", &n)) r.udp = static_cast<uint16_t>(n);
    if (in.Number("to", &n)) r.to = static_cast<uint32_t>(n);
    in.Text("ser", &r.ser);
    if (in.Number("seradr", &n)) r.seradr = static_cast<uint32_t>(n);
    if (in.Number("baud", &n)) r.baud = static_cast<uint32_t>(n);
    // Parity is stored as a character code: 'E' stands in the file as 69.
    if (in.Number("parity", &n)) r.parity = static_cast<char>(static_cast<uint8_t>(n));
}

// ParseInt32 takes nothing above 2147483647, so larger unsigned values have to be written as
// negative numbers. 4294967295 goes out as -1, and the cast in ReadDevice turns it back into the
// same value.
wxString Signed32(uint32_t v) { return wxString::Format("%d", static_cast<int32_t>(v)); }

}  // namespace

// A problem with the file as a whole returns before anything is appended. A bad device only
// changes the result, and the loop goes on to the rest, so kDevListIncomplete can come with a
// filled vector.
int ReadDevList(const wxString& listPath, std::vector<DeviceRecord>& devices) {
    if (!wxFileName::Exists(listPath)) return kDevListIncomplete;
    wxLogNull quiet;
    wxXmlDocument doc;
    if (!LoadXmlDocument(doc, listPath) || !doc.GetRoot()) return kDevListIncomplete;
    const wxXmlNode* root = doc.GetRoot();
    // A root without children counts as incomplete here, while DevListProblem accepts it, so this
    // result can go with an empty problem text.
    if (root->GetName() != "DeviceList" || !root->GetChildren()) return kDevListIncomplete;

    int result = kDevListOk;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        // Comments, text and other elements are passed over and take up no index.
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "Device") continue;
        DeviceRecord record = DeviceRecord::NewDevice();
        ReadDevice(child, record);
        if (!record.Usable()) result = kDevListIncomplete;
        devices.push_back(record);
    }
    return result;
}

// Goes from the general to the particular, so that the first cause found gets its own wording:
// absent, a folder, not openable, not a device list. Attributes of single devices are not
// examined; for those, check Usable().
wxString DevListProblem(const wxString& listPath) {
    const wxString name = wxString::Format(wxS("Файл списка приборов %s"), listPath);
    if (!wxFileName::Exists(listPath, wxFILE_EXISTS_ANY)) return name + wxS(" не найден");
    auto unreadable = [&](const wxString& why) { return name + wxS(" не читается (") + why + ")"; };
    if (wxFileName::DirExists(listPath)) return unreadable(wxS("это папка, а не файл"));
    // Cleared so that an old code is not reported. If fopen fails without setting errno, EACCES
    // stands in.
    errno = 0;
    // Opened only to learn the system's reason for a refusal, and closed again before the XML
    // loader opens the file.
    std::FILE* f = std::fopen(listPath.fn_str(), "rb");
    if (!f) return unreadable(wxSysErrorMsgStr(static_cast<unsigned long>(errno ? errno : EACCES)));
    std::fclose(f);
    wxXmlDocument doc;
    if (!LoadXmlDocument(doc, listPath) || !doc.GetRoot() ||
        doc.GetRoot()->GetName() != "DeviceList")
        return unreadable(wxS("файл не является списком приборов"));
    return wxString();
}

bool WriteDevList(const wxString& listPath, const std::vector<DeviceRecord>& devices,
                  wxString* error) {
    wxLogNull quiet;
    wxXmlDocument doc;
    wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "DeviceList");
    // The document owns the root from here on, and each device node once it is linked in, so
    // nothing is deleted by hand.
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;
    for (const DeviceRecord& r : devices) {
        wxXmlNode* dev = new wxXmlNode(wxXML_ELEMENT_NODE, "Device");
        auto attr = [dev, &r](const char* name, const wxString& value) {
            const DeviceRecord::Unread* unread = r.UnreadAttribute(name);
            if (!unread || !unread->missing)
                dev->AddAttribute(wxString(kAttrPrefix) + name, unread ? unread->text : value);
        };
        attr("comment", r.comment);
        attr("path", r.path);
        attr("ctyp", wxString::Format("%u", unsigned(r.ctyp)));
        attr("ip", r.address.IPAddress());
        attr("service", wxString::Format("%u", unsigned(r.address.Service())));
        attr("udp", wxString::Format("%u", unsigned(r.udp)));
        attr("to", Signed32(r.to));
        attr("ser", r.ser);
        attr("seradr", Signed32(r.seradr));
        attr("baud", Signed32(r.baud));
        attr("parity", wxString::Format("%u", unsigned(static_cast<uint8_t>(r.parity))));
        // Appending keeps list order (AddChild walks the list; insert after the last instead).
        if (last)
            root->InsertChildAfter(dev, last);
        else
            root->AddChild(dev);
        last = dev;
    }
    return SaveXmlDocument(doc, listPath, error);
}

// A result of 1 still delivers the record; only kDevBadIndex does not. Usable() is not consulted,
// so a caller that means to connect must check it.
int GetDevice(const std::vector<DeviceRecord>& devices, uint32_t index, DeviceRecord* out) {
    if (index >= devices.size()) return kDevBadIndex;
    *out = devices[index];
    return wxFileName::DirExists(out->path) ? kDevListOk : kDevNoFolder;
}
