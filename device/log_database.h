// Decoding of the log records and waveform records of a read-out, the rows of the log
// database and their insertion, and the waveform CSV files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "device/live_snapshot.h"
#include "device/settings_block.h"

struct DeviceProfile;
class NameLock;
class WholeFileWriter;

constexpr int kLogValueSlots = 50;
constexpr int kRecordHeaderWords = 10;  // 9 header words and the checksum word
constexpr int kEmptyRunEnd = 16;        // empty records in a row that end a log
constexpr size_t kInsertBatchRows = 1000;

// The clock fields of a record, as the device wrote them (taken as local time).
struct RecordTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // From the year word and the two packed words (hour/day/month, second/minute).
    static RecordTime Unpack(uint16_t year, uint16_t hdm, uint16_t sm);
    bool IsValid() const;
    // "%Y-%m-%d %H:%M:%S"; the fields are written as they stand, also when they make no valid
    // date, so that nothing is made up and a date function of the database sees no date.
    wxString Text() const;
    std::string DateText() const;  // "%Y-%m-%d"
    std::string TimeText() const;  // "%H:%M:%S"
};

// One row of QelLog<n>: one parameter family of one record.
struct LogRow {
    uint32_t recId = 0;
    wxString tag;
    RecordTime time;
    int32_t count = 0;
    int32_t kind = 0;  // 1 physical values (doubles), 0 raw unsigned register values
    union Slot {
        double real;
        uint64_t raw;
    } values[kLogValueSlots];
    uint32_t present[kLogValueSlots];  // 0 = the record does not hold this member
};

// The create statement of QelLog<n>, exactly as the readers of the database expect it.
wxString LogTableCreateSql(int log);

// Family-head rows (ascending) of the families with at least one register in the log's map.
std::vector<int> CollectLogFamilies(int log, const DeviceProfile& profile);

// Decodes one record of log 0..7 (rec_s + 10 big-endian words) into one row per family:
// 0 rows appended, 1 wrong checksum (nothing appended).
class LogRecordParser {
  public:
    LogRecordParser();
    int Parse(int log, const DeviceProfile& profile, const std::vector<int>& families,
              const uint8_t* record, std::vector<LogRow>& rows, const ScaleTable& scales);

  private:
    LiveSnapshot m_values;
    LiveSnapshot m_presence;
    std::vector<std::pair<int, int>> m_touched;  // block, word set by the last record
};

int ParseLogRecord(int log, const DeviceProfile& profile, const std::vector<int>& families,
                   const uint8_t* record, std::vector<LogRow>& rows, const ScaleTable& scales);

// Inserts the rows into QelLog<log> of the database at path in one transaction: 0 done;
// 1 failed (the transaction rolled back, error = "<code>:<message>", code the library's
// extended code, sysErrno the system's errno behind it).
int InsertLogRecord(const wxString& path, int log, const std::vector<LogRow>& rows,
                    wxString* error = nullptr, int* code = nullptr, int* sysErrno = nullptr);

// Result codes of WriteWaveCsv.
enum : int { kWaveWritten = 0, kWaveBadCrc = 1, kWaveNotWritten = 2 };

// Checks one waveform record (12288 little-endian words) and writes base + "_wave_" + index +
// ".csv" whole (a failed write leaves no partial file).
// When the file cannot be written, *failure (if given) gets the read-out's text for it:
// "Ошибка создания|записи файла с данными: <path> (<reason>)".
[[nodiscard]] int WriteWaveCsv(const wxString& base, uint32_t index, const uint8_t* record,
                               wxString* failure = nullptr);

// The same, but the file is left complete under its temporary name in *file for the caller to
// commit with the other files of its set (null for a record with a wrong checksum); with the
// lock of the set's name, the temporary is that name's.
[[nodiscard]] int StageWaveCsv(const wxString& base, uint32_t index, const uint8_t* record,
                               std::unique_ptr<WholeFileWriter>* file, wxString* failure = nullptr,
                               const NameLock* owner = nullptr);

// The text of the waveform CSV file of a record (no checks).
std::string WaveCsvText(const uint8_t* record);

// "%.5f" and "%g" with a point as decimal separator whatever the locale.
std::string FormatFixed5(double v);
std::string FormatG(double v);
