// The live register snapshot: 54 blocks of register words as the poller reads them,
// and the fixed layout (first register, register count) of blocks 1 to 53.
#pragma once

#include <cstdint>

constexpr int kLiveBlockCount = 54;   // blocks 0 to 53; block 0 is not used
constexpr int kLiveBlockWords = 120;  // most registers one block read fetches
constexpr int kFirstCatalogueBlock = 4;
constexpr int kLastBlock = 53;

// One block of registers. Word i holds register first + i as received
// (a 32-bit value spans two words, high word first).
struct LiveBlock {
    uint32_t count;     // registers a read of this block fetches (at most 120)
    uint32_t first;     // first register number of the block
    uint32_t useCount;  // parameters that need the block; read only when non-zero
    uint16_t data[kLiveBlockWords];
};

// Indexed by block number 0 to 53; copied by value between threads.
struct LiveSnapshot {
    LiveBlock blocks[kLiveBlockCount];
};

// Where a block lies in the register map.
struct LiveBlockLayout {
    uint32_t first;  // first register
    uint32_t count;  // registers per read (size in bytes / 2)
};

// Layout of blocks 0 to 53: entry 0 is {0, 0}; 1 identification (1, 97); 2 clock (19000, 7);
// 3 scale exponents (25800, 6, never polled); 4 to 53 the catalogue's live blocks.
extern const LiveBlockLayout kLiveBlockLayout[kLiveBlockCount];

// Block table of the catalogue's live blocks 4 to 53 (index i = block 4 + i):
// first register and size in bytes.
struct CatalogueBlock {
    uint32_t first;
    uint32_t sizeBytes;
};
extern const CatalogueBlock kCatalogueBlocks[50];

// Sets every block's first register and count from the fixed layout, every use count
// to 0 and every data word to 0.
void LayOutLiveSnapshot(LiveSnapshot* snapshot);
