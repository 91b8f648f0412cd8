// Shapes of the catalogue's static tables (used only to build the catalogue).
#pragma once

#include <cstdint>

struct FamilyDef {
    int32_t block;  // a value of 0 or less ends the table
    int32_t head;
    int32_t first;
    int32_t size;
    int32_t type;
    int32_t scale;
    int32_t memberScale;
    int32_t service;
    const wchar_t* tag;
    const wchar_t* desc;
};

struct GroupDef {
    const wchar_t* name;
    uint32_t size;
};

constexpr int kGroupDefCount = 49;  // blocks 5 to 53

extern const FamilyDef kFamilyDefs[];
extern const GroupDef kGroupDefs[kGroupDefCount];
