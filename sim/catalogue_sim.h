// The simulator's own table of the device's live measurement families and blocks 4-53,
// kept apart from the application's catalogue so that a wrong row on either side shows in tests.
#pragma once

#include <cstddef>
#include <vector>

namespace qelsim {

struct SimFamily {
    const char* tag;
    int block;
    int first;    // first register of the family
    int members;  // 1, 3, 4, 6 or 50
    int type;     // 4 u32, -4 i32, 2 u16, -2 i16
    int scale;    // scale code of the first member
    int memberScale;
    int service;  // 1 = status, counter, time ...; 0 = measurement
    // Register of member k.
    int Reg(int k) const { return first + k * (type < 0 ? -type : type) / 2; }
    int Words() const { return (type < 0 ? -type : type) / 2; }
};

struct SimBlock {
    int block;
    int first;
    int count;
};

// The 119 family rows (row 0 is the empty register 0).
const std::vector<SimFamily>& SimFamilies();

// Blocks 4 to 53 in order.
const std::vector<SimBlock>& SimBlocks();

// The family that holds register n (any word of it), or nullptr; member index in *member.
const SimFamily* FindSimFamily(int n, int* member = nullptr);

}  // namespace qelsim
