// The device list file: whatever it holds reads without harm, and a list that was read
// survives a rewrite with the same devices, usable or not.
#include "device/device_record.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qelfuzz::InputFile("devlist.xml", data, size);
    std::vector<DeviceRecord> devices;
    ReadDevList(path, devices);
    for (uint32_t i = 0; i <= devices.size(); ++i) {
        DeviceRecord out;
        GetDevice(devices, i, &out);
    }
    if (devices.empty()) return 0;
    const wxString again = qelfuzz::ScratchFile("devlist2.xml");
    QELFUZZ_CHECK(WriteDevList(again, devices));
    std::vector<DeviceRecord> back;
    ReadDevList(again, back);
    QELFUZZ_CHECK(back.size() == devices.size());
    for (size_t i = 0; i < back.size(); ++i) {
        QELFUZZ_CHECK(back[i].Usable() == devices[i].Usable());
        QELFUZZ_CHECK(back[i].comment == devices[i].comment);
        QELFUZZ_CHECK(back[i].path == devices[i].path);
    }
    return 0;
}
