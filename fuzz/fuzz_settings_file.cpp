// The settings file: any text loads without harm, and settings that read are written and
// read back.
#include <wx/xml/xml.h>

#include "device/device_profile.h"
#include "device/xml_file.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qelfuzz::InputFile("settings.xml", data, size);
    wxXmlDocument doc;
    if (!LoadXmlDocument(doc, path)) return 0;
    SettingsBlock s{};
    if (ReadSettingsXml(doc, &s) != 0) return 0;
    // Through a file, as the program does.
    wxXmlDocument out;
    QELFUZZ_CHECK(WriteSettingsXml(out, s) == 0);
    const wxString again = qelfuzz::ScratchFile("settings2.xml");
    QELFUZZ_CHECK(qelfuzz::SaveXml(out, again));
    wxXmlDocument in;
    QELFUZZ_CHECK(LoadXmlDocument(in, again));
    SettingsBlock back{};
    QELFUZZ_CHECK(ReadSettingsXml(in, &back) == 0);
    // What was read once is what is read every time after.
    wxXmlDocument out2;
    QELFUZZ_CHECK(WriteSettingsXml(out2, back) == 0);
    const wxString third = qelfuzz::ScratchFile("settings3.xml");
    QELFUZZ_CHECK(qelfuzz::SaveXml(out2, third));
    QELFUZZ_CHECK(qelfuzz::SameFile(again, third));
    return 0;
}
