// The profile file: any text loads without harm, and a profile that read is written and read
// back to the same logs and detectors.
#include <wx/xml/xml.h>

#include "device/device_profile.h"
#include "device/xml_file.h"
#include "fuzz/fuzz_common.h"

namespace {

bool SameCondition(const DetCondition& a, const DetCondition& b) {
    return a.cop == b.cop && a.fun == b.fun && a.reg == b.reg && a.val == b.val;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qelfuzz::InputFile("profile.xml", data, size);
    wxXmlDocument doc;
    if (!LoadXmlDocument(doc, path)) return 0;
    // Older firmware reads 8 detectors, newer 16.
    for (int detectors : {16, 8}) {
        DeviceProfile p;
        if (ReadProfileXml(doc, &p, detectors) != 0) continue;
        // Through a file, as the program does: the writer's layout lives in the saved text.
        wxXmlDocument out;
        QELFUZZ_CHECK(WriteProfileXml(out, p) == 0);
        const wxString again = qelfuzz::ScratchFile("profile2.xml");
        QELFUZZ_CHECK(qelfuzz::SaveXml(out, again));
        wxXmlDocument in;
        QELFUZZ_CHECK(LoadXmlDocument(in, again));
        DeviceProfile back;
        QELFUZZ_CHECK(ReadProfileXml(in, &back, detectors) == 0);
        QELFUZZ_CHECK(back.mode == p.mode);
        for (int n = 0; n < kLogCount; ++n) {
            QELFUZZ_CHECK(back.logs[n].rec_n == p.logs[n].rec_n);
            QELFUZZ_CHECK(back.logs[n].rec_s == p.logs[n].rec_s);
            for (int i = 0; i < kMaxMapRegs; ++i)
                QELFUZZ_CHECK(back.logs[n].reg[i] == p.logs[n].reg[i]);
        }
        for (int d = 0; d < kMaxDetectors; ++d) {
            const DetectorSetup &a = back.detectors[d], &b = p.detectors[d];
            QELFUZZ_CHECK(a.on_delay == b.on_delay && a.off_delay == b.off_delay);
            for (int k = 0; k < 4; ++k) {
                QELFUZZ_CHECK(SameCondition(a.on[k], b.on[k]) && SameCondition(a.off[k], b.off[k]));
                QELFUZZ_CHECK(a.on_act[k] == b.on_act[k] && a.off_act[k] == b.off_act[k]);
            }
        }
    }
    return 0;
}
