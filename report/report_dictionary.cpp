// Builds the dictionary of a report run from the wizard's settings, and prints its rows.
#include "report/report_dictionary.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/point_numbers.h"

namespace {

// A format is used only when it holds exactly one conversion of the expected kind, so a
// wrong format can never read an argument that is not there.
bool FormatFits(const wxString& format, bool integer) {
    const std::string f = format.ToStdString();
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        // "%%" prints a percent sign and takes no argument, so both characters are skipped
        // uncounted: "%.1f%%" has one conversion and fits.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0", f[j])) ++j;
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
        if (j < f.size() && f[j] == '.') {
            ++j;
            while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
        }
        if (j >= f.size()) return false;
        // Whatever follows the flags, width and precision counts as the conversion letter. A
        // length modifier or a star is therefore refused: "%ld" stops at l and "%*d" at the star,
        // as only one plain int or double is passed.
        const char c = f[j];
        const bool ok = integer ? (c == 'd' || c == 'i') : std::strchr("fFeEgG", c) != nullptr;
        if (!ok) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

// The user's locale may use a decimal comma; the document takes the point.
wxString CFormat(const wxString& format, bool integer, double value, int ivalue) {
    const std::string f = format.ToStdString();
    // The argument's type has to match the conversion, so ivalue goes with d and i and value with
    // the floating ones; callers pass 0 for the other.
    return integer ? PointFormat(f.c_str(), ivalue) : PointFormat(f.c_str(), value);
}

wxString LocalText(const wxDateTime& t, const char* format) {
    return t.IsValid() ? t.Format(format) : wxString();
}

}  // namespace

wxString PrintReportRow(const ReportRow& row) {
    if (row.m_kind == 1) {
        // A format that does not fit still prints the number: 2.34 with "%d" comes out as 2.3.
        if (!FormatFits(row.m_format, false)) return CFormat("%.1f", false, row.m_value, 0);
        return CFormat(row.m_format, false, row.m_value, 0);
    }
    if (row.m_kind == 2) {
        // Truncated toward zero; kept inside 32 bits so the conversion is defined.
        double v = std::trunc(row.m_value);
        int i = 0;
        // NaN is tested first because it compares false with both limits and would reach the cast,
        // which is undefined for it.
        if (std::isnan(v))
            i = 0;
        else if (v >= static_cast<double>(INT32_MAX))
            i = INT32_MAX;
        else if (v <= static_cast<double>(INT32_MIN))
            i = INT32_MIN;
        else
            i = static_cast<int>(v);
        if (!FormatFits(row.m_format, true)) return CFormat("%d", true, 0, i);
        return CFormat(row.m_format, true, 0, i);
    }
    // A row that nothing has filled keeps kind 0 and prints its no-data text from here.
    return row.m_text;
}

int32_t ParseLeadingInt(const wxString& text) {
    const wxScopedCharBuffer s = text.utf8_str();
    errno = 0;
    // "12abc" gives 12 and "-1.9" gives -1. Where long has 64 bits, "3000000000" fits it and is
    // cut to INT32_MAX below; for still larger numbers strtol itself stops at the limit of long.
    const long v = std::strtol(s.data(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

double ParseLeadingReal(const wxString& text) {
    const wxScopedCharBuffer s = text.utf8_str();
    return PointStrtod(s.data());
}

void BuildReportDictionary(ReportContext& c, const ReportSettings& s) {
    // The map's pointers go before assign can move or destroy the rows they aim at. From here on
    // m_rows must not be resized, or the entries of m_tags could dangle.
    c.m_tags.clear();
    c.m_rows.assign(kReportRowCount, ReportRow());
    for (int i = 0; i < kReportTagCount; ++i) {
        c.m_rows[i].m_tag = kReportTagNames[i];
        c.m_tags[kReportTagNames[i]] = &c.m_rows[i];
    }

    c.m_start = s.m_start;
    c.m_periodIndex = s.m_periodIndex;
    // Index 0 is one day and 6 is seven: from 1 March 00:00, index 6 ends on 8 March 00:00. These
    // are calendar days, so the hour holds across a clock change.
    c.m_end =
        s.m_start.IsValid() ? s.m_start + wxDateSpan::Days(s.m_periodIndex + 1) : wxDateTime();
    c.m_eventAppendix = s.m_eventAppendix ? 1 : 0;
    c.m_corrections.assign(16, 0);
    if (s.m_useCorrections)
        for (int i = 0; i < 16; ++i) c.m_corrections[i] = ParseLeadingInt(s.m_corrections[i]);
    c.m_minMaxLoad = s.m_useMinMaxLoad ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        c.m_maxLoadStart[i] = s.m_maxLoadStart[i];
        c.m_maxLoadEnd[i] = s.m_maxLoadEnd[i];
    }
    // With the switch off each norm is 10; with it on, a text without a leading number gives 0,
    // not 10.
    c.m_norms.assign(12, 10.0);
    if (s.m_useMinMaxLoad)
        for (int i = 0; i < 12; ++i) c.m_norms[i] = ParseLeadingReal(s.m_norms[i]);
    c.m_dbFile = s.m_dbFile;
    c.m_reportFile = s.m_reportFile;
    c.m_voltageClass = s.m_voltageClass;

    auto set = [&c](const wxString& tag, const wxString& text) {
        // The tag must be in kReportTagNames: for another one operator[] would insert a null
        // pointer, and the next line writes through it.
        ReportRow* r = c.m_tags[tag];
        r->m_kind = 0;
        r->m_text = text;
    };
    set("empty", " ");
    set("lname", s.m_labName);
    set("lsname", s.m_labShortName);
    set("laddr", s.m_labAddress);
    set("ltel", s.m_labPhone);
    set("lmail", s.m_labEmail);
    set("lakrnum", s.m_accreditationNumber);
    set("lakrdate", s.m_accreditationDate);
    set("lakrlen", s.m_accreditationEnd);
    set("lboss", s.m_approverName);
    set("lbossdate", s.m_approvalDate);
    set("lnum", s.m_protocolNumber);
    set("ldate", s.m_protocolDate);
    set("netname", s.m_customerName);
    set("corg", s.m_customerName);
    set("caddr", s.m_customerAddress);
    set("tpoint", s.m_pointName);
    set("tpointaddr", s.m_pointAddress);
    set("tpointpwr", s.m_pointSupply);
    set("tbdate", LocalText(s.m_start, "%d-%m-%Y %H:%M:%S"));
    set("tedate", LocalText(s.m_end, "%d-%m-%Y %H:%M:%S"));
    set("tbtime", " ");
    set("tetime", " ");
    for (int i = 0; i < 4; ++i) {
        const wxDateTime& b = s.m_maxLoadStart[i];
        const wxDateTime& e = s.m_maxLoadEnd[i];
        // Two unset ends, or two equal ones such as 08:00 to 08:00, mean no interval and print as
        // a blank. With just one end set, the other prints empty.
        const bool same =
            (!b.IsValid() && !e.IsValid()) || (b.IsValid() && e.IsValid() && b.IsEqualTo(e));
        set(wxString::Format("tmaxb%d", i), same ? wxString(" ") : LocalText(b, "%H:%M:%S"));
        set(wxString::Format("tmaxe%d", i), same ? wxString(" ") : LocalText(e, "%H:%M:%S"));
    }
    for (int k = 1; k <= 4; ++k) {
        set(wxString::Format("siname%d", k), s.m_instrumentName[k - 1]);
        set(wxString::Format("sitype%d", k), s.m_instrumentType[k - 1]);
        set(wxString::Format("sinum%d", k), s.m_instrumentSerial[k - 1]);
        set(wxString::Format("sipov%d", k), s.m_instrumentVerification[k - 1]);
    }
    const char* quantity[5] = {"t", "p", "hu", "v", "f"};
    for (int j = 0; j < 5; ++j) {
        set(wxString::Format("t%smin", quantity[j]), s.m_condMeasuredMin[j]);
        set(wxString::Format("t%smax", quantity[j]), s.m_condMeasuredMax[j]);
        set(wxString::Format("w%smin", quantity[j]), s.m_condWorkingMin[j]);
        set(wxString::Format("w%smax", quantity[j]), s.m_condWorkingMax[j]);
    }
}
