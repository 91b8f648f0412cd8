// The viewer's options file: any bytes read without harm; every Y range read is one a graph can
// divide into a bounded number of ticks, and a file that read is saved and read back the same.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "viewer/options.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_globals.h"

namespace {

std::vector<double> Snapshot() {
    std::vector<double> v;
    for (int i = 0; i < TabsN; ++i)
        for (double d : {TabStr[i].yMin, TabStr[i].yMax, TabStr[i].max, TabStr[i].min,
                         TabStr[i].dangerMax, TabStr[i].dangerMin})
            v.push_back(d);
    v.push_back(GraphColor), v.push_back(DangerColor), v.push_back(DangerOn);
    v.push_back(LinesPoints);
    return v;
}

void Defaults() {
    InitVar();
    InitTabStr();
    GraphColor = 0x000080, GraphBackgroundColor = 0xFFFFFF, GraphGridColor = 0xC0C0C0;
    AlarmColor = 0xFF0000, DangerColor = 0x808000, DangerOn = 1, LinesPoints = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::snprintf(LGraphPath, sizeof LGraphPath, "%s/", qelfuzz::Scratch().c_str());
    Defaults();
    qelfuzz::InputFile("qel_viewer.set", data, size);
    const int rc = LoadOption();
    for (int i = 0; i < TabsN; ++i) {
        double lo = TabStr[i].yMin, hi = TabStr[i].yMax;
        if (lo == hi) continue;  // one point: the graph widens it when it shows it
        QELFUZZ_CHECK(FitAxisRange(&lo, &hi));
        QELFUZZ_CHECK(lo == TabStr[i].yMin && hi == TabStr[i].yMax);
        const size_t ticks = AxisNumberTicks(lo, hi, 6).size();
        QELFUZZ_CHECK(ticks >= 2 && ticks <= static_cast<size_t>(kMaxAxisTicks));
    }
    if (rc != 0) return 0;
    const std::vector<double> read = Snapshot();
    QELFUZZ_CHECK(SaveOption() == 0);
    Defaults();
    QELFUZZ_CHECK(LoadOption() == 0);
    const std::vector<double> back = Snapshot();
    // Bit for bit: a NaN threshold reads back as the same NaN.
    QELFUZZ_CHECK(back.size() == read.size() &&
                  std::memcmp(back.data(), read.data(), read.size() * sizeof(double)) == 0);
    return 0;
}
