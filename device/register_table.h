// The register catalogue: one row per live register and one per parameter family, the
// lookups by register number and by family head, and the family value calculator.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "device/live_snapshot.h"
#include "device/settings_block.h"

// Value types: the absolute value is the size in bytes.
constexpr int32_t kTypeU32 = 4;
constexpr int32_t kTypeS32 = -4;
constexpr int32_t kTypeU16 = 2;
constexpr int32_t kTypeS16 = -2;

constexpr int kRegisterRowCount = 1528;
constexpr int kFamilyRowCount = 119;
constexpr int kIndexSize = 65536;

// One catalogue row.
struct RegisterInfo {
    int32_t block;        // live block 4 to 53
    int32_t head;         // per-register row of the family head
    int32_t blockStart;   // first register of the block
    int32_t reg;          // register number
    int32_t size;         // family size: 1, 3, 4, 6 or 50
    int32_t type;         // 4, -4, 2, -2
    int32_t scale;        // scale code of this register
    int32_t memberScale;  // scale code of the other members when reading from this row
    wxString desc;        // description, ", ", unit (the unit may be empty)
    wxString tag;         // such as URMS_L1
    int32_t service;      // 1 status/counter/marker/time..., 0 measurement
    int32_t reserved;     // always 0
};

// The one catalogue, built once before main and read-only afterwards (read without locks).
class RegisterTable {
  public:
    static std::vector<RegisterInfo> m_regRows;  // 1528 rows, row 0 EMPTY
    static std::vector<RegisterInfo> m_grouped;  // 119 family rows, in head order
    static std::vector<int32_t> m_regIndex;      // register number -> row, -1 none
    static std::vector<int32_t> m_headIndex;     // row -> family row when a head, else -1
    static std::vector<wxString> m_groupNames;   // by block: 0-4 empty
    static std::vector<uint32_t> m_groupSizes;   // by block: rows of the block, 0-4 zero

    // Builds (or rebuilds) every vector from the static tables.
    static void Build();

    // Lookups by register number. A number outside 0 to 65535 is not in the catalogue.
    static int GetScaleCode(int reg);   // -1 when not in the catalogue
    static int GetType(int reg);        // 0 when not in the catalogue
    static int GetFamily(int reg);      // family-head row; 0 when not in the catalogue
    static int GetBlock(int reg);       // 0 when not in the catalogue
    static int GetBlockStart(int reg);  // 0 when not in the catalogue
    // "(" reg ") " and the description as shown, or "Unknown register" in its place.
    static wxString GetRegisterLabel(int reg);

    // Family description of a family-head row as shown; "Unknown register" for any other row.
    static wxString GetParamDescription(int headRow);

    // A catalogue description or group name as the user reads it: runs of blanks as one, no
    // leading or trailing blank, and no ", " where the unit is empty. The catalogue keeps the
    // device's texts.
    static wxString ShownText(const wxString& text);

    // Per-register row of a register, -1 when not in the catalogue.
    static int RowOfRegister(int reg);
    // Family-table row of a family-head row, -1 when the row is not a head.
    static int FamilyOfHead(int headRow);
    // Per-register row whose tag is tag, -1 when none.
    static int RowOfTag(const wxString& tag);
};

// Appends the values of the family that starts at per-register row `row`, read from
// `snapshot`: scaled physical values (double form) or the raw bits without sign extension
// (unsigned form). Result 0, or -1 when a member's type is unknown (it contributes 0) or
// the row or a member lies outside the table or the block (nothing read from there).
int ReadFamilyValues(std::vector<double>& out, int row, const LiveSnapshot& snapshot,
                     ScaleTable scales);
int ReadFamilyValues(std::vector<uint32_t>& out, int row, const LiveSnapshot& snapshot,
                     ScaleTable scales);
