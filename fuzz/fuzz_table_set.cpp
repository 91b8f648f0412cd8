// The table settings file: any text reads without harm; a file that read whole is written and
// read back to the same selection and interval.
#include "app/table_set_file.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qelfuzz::InputFile("table_set.xml", data, size);
    std::vector<int32_t> selection(64, 0);
    int32_t interval = 10;
    if (ReadTableSetFile(path, selection, interval) != 0) return 0;
    QELFUZZ_CHECK(interval >= kMinTableInterval && interval <= kMaxTableInterval);
    const wxString again = qelfuzz::ScratchFile("table_set2.xml");
    QELFUZZ_CHECK(WriteTableSetFile(again, selection, interval));
    std::vector<int32_t> back(selection.size(), -7);
    int32_t backInterval = 0;
    QELFUZZ_CHECK(ReadTableSetFile(again, back, backInterval) == 0);
    QELFUZZ_CHECK(back == selection);
    QELFUZZ_CHECK(backInterval == interval);
    return 0;
}
