// Table settings files: exact text on write, tolerant attribute reading on load.
#include "app/table_set_file.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "device/whole_file.h"
#include "device/xml_file.h"

namespace {

// A decimal integer within the range of int32_t.
bool ParseDecimal(const wxString& text, int32_t& out) {
    long v = 0;
    if (text.empty() || !text.ToLong(&v, 10)) return false;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool WriteTableSetFile(const wxString& path, const std::vector<int32_t>& selection,
                       int32_t interval, wxString* error) {
    // The layout of the element: every attribute on a line of its own after a tab and a blank.
    wxString text;
    text.reserve(64 + selection.size() * 16);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<TableSet>\n";
    text += "  <Table \n";
    text += "\t comment=\"table settings\" \n";
    text += wxString::Format("\t interval=\"%d\"", interval);
    for (size_t i = 0; i < selection.size(); ++i)
        text += wxString::Format(" \n\t reg%zu=\"%d\"", i, selection[i]);
    text += "/>\n";
    text += "</TableSet>\n";
    return WriteWholeFile(path, text, error);
}

int ReadTableSetFile(const wxString& path, std::vector<int32_t>& selection, int32_t& interval) {
    wxLogNull quiet;
    if (!wxFileExists(path)) return 1;
    wxXmlDocument doc;
    if (!LoadXmlDocument(doc, path)) return 1;
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != "TableSet") return 1;
    const wxXmlNode* table = root->GetChildren();
    if (!table || table->GetName() != "Table") return 1;

    int errors = 0;
    wxString text;
    int32_t value = 0;
    if (table->GetAttribute("interval", &text) && ParseDecimal(text, value) &&
        value >= kMinTableInterval && value <= kMaxTableInterval)
        interval = value;
    else
        ++errors;
    for (size_t i = 0; i < selection.size(); ++i) {
        if (table->GetAttribute(wxString::Format("reg%zu", i), &text) && ParseDecimal(text, value))
            selection[i] = value;
        else
            ++errors;
    }
    return errors ? 1 : 0;
}
