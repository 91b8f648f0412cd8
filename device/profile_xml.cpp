// The profile file (.pro): one element per part, one attribute per line, read by position.
#include <wx/string.h>
#include <wx/xml/xml.h>

#include <cerrno>
#include <cstdlib>

#include "device/device_profile.h"
#include "device/xml_numbers.h"

namespace {

// The writer puts a blank before each attribute name; this prefix makes each attribute
// stand on a line of its own.
const wxString kAttrPrefix = "\n\t ";

// The prefix becomes part of the name in memory and disappears as plain white space when the saved
// file is parsed. ReadProfileXml asks for bare names, so it needs a document that was saved and
// loaded, not one fresh from WriteProfileXml.
void Attr(wxXmlNode* node, const wxString& name, const wxString& value) {
    node->AddAttribute(kAttrPrefix + name, value);
}

void AttrU(wxXmlNode* node, const wxString& name, uint32_t v) {
    Attr(node, name, wxString::Format("%u", v));
}

// Takes the low byte of each word first and stops at a zero byte or at the field's width, so a
// completely filled field needs no terminator.
wxString InfoText(const DevInfo& info, int word, int words) {
    wxString s;
    for (int i = 0; i < words * 2; ++i) {
        uint16_t w = info.data[word + i / 2];
        unsigned char b = (i % 2 == 0) ? (w & 0xFF) : (w >> 8);
        if (b == 0) break;
        s += wxUniChar(unsigned(b));  // bytes taken as Latin-1: never fails to convert
    }
    return s;
}

void SetInfoText(DevInfo* info, int word, int words, const wxString& text) {
    // The buffer limits a field to 32 words; the longest in kInfoTexts has 16.
    unsigned char bytes[64] = {};
    const int width = words * 2;
    int n = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end() && n < width; ++it) {
        wxUniChar c = *it;
        bytes[n++] = c.GetValue() >= 0x80 ? '_' : (unsigned char)(c.GetValue());
    }
    // A shorter text ends with a zero byte; the rest of the field is cleared as well.
    for (int i = n; i < width; ++i) bytes[i] = 0;
    // Packs the low byte first, as InfoText expects: "3.1" becomes 0x2E33, then 0x0031.
    for (int i = 0; i < words; ++i)
        info->data[word + i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

// The node belongs to the caller until it is put into a tree, which then deletes it.
wxXmlNode* NewElement(const wxString& name) { return new wxXmlNode(wxXML_ELEMENT_NODE, name); }

// Reads one numeric attribute; counts it as a failure when missing or not a number.
template <typename T>
void ReadNum(const wxXmlNode* node, const wxString& name, T* out, int* errors) {
    // A failure leaves *out as it was and only raises the count, so callers can read a whole
    // element and test the count once.
    wxString text;
    uint32_t v = 0;
    if (!node->GetAttribute(name, &text) || !ParseUnsigned32(text, &v)) {
        ++*errors;
        return;
    }
    *out = T(v);  // 16-bit fields keep the low 16 bits
}

// Writer and reader both walk this table, which keeps attribute names and fields in step.
const struct {
    const char* name;
    int word;
    int words;
} kInfoTexts[] = {
    {"devname", kDevNameWord, 16}, {"serial", kSerialWord, 16}, {"sw_ver", kSwVerWord, 16},
    {"hw_ver", kHwVerWord, 8},     {"opt", kOptWord, 8},
};

void WriteCondition(wxXmlNode* e, const char* side, int k, const DetCondition& c) {
    AttrU(e, wxString::Format("%s_cop%d", side, k), c.cop);
    AttrU(e, wxString::Format("%s_fun%d", side, k), c.fun);
    AttrU(e, wxString::Format("%s_reg%d", side, k), c.reg);
    AttrU(e, wxString::Format("%s_val%d", side, k), c.val);
}

// The names must match those of WriteCondition, such as on_cop0 or off_val3.
void ReadCondition(const wxXmlNode* e, const char* side, int k, DetCondition* c, int* errors) {
    ReadNum(e, wxString::Format("%s_cop%d", side, k), &c->cop, errors);
    ReadNum(e, wxString::Format("%s_fun%d", side, k), &c->fun, errors);
    ReadNum(e, wxString::Format("%s_reg%d", side, k), &c->reg, errors);
    ReadNum(e, wxString::Format("%s_val%d", side, k), &c->val, errors);
}

}  // namespace

// The order of the elements is part of the format, because the reader goes by position. The
// document takes ownership of the root and, through it, of the nodes added below.
int WriteProfileXml(wxXmlDocument& doc, const DeviceProfile& p) {
    wxXmlNode* root = NewElement("DeviceProfile");
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;
    auto append = [&](wxXmlNode* e) {
        // Inserting after the remembered node spares the walk along the child list that AddChild
        // makes.
        if (last)
            root->InsertChildAfter(e, last);
        else
            root->AddChild(e);
        last = e;
    };

    wxXmlNode* mode = NewElement("ProMode");
    AttrU(mode, "mode", p.mode);
    append(mode);

    wxXmlNode* info = NewElement("DevInfo");
    for (const auto& t : kInfoTexts) Attr(info, t.name, InfoText(p.info, t.word, t.words));
    AttrU(info, "devmode", p.info.data[kDevModeWord]);
    append(info);

    for (int n = 0; n < kLogCount; ++n) {
        const LogSetup& l = p.logs[n];
        wxXmlNode* e = NewElement(wxString::Format("Log%d", n));
        AttrU(e, "rec_n", l.rec_n);
        AttrU(e, "rec_s", l.rec_s);
        // Zero entries are written too, since the reader counts a missing attribute as a failure.
        for (int i = 0; i < kMaxMapRegs; ++i) AttrU(e, wxString::Format("reg%d", i), l.reg[i]);
        append(e);
    }

    for (int d = 0; d < kMaxDetectors; ++d) {
        const DetectorSetup& det = p.detectors[d];
        wxXmlNode* e = NewElement(wxString::Format("Det%d", d));
        AttrU(e, "on_delay", det.on_delay);
        AttrU(e, "off_delay", det.off_delay);
        for (int k = 0; k < 4; ++k) {
            WriteCondition(e, "on", k, det.on[k]);
            WriteCondition(e, "off", k, det.off[k]);
        }
        for (int k = 0; k < 4; ++k) {
            AttrU(e, wxString::Format("on_act%d", k), det.on_act[k]);
            AttrU(e, wxString::Format("off_act%d", k), det.off_act[k]);
        }
        append(e);
    }
    return 0;
}

// Returns 1 on failure. Values are stored as they are read, so p may then be partly changed; a
// caller that needs the old profile must keep a copy.
int ReadProfileXml(const wxXmlDocument& doc, DeviceProfile* p, int detectorCount) {
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != "DeviceProfile" || !root->GetChildren()) return 1;

    // Children are taken by position; running out of children ends the read as a failure.
    const wxXmlNode* child = root->GetChildren();
    auto next = [&]() {
        const wxXmlNode* c = child;
        if (child) child = child->GetNext();
        return c;
    };

    // The check for children above guarantees this first element; the later ones can be null and
    // are tested.
    const wxXmlNode* e = next();
    // An element with another name is no failure: it uses up its position and p keeps the values
    // it had.
    if (e->GetName() == "ProMode") {
        wxString text;
        uint32_t v = 0;
        if (!e->GetAttribute("mode", &text) || !ParseUnsigned32(text, &v)) return 1;
        p->mode = v;
    }

    e = next();
    if (!e) return 1;
    if (e->GetName() == "DevInfo") {
        int errors = 0;
        for (const auto& t : kInfoTexts) {
            wxString text;
            if (e->GetAttribute(t.name, &text))
                SetInfoText(&p->info, t.word, t.words, text);
            else
                ++errors;
        }
        ReadNum(e, "devmode", &p->info.data[kDevModeWord], &errors);
        if (errors) return 1;
    }

    // Must follow the DevInfo step, which fills in the version text. If that element was skipped,
    // the version is the one p held before the call.
    const uint32_t version = VersionFromInfoText(p->info, kSwVerWord, 16);

    for (int n = 0; n < kLogCount; ++n) {
        e = next();
        if (!e) return 1;
        // If Log3 stands where Log2 is due, it is used up, Log2 keeps its earlier values, and Log3
        // is sought in the next element.
        if (e->GetName() != wxString::Format("Log%d", n)) continue;
        int errors = 0;
        LogSetup& l = p->logs[n];
        ReadNum(e, "rec_n", &l.rec_n, &errors);
        ReadNum(e, "rec_s", &l.rec_s, &errors);
        for (int i = 0; i < kMaxMapRegs; ++i)
            ReadNum(e, wxString::Format("reg%d", i), &l.reg[i], &errors);
        if (errors) return 1;
    }

    int detectors = detectorCount;
    // Below 3.1.4 eight detectors are read whatever detectorCount says: 3.1.3 is 0x030103. A
    // version text that cannot be parsed gives 0 and so counts as old.
    if (version < 0x030104) detectors = 8;
    // Keeps the loop inside the profile's detector array when the caller passes a larger count.
    if (detectors > kMaxDetectors) detectors = kMaxDetectors;
    // The writer puts out kMaxDetectors elements, so some may remain after the last one taken
    // here; they are ignored.
    for (int d = 0; d < detectors; ++d) {
        e = next();
        if (!e) return 1;
        if (e->GetName() != wxString::Format("Det%d", d)) continue;
        int errors = 0;
        DetectorSetup& det = p->detectors[d];
        ReadNum(e, "on_delay", &det.on_delay, &errors);
        ReadNum(e, "off_delay", &det.off_delay, &errors);
        for (int k = 0; k < 4; ++k) {
            ReadCondition(e, "on", k, &det.on[k], &errors);
            ReadCondition(e, "off", k, &det.off[k], &errors);
        }
        for (int k = 0; k < 4; ++k) {
            ReadNum(e, wxString::Format("on_act%d", k), &det.on_act[k], &errors);
            ReadNum(e, wxString::Format("off_act%d", k), &det.off_act[k], &errors);
        }
        if (errors) return 1;
    }
    return 0;
}
