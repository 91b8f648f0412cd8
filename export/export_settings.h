// One XLSX export job: the database, the output name, the chosen parameters, the window and
// the record limit. The device-log export runs on eight of them, one per log table.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

struct ExportSettings {
    wxString dbPath;
    wxString xlsxName;
    int32_t recordLimit = 0;
    std::vector<wxString> descriptions;
    std::vector<wxString> tags;
    std::vector<int32_t> selected;
    std::vector<int32_t> types;
    std::vector<int32_t> sizes;
    int32_t recordCount = 0;
    wxDateTime dataFrom;
    wxDateTime dataTo;
    wxDateTime exportFrom;
    wxDateTime exportTo;
    bool include = false;
    bool postProcess = false;

    ExportSettings() = default;
    ExportSettings(const ExportSettings&) = default;
    ExportSettings& operator=(const ExportSettings&) = default;
    ~ExportSettings() = default;
};

bool operator==(const ExportSettings& a, const ExportSettings& b);
inline bool operator!=(const ExportSettings& a, const ExportSettings& b) { return !(a == b); }

// Number of log tables of a device-log export.
constexpr int kExportLogs = 8;
