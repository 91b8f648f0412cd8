// "qel_viewer.set": colours, Y ranges, thresholds and switches, little-endian without padding.
// The reader is bounded by the file and by the program's 20 tabs; the writer writes the file
// whole or not at all.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/regular_file.h"
#include "device/whole_file.h"
#include "viewer/options.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_globals.h"

namespace {

const uint32_t kMagic = 0x0A010428;

std::string OptionPath() { return std::string(LGraphPath) + "qel_viewer.set"; }

void PutInt(std::vector<unsigned char>& b, int32_t v) {
    const uint32_t u = (uint32_t)v;
    for (int k = 0; k < 4; ++k) b.push_back((unsigned char)(u >> (8 * k)));
}

void PutDouble(std::vector<unsigned char>& b, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) b.push_back((unsigned char)(u >> (8 * k)));
}

// Fields are taken only when they lie wholly inside the file.
struct Reader {
    const std::vector<unsigned char>& b;
    bool Int(size_t at, int* out) const {
        if (at + 4 > b.size()) return false;
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= (uint32_t)b[at + k] << (8 * k);
        *out = (int32_t)u;
        return true;
    }
    bool Double(size_t at, double* out) const {
        if (at + 8 > b.size()) return false;
        uint64_t u = 0;
        for (int k = 0; k < 8; ++k) u |= (uint64_t)b[at + k] << (8 * k);
        std::memcpy(out, &u, 8);
        return true;
    }
};

}  // namespace

int LoadOption() {
    // Only a regular file: a FIFO of that name must not hold the start up.
    const int fd = OpenRegularFileForReading(wxString::FromUTF8(OptionPath().c_str()));
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (!f) {
        if (fd >= 0) close(fd);
        return 1;
    }
    std::vector<unsigned char> b;
    unsigned char chunk[4096];
    size_t n;
    // A file of this program is under 1 KiB; a stored count can name at most 2^31 tabs.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && b.size() < (64u << 20))
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    const Reader r{b};
    int magic = 0;
    if (!r.Int(0, &magic) || (uint32_t)magic != kMagic) return 1;
    int* colours[5] = {&GraphColor, &GraphBackgroundColor, &GraphGridColor, &AlarmColor,
                       &DangerColor};
    for (int k = 0; k < 5; ++k) r.Int(4 + 4 * k, colours[k]);
    int stored = 0;
    r.Int(24, &stored);
    const size_t count = stored < 0 ? 0 : (size_t)stored;  // the file's own layout
    const size_t tabs = std::min<size_t>(count, (size_t)TabsN);
    for (size_t i = 0; i < tabs; ++i) {
        double yMax = TabStr[i].yMax, yMin = TabStr[i].yMin;
        r.Double(28 + 16 * i, &yMax);
        r.Double(36 + 16 * i, &yMin);
        // A range no graph can show keeps the tab's default; a too narrow one is widened. A
        // one-point range stays as stored (the events tab keeps 0 to 0): the graph widens it.
        if ((yMin == yMax && std::isfinite(yMin)) || FitAxisRange(&yMin, &yMax)) {
            TabStr[i].yMax = yMax;
            TabStr[i].yMin = yMin;
        }
    }
    r.Int(28 + 16 * count, &DangerOn);
    for (size_t i = 0; i < tabs; ++i) {
        const size_t at = 32 + 16 * count + 32 * i;
        r.Double(at, &TabStr[i].max);
        r.Double(at + 8, &TabStr[i].min);
        r.Double(at + 16, &TabStr[i].dangerMax);
        r.Double(at + 24, &TabStr[i].dangerMin);
    }
    r.Int(32 + 48 * count, &LinesPoints);
    return 0;
}

int SaveOption() {
    std::vector<unsigned char> b;
    PutInt(b, (int32_t)kMagic);
    for (int c : {GraphColor, GraphBackgroundColor, GraphGridColor, AlarmColor, DangerColor})
        PutInt(b, c);
    PutInt(b, TabsN);
    for (int i = 0; i < TabsN; ++i) {
        PutDouble(b, TabStr[i].yMax);
        PutDouble(b, TabStr[i].yMin);
    }
    PutInt(b, DangerOn);
    for (int i = 0; i < TabsN; ++i) {
        PutDouble(b, TabStr[i].max);
        PutDouble(b, TabStr[i].min);
        PutDouble(b, TabStr[i].dangerMax);
        PutDouble(b, TabStr[i].dangerMin);
    }
    PutInt(b, LinesPoints);
    return WriteWholeFile(wxString::FromUTF8(OptionPath().c_str()), b.data(), b.size()) ? 0 : 1;
}
