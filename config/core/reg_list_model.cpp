// Register list model of the list editor.
#include "config/core/reg_list_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "device/device_profile.h"
#include "device/register_table.h"

// Converts a log's register map, a packed row of 16-bit words, into a vector of entries and back,
// and edits that vector. ReadRegList and WriteRegList both advance by an entry's word count, so a
// 32-bit register takes two neighbouring words. The editing functions change only the vector; the
// log changes when WriteRegList runs. The fits mark is set by ReadRegList alone, so after an edit
// it is current again only once the list has been written and read anew.
int RegWordCount(int reg) {
    const int words = std::abs(RegisterTable::GetType(reg) / 2);
    return words == 0 ? 1 : words;
}

std::vector<RegListEntry> ReadRegList(const LogSetup& log, int capacity) {
    std::vector<RegListEntry> entries;
    const int limit = std::min(capacity, kMaxMapRegs);
    int p = 0;
    while (p < limit) {
        const uint16_t reg = log.reg[p];
        if (reg == 0) break;
        RegListEntry e;
        e.reg = reg;
        e.count = RegWordCount(reg);
        p += e.count;
        // With rec_s 6, three two-word entries end at 2, 4 and 6 and fit; a fourth ends at 8 and
        // gets 0.
        e.fits = p <= log.rec_s ? 1 : 0;
        entries.push_back(e);
    }
    return entries;
}

void WriteRegList(const std::vector<RegListEntry>& entries, LogSetup* log, int capacity) {
    std::fill(std::begin(log->reg), std::end(log->reg), 0);
    const int limit = std::min(capacity, kMaxMapRegs);
    int p = 0;
    for (const RegListEntry& e : entries) {
        // Stopping here, instead of skipping to a shorter entry, keeps the written map an unbroken
        // start of the list.
        if (p + e.count > limit) break;
        // The second word of a 32-bit register holds the next register number: 100 is written as
        // 100, 101.
        for (int k = 0; k < e.count; ++k) log->reg[p + k] = uint16_t(e.reg + k);
        p += e.count;
    }
}

// count is in parameters, not words: three 32-bit parameters from 100 give 100, 102 and 104.
std::vector<RegListEntry> ExpandRegisters(int reg, int count) {
    std::vector<RegListEntry> out;
    uint16_t r = uint16_t(reg);
    for (int i = 0; i < count; ++i) {
        RegListEntry e;
        e.reg = r;
        e.count = RegWordCount(r);
        out.push_back(e);
        r = uint16_t(r + e.count);
    }
    return out;
}

size_t AppendFitting(std::vector<RegListEntry>* entries, const std::vector<RegListEntry>& add,
                     int capacity) {
    int used = 0;
    for (const RegListEntry& e : *entries) used += e.count;
    size_t appended = 0;
    for (const RegListEntry& e : add) {
        used += e.count;
        // Entries already appended stay. With capacity 6 and 4 words in use, the first of two
        // two-word entries goes in, the second would reach 8, and 1 is returned.
        if (used > capacity) break;
        entries->push_back(e);
        ++appended;
    }
    return appended;
}

int MoveEntryUp(std::vector<RegListEntry>* entries, int selected, bool* changed) {
    const int s = std::max(selected, 0);
    *changed = false;
    if (s == 0 || s >= int(entries->size())) return s;
    std::swap((*entries)[s], (*entries)[s - 1]);
    *changed = true;
    return s - 1;
}

int MoveEntryDown(std::vector<RegListEntry>* entries, int selected, bool* changed) {
    const int s = std::max(selected, 0);
    *changed = false;
    if (entries->size() < 2 || s + 1 >= int(entries->size())) return s;
    std::swap((*entries)[s], (*entries)[s + 1]);
    *changed = true;
    return s + 1;
}

int RemoveEntry(std::vector<RegListEntry>* entries, int selected, bool* changed) {
    const int s = std::max(selected, 0);
    *changed = false;
    if (s < int(entries->size())) {
        entries->erase(entries->begin() + s);
        *changed = true;
    }
    // The row above the removed one is selected; row 0 is also the answer for an empty list.
    return s > 0 ? s - 1 : 0;
}
