// The level file: exact text on write, limit-by-limit reading on load.
#include "app/level_set_file.h"

#include <cmath>
#include <cstdint>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "device/whole_file.h"
#include "device/xml_file.h"

// Limits are doubles in memory and whole thousandths in the file. Writing builds the complete text
// before handing it to WriteWholeFile. Reading checks the root and its first child element, then
// matches attributes to rows by index, so the caller's vector decides how many rows are looked
// for.
const wxString kLevelSetFileName = wxS("lvlset.xml");

namespace {

// The whole text is an optional sign and decimal digits, within the range of int32_t.
bool ParseThousandths(const wxString& text, int32_t& out) {
    if (text.empty()) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.length()) return false;
    // Checked before the conversion because ToLongLong, like strtoll, would accept leading blanks.
    for (size_t k = i; k < text.length(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    long long v = 0;
    // The wider type lets the range test see an overflow: "2147483648" converts, then is refused.
    if (!text.ToLongLong(&v, 10) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Skips text and comment nodes; a null start, as from a childless root, gives null.
const wxXmlNode* FirstElement(const wxXmlNode* node) {
    for (; node; node = node->GetNext())
        if (node->GetType() == wxXML_ELEMENT_NODE) return node;
    return nullptr;
}

}  // namespace

long long LevelToThousandths(double limit) {
    const double v = limit * 1000.0;
    // Also catches a finite limit whose product overflows to infinity, such as 1e306.
    if (!std::isfinite(v)) return 0;
    // Clamped first, since llround has no defined result outside the 64-bit range.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    // Rounding absorbs binary error: 1.005 x 1000 falls just under 1005 and still gives 1005.
    return std::llround(v);
}

wxString LevelSetText(const std::vector<LevelRec>& levels) {
    wxString text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<LevelSet>\n";
    text += "  <Levels \n";
    text += "\t comment=\"levels settings\"";
    for (size_t i = 0; i < levels.size(); ++i) {
        text +=
            wxString::Format(" \n\t lvl_warn%zu=\"%lld\"", i, LevelToThousandths(levels[i].warn));
        text += wxString::Format(" \n\t lvl_err%zu=\"%lld\"", i, LevelToThousandths(levels[i].err));
    }
    text += "/>\n";
    text += "</LevelSet>\n";
    return text;
}

bool WriteLevelSetFile(const wxString& path, const std::vector<LevelRec>& levels, wxString* error) {
    return WriteWholeFile(path, LevelSetText(levels), error);
}

int ReadLevelSetFile(const wxString& path, std::vector<LevelRec>& levels) {
    wxLogNull quiet;
    if (!wxFileExists(path)) return 1;
    wxXmlDocument doc;
    if (!LoadXmlDocument(doc, path)) return 1;
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != "LevelSet") return 1;
    const wxXmlNode* node = FirstElement(root->GetChildren());
    if (!node || node->GetName() != "Levels") return 1;

    int failures = 0;
    wxString text;
    int32_t value = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        // "12500" is stored as 12.5; a failure is counted and reading goes on.
        if (node->GetAttribute(wxString::Format("lvl_warn%zu", i), &text) &&
            ParseThousandths(text, value))
            levels[i].warn = value / 1000.0;
        else
            ++failures;
        if (node->GetAttribute(wxString::Format("lvl_err%zu", i), &text) &&
            ParseThousandths(text, value))
            levels[i].err = value / 1000.0;
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
