// The register catalogue: building it from the static tables, its lookups and the
// family value calculator.
#include "device/register_table.h"

#include <cstdlib>

#include "device/register_table_data.h"

// Expands the static family definitions into one row per register, then indexes those rows by
// register number and by family head. The lookups go through the indexes and answer with a fixed
// fallback value or text when there is no row. ReadFamilyValues takes a family's layout from its
// row and decodes the matching words of a live snapshot. All lookups share these static vectors,
// so Build must have run first, and calling it again while another thread reads would pull the
// rows away from that reader.
std::vector<RegisterInfo> RegisterTable::m_regRows;
std::vector<RegisterInfo> RegisterTable::m_grouped;
std::vector<int32_t> RegisterTable::m_regIndex;
std::vector<int32_t> RegisterTable::m_headIndex;
std::vector<wxString> RegisterTable::m_groupNames;
std::vector<uint32_t> RegisterTable::m_groupSizes;

namespace {

const wchar_t kUnknown[] = L"Unknown register";

// Member k's name and the member list it replaces, by family size.
wxString MemberName(int size, int k) {
    // k must be below size; index 3 is reached only by families of four.
    static const wchar_t* const kPhases[] = {L"L1", L"L2", L"L3", L"SUM"};
    if (size == 3 || size == 4) return kPhases[k];
    if (size == 6) return wxString::Format(L"E%d", k + 1);
    return wxString::Format(L"H%d", k + 1);
}

// The text must match the catalogue description exactly, or MemberDescription finds nothing to
// replace.
const wchar_t* MemberList(int size) {
    switch (size) {
        case 3:
            return L"(L1, L2, L3)";
        case 4:
            return L"(L1, L2, L3, SUM)";
        case 6:
            return L"(E0, E1, E2, E3, E4, E5)";
        default:
            return L"(H1...H50)";
    }
}

wxString MemberTag(const wxString& stem, int size, int k) {
    if (size == 1) return stem;
    return stem + L"_" + MemberName(size, k);
}

wxString MemberDescription(const wxString& desc, int size, int k) {
    if (size == 1) return desc;
    wxString text = desc;
    // The false argument replaces only the first occurrence.
    text.Replace(MemberList(size), MemberName(size, k), false);
    if (size == 50) {
        // The unit pair after the last ", " (such as "В(%)"): H1 takes the first unit,
        // the other orders the unit in parentheses.
        const size_t comma = text.rfind(L", ");
        if (comma != wxString::npos) {
            wxString unit = text.Mid(comma + 2);
            int open = unit.Find(L'(');
            if (open != wxNOT_FOUND && unit.EndsWith(L")")) {
                // For "В(%)", open is 1 and the length 4: k = 0 takes Left(1), "В", and later
                // members take Mid(2, 1), "%".
                wxString pick =
                    k == 0 ? unit.Left(open) : unit.Mid(open + 1, unit.length() - open - 2);
                text = text.Left(comma + 2) + pick;
            }
        }
    }
    return text;
}

int32_t BlockStartOf(int32_t block) {
    if (block < kFirstCatalogueBlock || block > kLastBlock) return 0;
    return static_cast<int32_t>(kCatalogueBlocks[block - kFirstCatalogueBlock].first);
}

// Testing the vector's real size makes lookups before Build miss instead of indexing an empty
// vector.
bool InIndex(int n) { return n >= 0 && n < static_cast<int>(RegisterTable::m_regIndex.size()); }

}  // namespace

void RegisterTable::Build() {
    // Clearing first keeps a rebuild from appending a second set of rows.
    m_regRows.clear();
    m_grouped.clear();
    m_regIndex.clear();
    m_headIndex.clear();
    m_groupNames.clear();
    m_groupSizes.clear();

    // The table ends at the first entry whose block is not positive.
    for (const FamilyDef* f = kFamilyDefs; f->block > 0; ++f) {
        RegisterInfo fam;
        fam.block = f->block;
        // Taken from the table unchecked, so the order of the definitions must keep it equal to
        // the row index that the family's first member receives below.
        fam.head = f->head;
        fam.blockStart = BlockStartOf(f->block);
        fam.reg = f->first;
        fam.size = f->size;
        fam.type = f->type;
        fam.scale = f->scale;
        fam.memberScale = f->memberScale;
        fam.desc = f->desc;
        fam.tag = f->tag;
        fam.service = f->service;
        fam.reserved = 0;
        m_grouped.push_back(fam);

        // Registers are 16-bit words, so a 4-byte type advances by 2 and a 2-byte type by 1: a
        // three-member U32 family starting at 1000 gets 1000, 1002 and 1004.
        const int32_t step = std::abs(f->type) / 2;
        for (int k = 0; k < f->size; ++k) {
            RegisterInfo row = fam;
            row.reg = f->first + k * step;
            row.scale = k == 0 ? f->scale : f->memberScale;
            row.tag = MemberTag(fam.tag, f->size, k);
            row.desc = MemberDescription(fam.desc, f->size, k);
            m_regRows.push_back(row);
        }
    }

    m_regIndex.assign(kIndexSize, -1);
    for (size_t i = 0; i < m_regRows.size(); ++i) {
        const int32_t reg = m_regRows[i].reg;
        // If two rows share a register number, the later one wins.
        if (reg >= 0 && reg < kIndexSize) m_regIndex[reg] = static_cast<int32_t>(i);
    }
    m_headIndex.assign(kIndexSize, -1);
    for (size_t j = 0; j < m_grouped.size(); ++j) {
        const int32_t head = m_grouped[j].head;
        if (head >= 0 && head < kIndexSize) m_headIndex[head] = static_cast<int32_t>(j);
    }

    // The empty entries fill indexes 0 to kFirstCatalogueBlock, so the first group definition
    // lands at kFirstCatalogueBlock + 1 and the block number can serve as the index.
    m_groupNames.assign(kFirstCatalogueBlock + 1, wxString());
    m_groupSizes.assign(kFirstCatalogueBlock + 1, 0);
    for (const GroupDef& g : kGroupDefs) {
        m_groupNames.push_back(g.name);
        m_groupSizes.push_back(g.size);
    }
}

int RegisterTable::RowOfRegister(int reg) { return InIndex(reg) ? m_regIndex[reg] : -1; }

int RegisterTable::FamilyOfHead(int headRow) {
    if (headRow < 0 || headRow >= static_cast<int>(m_headIndex.size())) return -1;
    return m_headIndex[headRow];
}

// A linear scan with an exact comparison; the first match wins.
int RegisterTable::RowOfTag(const wxString& tag) {
    for (size_t i = 0; i < m_regRows.size(); ++i)
        if (m_regRows[i].tag == tag) return static_cast<int>(i);
    return -1;
}

int RegisterTable::GetScaleCode(int reg) {
    const int row = RowOfRegister(reg);
    return row < 0 ? -1 : m_regRows[row].scale;
}

int RegisterTable::GetType(int reg) {
    const int row = RowOfRegister(reg);
    return row < 0 ? 0 : m_regRows[row].type;
}

int RegisterTable::GetFamily(int reg) {
    const int row = RowOfRegister(reg);
    // 0 is also a valid row index, so a caller that must tell the two apart has to ask
    // RowOfRegister.
    return row < 0 ? 0 : m_regRows[row].head;
}

int RegisterTable::GetBlock(int reg) {
    const int row = RowOfRegister(reg);
    return row < 0 ? 0 : m_regRows[row].block;
}

int RegisterTable::GetBlockStart(int reg) {
    const int row = RowOfRegister(reg);
    return row < 0 ? 0 : m_regRows[row].blockStart;
}

wxString RegisterTable::GetRegisterLabel(int reg) {
    const int row = RowOfRegister(reg);
    return wxString::Format(L"(%d) ", reg) +
           (row < 0 ? wxString(kUnknown) : ShownText(m_regRows[row].desc));
}

wxString RegisterTable::GetParamDescription(int headRow) {
    const int fam = FamilyOfHead(headRow);
    return fam < 0 ? wxString(kUnknown) : ShownText(m_grouped[fam].desc);
}

// Blanks are dropped at the start or after another blank, then the right end is trimmed and one
// trailing comma removed: "  I   L1, " becomes "I L1," and then "I L1".
wxString RegisterTable::ShownText(const wxString& text) {
    wxString shown;
    shown.reserve(text.length());
    for (wxUniChar c : text)
        if (c != L' ' || (!shown.empty() && shown.Last() != L' ')) shown += c;
    shown.Trim();
    if (shown.EndsWith(L",")) shown.RemoveLast().Trim();
    return shown;
}

namespace {

// Walks the members of the family at `row`; emit(k, bits, type) gets each member's raw
// bits (0 for a member that cannot be read). Returns 0, or -1 when something was unreadable.
template <typename Emit>
int WalkFamily(int row, const LiveSnapshot& snapshot, Emit emit) {
    if (row < 0 || row >= static_cast<int>(RegisterTable::m_regRows.size())) return -1;
    // Members are counted from this row's own register, so row must be the family head to cover
    // exactly that family.
    const RegisterInfo& r = RegisterTable::m_regRows[row];
    const int32_t t = r.type;
    const bool known = t == kTypeU32 || t == kTypeS32 || t == kTypeU16 || t == kTypeS16;
    const bool blockOk = r.block >= 0 && r.block < kLiveBlockCount;
    const int64_t step = std::abs(static_cast<int64_t>(t)) / 2;
    int result = 0;
    for (int64_t k = 0; k < r.size; ++k) {
        // Word offset inside the block; 64-bit arithmetic keeps odd table values from overflowing
        // before the range check.
        const int64_t pos = static_cast<int64_t>(r.reg) - r.blockStart + k * step;
        // A 32-bit member needs its second word inside the block too.
        const int64_t last = pos + (step == 2 ? 1 : 0);
        uint32_t bits = 0;
        if (!known || !blockOk || pos < 0 || last >= kLiveBlockWords) {
            result = -1;
        } else {
            const uint16_t* w = snapshot.blocks[r.block].data;
            // The high word comes first: words 1 and 2 give 65538.
            bits = step == 2 ? (static_cast<uint32_t>(w[pos]) << 16) + w[pos + 1] : w[pos];
        }
        // Called for unreadable members as well, so the output keeps one entry per member and
        // positions still match k.
        emit(static_cast<int>(k), bits, known ? t : 0);
    }
    return result;
}

}  // namespace

int ReadFamilyValues(std::vector<double>& out, int row, const LiveSnapshot& snapshot,
                     ScaleTable scales) {
    // Checked here as well because the row is used for the divisors before WalkFamily makes its
    // own check.
    if (row < 0 || row >= static_cast<int>(RegisterTable::m_regRows.size())) return -1;
    const RegisterInfo& r = RegisterTable::m_regRows[row];
    const double d1 = scales.GetDivisor(r.scale);
    const double d2 = scales.GetDivisor(r.memberScale);
    return WalkFamily(row, snapshot, [&](int k, uint32_t bits, int32_t type) {
        double v = 0.0;
        switch (type) {
            case kTypeU32:
                v = static_cast<double>(bits);
                break;
            case kTypeS32:
                v = static_cast<double>(static_cast<int32_t>(bits));
                break;
            case kTypeU16:
                v = static_cast<double>(static_cast<uint16_t>(bits));
                break;
            case kTypeS16:
                // Narrowing to 16 bits before the signed cast restores the sign: 0xFFFE becomes
                // -2.
                v = static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(bits)));
                break;
            default:
                break;
        }
        // Values are appended, so a caller reusing out must clear it first.
        out.push_back(v / (k == 0 ? d1 : d2));
    });
}

// The scale table is accepted only to match the other overload; a signed 16-bit -2 comes out as
// 65534.
int ReadFamilyValues(std::vector<uint32_t>& out, int row, const LiveSnapshot& snapshot,
                     ScaleTable) {
    return WalkFamily(row, snapshot, [&](int, uint32_t bits, int32_t) { out.push_back(bits); });
}

namespace {
// The catalogue is ready before main runs; built here, after its vectors above.
struct CatalogueBuilder {
    // Objects in one source file are constructed in order of definition, so moving this above the
    // vectors would fill them before their own constructors ran. Static objects in other source
    // files have no such guarantee and may find the catalogue still empty.
    CatalogueBuilder() { RegisterTable::Build(); }
} g_catalogueBuilder;
}  // namespace
