// reportdef.xml: the texts that stay from one report to the next, read and written whole.
#include "report/report_settings.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/xml/xml.h>

#include "device/whole_file.h"
#include "device/xml_escape.h"
#include "device/xml_file.h"
#include "report/report_dictionary.h"

namespace {

// The keys in file order, each with its field.
struct TextKey {
    const char* key;
    // A pointer to member, so one table serves whichever ReportSettings the caller passes.
    wxString ReportSettings::*field;
};

// The order here is the order of the attributes in the written file. A new single text needs its
// entry here and the array size raised; loading, clearing and saving then pick it up through
// ForEachText.
const TextKey kSingleTexts[17] = {
    {"orgname", &ReportSettings::m_labName},
    {"sorgname", &ReportSettings::m_labShortName},
    {"orgaddr", &ReportSettings::m_labAddress},
    {"orgphone", &ReportSettings::m_labPhone},
    {"orgemail", &ReportSettings::m_labEmail},
    {"orgattest", &ReportSettings::m_accreditationNumber},
    {"orgattest_date", &ReportSettings::m_accreditationDate},
    {"orgattest_end", &ReportSettings::m_accreditationEnd},
    {"orgchief", &ReportSettings::m_approverName},
    {"orgchief_date", &ReportSettings::m_approvalDate},
    {"orgprot_num", &ReportSettings::m_protocolNumber},
    {"orgprot_date", &ReportSettings::m_protocolDate},
    {"zakname", &ReportSettings::m_customerName},
    {"zakaddr", &ReportSettings::m_customerAddress},
    {"ctrlpoint", &ReportSettings::m_pointName},
    {"ctrladdr", &ReportSettings::m_pointAddress},
    {"ctrlsrc", &ReportSettings::m_pointSupply},
};

// Every text key and field, in file order (intervals apart).
template <typename F>
void ForEachText(ReportSettings& s, F f) {
    // f receives the attribute name, the field by reference and the text to use when the attribute
    // is absent. Clearing, loading and saving all pass through this walk, so the names read are
    // the names written.
    for (const TextKey& k : kSingleTexts) f(wxString(k.key), s.*(k.field), wxString());
    for (int i = 0; i < 4; ++i) {
        f(wxString::Format("si_name%d", i), s.m_instrumentName[i], wxString());
        f(wxString::Format("si_typ%d", i), s.m_instrumentType[i], wxString());
        f(wxString::Format("si_serial%d", i), s.m_instrumentSerial[i], wxString());
        f(wxString::Format("si_poverka%d", i), s.m_instrumentVerification[i], wxString());
    }
    for (int j = 0; j < 5; ++j) {
        f(wxString::Format("_tmin%d", j), s.m_condMeasuredMin[j], wxString());
        f(wxString::Format("_tmax%d", j), s.m_condMeasuredMax[j], wxString());
        f(wxString::Format("_wmin%d", j), s.m_condWorkingMin[j], wxString());
        f(wxString::Format("_wmax%d", j), s.m_condWorkingMax[j], wxString());
    }
    // A correction absent from the file reads as "0", which leaves its limit unchanged.
    for (int i = 0; i < 16; ++i) f(wxString::Format("_ccoef%d", i), s.m_corrections[i], "0");
    for (int i = 0; i < 12; ++i) f(wxString::Format("_minmaxnorm%d", i), s.m_norms[i], "10");
}

}  // namespace

wxString ReportDefsPath() {
    return wxStandardPaths::Get().GetDocumentsDir() + "/qelcenter2" +
           wxFileName::GetPathSeparator() + "reportdef.xml";
}

// The defaults are set before the file is touched, so each return of 1 leaves a usable record.
// m_dbFile, m_reportFile and the three bool flags are not assigned here and keep the caller's
// values.
int LoadReportDefs(ReportSettings& s) {
    s.m_start = wxDateTime::Now();
    s.m_end = s.m_start + wxDateSpan::Days(7);
    // Index 6 matches the seven days set above: the daily statistic counts days from 0 up to and
    // including the index.
    s.m_periodIndex = 6;
    s.m_voltageClass = 0;
    // The file holds only hours, minutes and seconds of the load intervals, so all eight times
    // share one fixed date and start at midnight.
    const wxDateTime y2000(1, wxDateTime::Jan, 2000, 0, 0, 0);
    for (int i = 0; i < 4; ++i) s.m_maxLoadStart[i] = s.m_maxLoadEnd[i] = y2000;
    // Clearing comes first because it also empties the corrections and norms, which the next two
    // loops then fill.
    ForEachText(s, [](const wxString&, wxString& field, const wxString&) { field.clear(); });
    for (auto& c : s.m_corrections) c = "0";
    for (auto& n : s.m_norms) n = "10.0";

    const wxString path = ReportDefsPath();
    if (!wxFileName::FileExists(path) && !wxFileName::DirExists(path)) return 1;
    wxXmlDocument doc;
    {
        wxLogNull quiet;  // a damaged file only means the defaults
        if (!wxFileName::FileExists(path) || !LoadXmlDocument(doc, path)) return 1;
    }
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != "Report") return 1;
    // Comments or blank text may precede the first element, so other node types are skipped; that
    // first element must be Defs.
    const wxXmlNode* defs = root->GetChildren();
    while (defs && defs->GetType() != wxXML_ELEMENT_NODE) defs = defs->GetNext();
    if (!defs || defs->GetName() != "Defs") return 1;

    // From here the file replaces the defaults field by field. An absent attribute gives the
    // walk's own fallback, so a missing norm becomes "10" rather than the preset "10.0".
    ForEachText(s, [defs](const wxString& key, wxString& field, const wxString& missing) {
        field = defs->GetAttribute(key, missing);
    });
    auto part = [defs](const char* key, int i) {
        return ParseLeadingInt(defs->GetAttribute(wxString::Format("%s%d", key, i), "0"));
    };
    for (int i = 0; i < 4; ++i) {
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 fills the end from the _stop attributes, pass 1 the start from the _start
            // ones.
            wxDateTime& t = pass == 0 ? s.m_maxLoadEnd[i] : s.m_maxLoadStart[i];
            const char* pre = pass == 0 ? "_stop" : "_start";
            const int h = part(wxString::Format("%s_hr", pre).c_str(), i);
            const int m = part(wxString::Format("%s_min", pre).c_str(), i);
            const int sec = part(wxString::Format("%s_sec", pre).c_str(), i);
            // A part outside its range is skipped and stays at the midnight default: hour 24 with
            // minute 30 gives 00:30.
            if (h >= 0 && h <= 23) t.SetHour(h);
            if (m >= 0 && m <= 59) t.SetMinute(m);
            if (sec >= 0 && sec <= 59) t.SetSecond(sec);
        }
    }
    return 0;
}

// Builds the whole file in memory, which lets SaveReportDefs hand it over in a single write. The
// texts come first, then the load intervals, under the names LoadReportDefs looks up.
wxString ReportDefsText(const ReportSettings& settings) {
    ReportSettings& s = const_cast<ReportSettings&>(settings);  // read only below
    wxString x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report>\n  <Defs";
    ForEachText(s, [&x](const wxString& key, wxString& field, const wxString&) {
        // Escaping keeps a quote or ampersand typed into a field from ending the attribute or
        // making the XML unreadable.
        x += "\n\t " + key + "=\"" + XmlEscape(field, kXmlEscapeAttribute) + "\"";
    });
    auto part = [&x](const char* key, int i, int v) {
        x += wxString::Format("\n\t %s%d=\"%d\"", key, i, v);
    };
    for (int i = 0; i < 4; ++i) {
        const wxDateTime& e = s.m_maxLoadEnd[i];
        const wxDateTime& b = s.m_maxLoadStart[i];
        // An invalid time has no hour to ask for, so it is written as 0 and loads back as
        // midnight.
        part("_stop_hr", i, e.IsValid() ? e.GetHour() : 0);
        part("_stop_min", i, e.IsValid() ? e.GetMinute() : 0);
        part("_stop_sec", i, e.IsValid() ? e.GetSecond() : 0);
        part("_start_hr", i, b.IsValid() ? b.GetHour() : 0);
        part("_start_min", i, b.IsValid() ? b.GetMinute() : 0);
        part("_start_sec", i, b.IsValid() ? b.GetSecond() : 0);
    }
    x += "/>\n</Report>\n";
    return x;
}

int SaveReportDefs(const ReportSettings& s) {
    const wxString path = ReportDefsPath();
    const wxString dir = wxFileName(path).GetPath();
    // Missing parent folders are created too. The result is not looked at: without the folder the
    // write below fails and gives 1.
    if (!wxFileName::DirExists(dir)) wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return WriteWholeFile(path, ReportDefsText(s)) ? 0 : 1;
}
