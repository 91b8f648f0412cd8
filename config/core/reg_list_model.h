// The register list of one log as the list editor shows it: map entries to rows and back,
// adding with the capacity check, moving and removing. Plain code, no controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LogSetup;

// One registered parameter, in map order.
struct RegListEntry {
    uint16_t reg = 0;
    int count = 0;  // map words: 2 for 32-bit types, 1 otherwise (also for unknown registers)
    int fits = 0;   // 1 when it ends within the log's rec_s
};

// Map words of a register: |type / 2|. A register the catalogue does not know counts as one
// word, so a walk over the map always ends and the entry survives a write.
int RegWordCount(int reg);

// The map of `log` read up to its first 0 or to `capacity` words.
std::vector<RegListEntry> ReadRegList(const LogSetup& log, int capacity);
// Writes the entries packed from entry 0; all 246 entries are cleared first and entries that
// would end behind `capacity` are dropped.
void WriteRegList(const std::vector<RegListEntry>& entries, LogSetup* log, int capacity);

// The entries a tree item adds: `count` parameters from `reg`, each following the previous
// one by its word count.
std::vector<RegListEntry> ExpandRegisters(int reg, int count);

// Appends new entries while the words in use stay within capacity, stopping at the first one
// that does not fit. Returns how many were appended.
size_t AppendFitting(std::vector<RegListEntry>* entries, const std::vector<RegListEntry>& add,
                     int capacity);

// The list commands on the selected row (-1 = none selected, taken as row 0). Each returns the
// row to select afterwards; *changed tells whether the entries changed.
int MoveEntryUp(std::vector<RegListEntry>* entries, int selected, bool* changed);
int MoveEntryDown(std::vector<RegListEntry>* entries, int selected, bool* changed);
int RemoveEntry(std::vector<RegListEntry>* entries, int selected, bool* changed);
