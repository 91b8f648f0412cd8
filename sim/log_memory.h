// The log memory: logs 0-7 and the waveform log back to back as the active profile lays them
// out, each a ring of records that are encoded on demand from what triggered them, with the
// record faults laid over them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/profiles.h"

namespace qelsim {

class Device;
class EventSource;
struct Fault;

// One record as the memory holds it, for tests.
struct SimRecord {
    int log = 0;
    uint32_t slot = 0;
    uint64_t seq = 0;  // record number
    int64_t wall = 0;  // trigger second, device wall clock (fields as UTC)
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // as stored
    int detector = 0;
    std::vector<uint16_t> data;  // logs 0-7: the rec_s data words; log 8: the 12270 samples
    std::vector<uint8_t> bytes;  // the record as stored
    bool crcOk = true;
    bool empty = false;  // reads all 0xFF (rec-empty, rec-gap)
};

class LogMemory {
  public:
    LogMemory(Device& device, const EventSource* events);

    // Erases the memory and lays it out for the profile.
    void Activate(const SimProfile& profile);
    const SimProfile& Profile() const { return m_profile; }
    const EventSource* Events() const { return m_events; }
    // Takes new maps for the logs without erasing them (the layout stays).
    void SetProfileMaps(const SimProfile& profile);
    // End of the last log: the memory the profile uses.
    uint64_t Size() const { return m_size; }
    uint64_t Offset(int log) const { return m_offset[log]; }
    uint64_t RecordCount(int log) const { return m_rings[log].next - 1; }

    // A record written by detector det at wall second t.
    void Append(int log, int64_t t, int det, uint16_t relay, uint16_t bits);

    // Bytes [offset, offset + len) of the memory; unwritten slots and the space past the end
    // read 0xFF.
    void Read(uint64_t offset, size_t len, uint8_t* out);
    std::vector<SimRecord> Records(int log);

    // Faults changed: the overlays are laid anew.
    void Invalidate();
    // Encodes up to maxBlocks blocks that are not cached yet, ahead of their request; false
    // when every block is cached.
    bool Warm(size_t maxBlocks);
    // Changes whenever blocks are dropped from the cache.
    uint64_t Generation() const { return m_generation; }

    // Raw value of register r at wall second t as a record or a detector sees it (a 32-bit
    // register's whole value at its first word, sign-extended for signed types); words() is
    // 1 or 2, 0 for a register that does not exist.
    int64_t RegisterValue(int r, int64_t t, uint16_t relay, uint16_t bits, int* words,
                          bool* isSigned = nullptr) const;

  private:
    struct Trigger {
        uint64_t seq = 0;
        int64_t wall = 0;
        uint16_t det = 0, relay = 0, bits = 0;
    };
    struct Ring {
        std::vector<Trigger> slots;  // slot -> trigger, up to rec_n
        uint64_t next = 1;
    };
    struct View {
        Trigger trig;
        bool empty = false, badCrc = false, badDate = false;
        int day = 0, month = 0;
    };
    bool ViewOf(int log, uint32_t slot, View* v) const;
    bool Selects(const Fault& f, int log, uint32_t slot, size_t index) const;
    void Encode(int log, const View& v, std::vector<uint8_t>* out) const;
    void EncodeLog(int log, const View& v, std::vector<uint8_t>* out) const;
    void EncodeWave(const View& v, std::vector<uint8_t>* out) const;
    const std::vector<uint8_t>& Block(uint64_t b);
    void EncodeBlock(uint64_t b, std::vector<uint8_t>* out);
    void DropBlocks(uint64_t from, uint64_t to);

    Device& m_device;
    const EventSource* m_events;
    SimProfile m_profile;
    Ring m_rings[9];
    uint64_t m_offset[10] = {};
    uint64_t m_size = 0;
    // Encoded 1 KiB blocks (empty = not yet encoded), when the memory is small enough.
    std::vector<std::vector<uint8_t>> m_blocks;
    bool m_cacheBlocks = false;
    uint64_t m_warmNext = 0;  // no block below it needs encoding
    uint64_t m_generation = 0;
    std::map<uint32_t, std::vector<uint8_t>> m_waveCache;  // encoded waveform records by slot
};

}  // namespace qelsim
