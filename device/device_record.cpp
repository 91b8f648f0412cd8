// DeviceRecord defaults and the reading and writing of devlist.xml.
#include "device/device_record.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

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

namespace {

// Attribute names carry line feed, tab and blank so that each attribute stands on its own line.
const char* const kAttrPrefix = "\n\t ";

// One whole base-10 number in the signed 32-bit range; leading blanks and a sign allowed.
bool ParseInt32(const wxString& text, long long* out) {
    std::string s = text.ToStdString();
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0' || errno == ERANGE) return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    *out = v;
    return true;
}

struct ElementReader {
    const wxXmlNode* node;
    int errors = 0;

    bool Text(const char* name, wxString* out) {
        if (!node->GetAttribute(name, out)) {
            ++errors;
            return false;
        }
        return true;
    }

    bool Number(const char* name, long long* out) {
        wxString text;
        if (!node->GetAttribute(name, &text) || !ParseInt32(text, out)) {
            ++errors;
            return false;
        }
        return true;
    }
};

// Reads one Device element into the working record; false when an attribute was missing or
// not a number (the record may then hold part of this element).
bool ReadDevice(const wxXmlNode* node, DeviceRecord& r) {
    ElementReader in{node};
    long long n = 0;
    in.Text("comment", &r.comment);
    in.Text("path", &r.path);
    if (in.Number("ctyp", &n)) r.ctyp = static_cast<uint16_t>(n);
    wxString text;
    if (in.Text("ip", &text) && !text.empty()) {
        // A name that does not resolve is no error: the address keeps its value.
        r.address.Hostname(text);
    }
    if (in.Text("service", &text) && !text.empty()) r.address.Service(text);
    if (in.Number("udp", &n)) r.udp = static_cast<uint16_t>(n);
    if (in.Number("to", &n)) r.to = static_cast<uint32_t>(n);
    in.Text("ser", &r.ser);
    if (in.Number("seradr", &n)) r.seradr = static_cast<uint32_t>(n);
    if (in.Number("baud", &n)) r.baud = static_cast<uint32_t>(n);
    if (in.Number("parity", &n)) r.parity = static_cast<char>(static_cast<uint8_t>(n));
    return in.errors == 0;
}

wxString Signed32(uint32_t v) { return wxString::Format("%d", static_cast<int32_t>(v)); }

}  // namespace

int ReadDevList(const wxString& listPath, std::vector<DeviceRecord>& devices) {
    if (!wxFileName::Exists(listPath)) return kDevListIncomplete;
    wxLogNull quiet;
    wxXmlDocument doc;
    if (!doc.Load(listPath, "UTF-8") || !doc.GetRoot()) return kDevListIncomplete;
    const wxXmlNode* root = doc.GetRoot();
    if (root->GetName() != "DeviceList" || !root->GetChildren()) return kDevListIncomplete;

    // One working record for the whole file: an address that does not resolve keeps the
    // previous element's value.
    DeviceRecord work;
    int result = kDevListOk;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "Device") continue;
        if (!ReadDevice(child, work)) {
            // Skip the broken element but keep the devices after it: the connection manager
            // rewrites the file after every edit, so they would be lost otherwise.
            result = kDevListIncomplete;
            continue;
        }
        devices.push_back(work);
    }
    return result;
}

void WriteDevList(const wxString& listPath, const std::vector<DeviceRecord>& devices) {
    wxLogNull quiet;
    wxXmlDocument doc;
    wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "DeviceList");
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;
    for (const DeviceRecord& r : devices) {
        wxXmlNode* dev = new wxXmlNode(wxXML_ELEMENT_NODE, "Device");
        auto attr = [dev](const char* name, const wxString& value) {
            dev->AddAttribute(wxString(kAttrPrefix) + name, value);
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
    doc.SetFileEncoding("UTF-8");
    wxTempFileOutputStream out(listPath);
    if (!out.IsOk()) return;
    if (doc.Save(out, 2))
        out.Commit();
    else
        out.Discard();
}

int GetDevice(const std::vector<DeviceRecord>& devices, uint32_t index, DeviceRecord* out) {
    if (index >= devices.size()) return kDevBadIndex;
    *out = devices[index];
    return wxFileName::DirExists(out->path) ? kDevListOk : kDevNoFolder;
}
