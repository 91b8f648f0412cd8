// The report wizard's model and its definitions file reportdef.xml.
#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

struct ReportSettings {
    wxString m_labName;
    wxString m_labShortName;
    wxString m_labAddress;
    wxString m_labPhone;
    wxString m_labEmail;
    wxString m_accreditationNumber;
    wxString m_accreditationDate;
    wxString m_accreditationEnd;
    wxString m_approverName;
    wxString m_approvalDate;
    wxString m_protocolNumber;
    wxString m_protocolDate;
    wxString m_customerName;
    wxString m_customerAddress;
    wxString m_pointName;
    wxString m_pointAddress;
    wxString m_pointSupply;
    wxString m_instrumentName[4];
    wxString m_instrumentType[4];
    wxString m_instrumentSerial[4];
    wxString m_instrumentVerification[4];
    wxString m_condMeasuredMin[5];
    wxString m_condMeasuredMax[5];
    wxString m_condWorkingMin[5];
    wxString m_condWorkingMax[5];
    wxString m_corrections[16];
    wxString m_dbFile;
    wxString m_reportFile;
    wxDateTime m_start;
    wxDateTime m_end;
    int32_t m_periodIndex = 0;
    int32_t m_voltageClass = 0;
    bool m_useCorrections = false;
    bool m_useMinMaxLoad = false;
    bool m_eventAppendix = false;
    wxDateTime m_maxLoadStart[4];
    wxDateTime m_maxLoadEnd[4];
    wxString m_norms[12];
};

// documents folder + "/qelcenter2/reportdef.xml".
wxString ReportDefsPath();

// 0 read from the file; 1 not (the record holds the defaults).
int LoadReportDefs(ReportSettings& settings);
// 0 written; 1 the file could not be written (an older file stays whole).
int SaveReportDefs(const ReportSettings& settings);

// The text reportdef.xml gets for these settings.
wxString ReportDefsText(const ReportSettings& settings);
