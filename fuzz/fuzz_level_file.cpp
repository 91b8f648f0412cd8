// The level file: any text reads without harm, and limits that read are written and read
// back to the same thousandths.
#include "app/level_set_file.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString path = qelfuzz::InputFile("lvlset.xml", data, size);
    LevelTable table;
    std::vector<LevelRec> levels = table.m_levels;
    if (ReadLevelSetFile(path, levels) != 0) return 0;
    const wxString again = qelfuzz::ScratchFile("lvlset2.xml");
    QELFUZZ_CHECK(WriteLevelSetFile(again, levels));
    std::vector<LevelRec> back = table.m_levels;
    QELFUZZ_CHECK(ReadLevelSetFile(again, back) == 0);
    QELFUZZ_CHECK(back.size() == levels.size());
    for (size_t i = 0; i < back.size(); ++i) {
        QELFUZZ_CHECK(LevelToThousandths(back[i].warn) == LevelToThousandths(levels[i].warn));
        QELFUZZ_CHECK(LevelToThousandths(back[i].err) == LevelToThousandths(levels[i].err));
    }
    return 0;
}
