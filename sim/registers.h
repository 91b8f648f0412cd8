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

    modbus_mapping_t* mapping() { return m_map; }
    // Word of register n (1..65536) in the mapping.
    uint16_t* at(int n) { return &m_map->tab_registers[n - 1]; }
    uint16_t get(int n) const { return m_map->tab_registers[n - 1]; }
    void set(int n, uint16_t v) { m_map->tab_registers[n - 1] = v; }
    uint32_t u32(int n) const { return (uint32_t(get(n)) << 16) | get(n + 1); }
    void setU32(int n, uint32_t v) {
        set(n, uint16_t(v >> 16));
        set(n + 1, uint16_t(v & 0xFFFF));
    }

    void define(int first, int count, uint8_t access);
    uint8_t access(int n) const { return m_access[n - 1]; }
    void setLenient(bool on) { m_lenient = on; }
    bool lenient() const { return m_lenient; }
    // Every register of the range exists and allows the operation.
    bool readable(int first, int count) const { return allows(first, count, kRead); }
    bool writable(int first, int count) const { return allows(first, count, kWrite); }

    void log(const Access& a);
    const std::vector<Access>& journal() const { return m_journal; }
    void clearJournal() { m_journal.clear(); }
    bool setJournalFile(const std::string& path);
    // Free-form line for the journal file (UDP, TFTP, commands); kept out of journal().
    void note(const std::string& line);

  private:
    bool allows(int first, int count, uint8_t bit) const;

    modbus_mapping_t* m_map;
    std::vector<uint8_t> m_access;
    bool m_lenient = false;
    std::vector<Access> m_journal;
    std::FILE* m_file = nullptr;
};

}  // namespace qelsim
