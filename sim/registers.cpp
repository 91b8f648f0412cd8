// Register store, access table and journal.
#include "sim/registers.h"

#include <stdexcept>

namespace qelsim {

namespace {
// Bounds the in-memory journal of a long-running simulator.
const size_t kJournalMax = 200000;
}  // namespace

// Each entry starts as kNone, so until Define runs a range is refused unless lenient mode is on.
Registers::Registers() : m_access(65536, kNone) {
    // Only the third count, the holding registers, is non-zero, and libmodbus hands them out
    // zeroed.
    m_map = modbus_mapping_new(0, 0, 65536, 0);
    if (!m_map) throw std::runtime_error("modbus_mapping_new failed");
}

Registers::~Registers() {
    modbus_mapping_free(m_map);
    if (m_file) std::fclose(m_file);
}

// Replaces the earlier access bits instead of adding to them, so with overlapping ranges the last
// call wins. Numbers outside 1..65536 are skipped.
void Registers::Define(int first, int count, uint8_t access) {
    for (int n = first; n < first + count; ++n)
        if (n >= 1 && n <= 65536) m_access[n - 1] = access;
}

// One refused register refuses the whole range. Lenient mode only admits undefined registers: a
// write to one defined as kRead still fails.
bool Registers::Allows(int first, int count, uint8_t bit) const {
    if (first < 1 || count < 1 || first + count - 1 > 65536) return false;
    for (int n = first; n < first + count; ++n) {
        uint8_t a = m_access[n - 1];
        if (a == kNone) {
            if (!m_lenient) return false;
        } else if (!(a & bit)) {
            return false;
        }
    }
    return true;
}

bool Registers::SetJournalFile(const std::string& path) {
    if (m_file) std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "a");
    return m_file != nullptr;
}

void Registers::Log(const Access& a) {
    // Dropping the oldest half at once, 100000 of 200000 entries, keeps the costly front erase
    // rare.
    if (m_journal.size() >= kJournalMax)
        m_journal.erase(m_journal.begin(), m_journal.begin() + kJournalMax / 2);
    m_journal.push_back(a);
    if (m_file) {
        std::fprintf(m_file, "%s unit=%d fc=%d first=%d count=%d outcome=%d", a.via.c_str(), a.unit,
                     a.fc, a.first, a.count, a.outcome);
        if (!a.values.empty()) {
            std::fprintf(m_file, " values=");
            for (size_t i = 0; i < a.values.size(); ++i)
                std::fprintf(m_file, "%s%u", i ? "," : "", unsigned(a.values[i]));
        }
        std::fprintf(m_file, "\n");
        // Flushed per line, so another process can follow the file while the simulator runs.
        std::fflush(m_file);
    }
}

void Registers::Note(const std::string& line) {
    if (m_file) {
        std::fprintf(m_file, "%s\n", line.c_str());
        std::fflush(m_file);
    }
}

}  // namespace qelsim
