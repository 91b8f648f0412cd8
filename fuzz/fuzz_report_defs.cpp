// The report definitions file reportdef.xml: any text loads without harm, and definitions
// that read are written and read back to the same file.
#include <wx/filename.h>

#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "report/report_settings.h"

namespace {

// The file lives in the documents folder: HOME is the scratch folder.
const wxString& DefsPath() {
    static const wxString path = [] {
        setenv("HOME", qelfuzz::Scratch().c_str(), 1);
        const wxString p = ReportDefsPath();
        wxFileName::Mkdir(wxFileName(p).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        return p;
    }();
    return path;
}

void Put(const wxString& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.utf8_string().c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString& path = DefsPath();
    Put(path, data, size);
    ReportSettings s;
    if (LoadReportDefs(s) != 0) {
        // Refused or damaged: the file is left as it was.
        QELFUZZ_CHECK(qelfuzz::SameFile(path, qelfuzz::InputFile("reportdef.in", data, size)));
        return 0;
    }
    QELFUZZ_CHECK(SaveReportDefs(s) == 0);
    const wxString text = ReportDefsText(s);
    ReportSettings back;
    QELFUZZ_CHECK(LoadReportDefs(back) == 0);
    QELFUZZ_CHECK(ReportDefsText(back) == text);
    return 0;
}
