// One report run and its dictionary: the rows the statistics fill and the writer prints.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

constexpr int kReportTagCount = 1103;  // named rows
constexpr int kReportRowCount = 1200;  // rows of the dictionary; the rest stay unnamed

struct ReportRow {
    wxString m_tag;
    int32_t m_kind = 0;  // 0 text, 1 real through m_format, 2 integer part through m_format
    wxString m_text = wxS(" #нет данных# ");
    double m_value = 0.0;
    wxString m_format = wxS("%.1f");
};

struct ReportContext {
    ReportContext() = default;
    // m_tags points into m_rows: a copy would point into the original.
    ReportContext(const ReportContext&) = delete;
    ReportContext& operator=(const ReportContext&) = delete;

    wxString m_dbFile;
    wxString m_reportFile;
    std::vector<ReportRow> m_rows;
    std::map<wxString, ReportRow*> m_tags;
    wxDateTime m_start;
    wxDateTime m_end;
    int32_t m_periodIndex = 0;
    int32_t m_voltageClass = 0;
    std::vector<int32_t> m_corrections;
    int32_t m_eventAppendix = 0;
    int32_t m_minMaxLoad = 0;
    wxDateTime m_maxLoadStart[4];
    wxDateTime m_maxLoadEnd[4];
    std::vector<double> m_norms;
    // Database jobs of this run that stopped on an error.
    int32_t m_dbErrors = 0;
};

// The printed text of a row, "." as decimal point whatever the locale.
wxString PrintReportRow(const ReportRow& row);
