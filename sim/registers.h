// The simulator's register store: one 65536-entry libmodbus mapping, the access table that
// decides which registers exist, and the journal of every request.
#pragma once

#include <modbus.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qelsim {

enum AccessBits : uint8_t { kNone = 0, kRead = 1, kWrite = 2, kReadWrite = 3 };

// Outcome of a request in the journal.
enum Outcome : int {
    kAnswered = 0,  // 1..11: the exception code sent
    kDropped = -1,  // no answer (fault, unit id, mute)
    kClosed = -2,   // connection closed instead of an answer
    kBadFrame = -3  // a frame the server could not take (bad CRC ...)
};

struct Access {
    std::string via;  // "tcp", "rtu"
    int unit = 0;
    int fc = 0;
    int first = 0;  // register number (address + 1)
    int count = 0;
    std::vector<uint16_t> values;  // written values (FC 16 / 6)
    int outcome = kAnswered;
};

class Registers {
  public:
    Registers();
    ~Registers();
    Registers(const Registers&) = delete;
    Registers& operator=(const Registers&) = delete;

    modbus_mapping_t* Mapping() { return m_map; }
    // Word of register n (1..65536) in the mapping.
    uint16_t* At(int n) { return &m_map->tab_registers[n - 1]; }
    uint16_t Get(int n) const { return m_map->tab_registers[n - 1]; }
    void Set(int n, uint16_t v) { m_map->tab_registers[n - 1] = v; }
    uint32_t U32(int n) const { return (uint32_t(Get(n)) << 16) | Get(n + 1); }
    void SetU32(int n, uint32_t v) {
        Set(n, uint16_t(v >> 16));
        Set(n + 1, uint16_t(v & 0xFFFF));
    }

    void Define(int first, int count, uint8_t access);
    uint8_t AccessOf(int n) const { return m_access[n - 1]; }
    void SetLenient(bool on) { m_lenient = on; }
    bool Lenient() const { return m_lenient; }
    // Every register of the range exists and allows the operation.
    bool Readable(int first, int count) const { return Allows(first, count, kRead); }
    bool Writable(int first, int count) const { return Allows(first, count, kWrite); }

    void Log(const Access& a);
    const std::vector<Access>& Journal() const { return m_journal; }
    void ClearJournal() { m_journal.clear(); }
    bool SetJournalFile(const std::string& path);
    // Free-form line for the journal file (UDP, TFTP, commands); kept out of journal().
    void Note(const std::string& line);

  private:
    bool Allows(int first, int count, uint8_t bit) const;

    modbus_mapping_t* m_map;
    std::vector<uint8_t> m_access;
    bool m_lenient = false;
    std::vector<Access> m_journal;
    std::FILE* m_file = nullptr;
};

}  // namespace qelsim
