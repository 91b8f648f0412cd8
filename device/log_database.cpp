// Log records into rows of the log database, the batch insert, and the waveform CSV files.
#include "device/log_database.h"

#include "device/db_errors.h"
#include "device/defensive_db.h"
#include "device/point_numbers.h"
#include "device/whole_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wxsqlite3.h>

#include "device/device_profile.h"
#include "device/register_table.h"
#include "device/udp_transfer.h"

namespace {

// Log records hold their words high byte first and waveform records low byte first, and the
// checksum word follows the order of its record.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Words a map register takes; a register the catalogue does not know is stepped over one word
// at a time, which keeps the positions of the registers after it.
int MapStep(int reg) {
    // The sign of the type is dropped, so both 4 and -4 take two words.
    const int s = std::abs(RegisterTable::GetType(reg) / 2);
    return s > 0 ? s : 1;
}

}  // namespace

std::string FormatFixed5(double v) { return PointFixed(v, 5); }

std::string FormatG(double v) { return PointG(v); }

// The date word is month, day and hour from the top bits down: 0x1DEF gives month 7, day 15, hour
// 15. In the time word 0x1E2D gives minute 30, second 45. The masks let impossible values through,
// such as month 15 or hour 31, which IsValid rejects.
RecordTime RecordTime::Unpack(uint16_t year, uint16_t hdm, uint16_t sm) {
    RecordTime t;
    t.year = year;
    t.hour = hdm & 0x1F;
    t.day = (hdm >> 5) & 0x1F;
    t.month = (hdm >> 10) & 0x0F;
    t.second = sm & 0x3F;
    t.minute = (sm >> 8) & 0x3F;
    return t;
}

bool RecordTime::IsValid() const {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes kDays below.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gets its extra day here: 29 days in 2024 and 2000, 28 in 1900.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string RecordTime::DateText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string RecordTime::TimeText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
    return buf;
}

wxString RecordTime::Text() const {
    return wxString::FromAscii((DateText() + " " + TimeText()).c_str());
}

wxString LogTableCreateSql(int log) {
    wxString sql = wxString::Format(
        "CREATE TABLE IF NOT EXISTS QelLog%d ( Base_id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "Rec_id INTEGER, Tag CHAR(256), Date_QEL DATETIME, Len INTEGER, Typ INTEGER,",
        log);
    // The last column closes the statement instead of adding a comma. InsertLogRecord names these
    // columns Val0 upwards, so names and numbering must agree in both places.
    for (int k = 0; k < kLogValueSlots; ++k)
        sql += wxString::Format("Val%d NUMERIC%s", k, k < kLogValueSlots - 1 ? "," : ");");
    return sql;
}

// Counts the map's registers per family head, then scans the counts in order, which yields each
// head once and ascending however the map is ordered. The waveform log and numbers out of range
// give an empty list.
std::vector<int> CollectLogFamilies(int log, const DeviceProfile& profile) {
    std::vector<int> out;
    if (log < 0 || log >= kWaveLog) return out;
    const LogSetup& setup = profile.logs[log];
    std::vector<uint32_t> counts(2048, 0);
    // The walk stops at kMaxMapRegs even when the profile claims a longer record.
    const int n = std::min<int>(setup.rec_s, kMaxMapRegs);
    for (int k = 0; k < n; k += MapStep(setup.reg[k])) {
        const int f = RegisterTable::GetFamily(setup.reg[k]);
        // Heads outside the table are ignored; index 0 may be counted, but the scan below starts
        // at 1.
        if (f >= 0 && f < 2048) ++counts[f];
    }
    for (int f = 1; f < 2048; ++f)
        if (counts[f]) out.push_back(f);
    return out;
}

// Both images start at zero because Parse clears only the words that the record before it set.
LogRecordParser::LogRecordParser() {
    std::memset(&m_values, 0, sizeof m_values);
    std::memset(&m_presence, 0, sizeof m_presence);
}

// Spreads the record's words over a register image, marks the same words in a presence image, and
// then reads each family from both. A bad log number or a null record also returns 1. The record
// must hold 2 * (rec_s + 10) bytes.
int LogRecordParser::Parse(int log, const DeviceProfile& profile, const std::vector<int>& families,
                           const uint8_t* record, std::vector<LogRow>& rows,
                           const ScaleTable& scales) {
    if (log < 0 || log >= kWaveLog || !record) return 1;
    const LogSetup& setup = profile.logs[log];
    const int recS = std::min<int>(setup.rec_s, kMaxMapRegs);
    // Uses the full rec_s, not the clamped recS, so that the checksum is looked for at the true
    // end. With rec_s = 20 the record has 30 words: the checksum covers 58 bytes and stands at
    // byte 58.
    const int w = setup.rec_s + kRecordHeaderWords;
    if (CalcCrc16(record, 2 * w - 2) != Be16(record + 2 * w - 2)) return 1;

    uint64_t recNo = 0;
    // The record number is words 1 to 4, highest word first.
    for (int i = 0; i < 4; ++i) recNo = (recNo << 16) | Be16(record + 2 + 2 * i);
    const RecordTime time =
        RecordTime::Unpack(Be16(record + 12), Be16(record + 14), Be16(record + 16));

    // Undo the previous record's words only: the images are large and records are many.
    for (const auto& bw : m_touched) {
        m_values.blocks[bw.first].data[bw.second] = 0;
        m_presence.blocks[bw.first].data[bw.second] = 0;
    }
    // A record refused for its checksum returns before this point, so its predecessor's words stay
    // listed until the next good record clears them.
    m_touched.clear();

    const uint8_t* data = record + 18;
    // k counts words in the map and in the data alike, so a 32-bit register moves both on by two.
    for (int k = 0; k < recS;) {
        const int r = setup.reg[k];
        const int s = std::abs(RegisterTable::GetType(r) / 2);
        if (s == 0) {  // not in the catalogue
            k += 1;
            continue;
        }
        // A 32-bit register at the last map position would take the checksum as its low
        // word: the record does not hold it.
        if (k + s <= recS) {
            const int block = RegisterTable::GetBlock(r);
            const int pos = r - RegisterTable::GetBlockStart(r);
            // Keeps the writes inside the images: block 0 is excluded, and a two-word register at
            // position 119 is refused because it would end past word 120.
            if (block > 0 && block < kLiveBlockCount && pos >= 0 && pos + s <= kLiveBlockWords) {
                for (int j = 0; j < s; ++j) {
                    m_values.blocks[block].data[pos + j] = Be16(data + 2 * (k + j));
                    m_presence.blocks[block].data[pos + j] = 1;
                    m_touched.emplace_back(block, pos + j);
                }
            }
        }
        k += s;
    }

    std::vector<double> reals;
    std::vector<uint32_t> raws, present;
    for (int h : families) {
        // The head row is turned into an index of m_grouped; a head without a family produces no
        // row.
        const int fam = RegisterTable::FamilyOfHead(h);
        if (fam < 0) continue;
        const RegisterInfo& info = RegisterTable::m_grouped[fam];
        // Built in place: a row is large and there is one per family and record.
        rows.emplace_back();
        // The reference holds only until the next emplace_back, which may move the rows.
        LogRow& row = rows.back();
        row.recId = static_cast<uint32_t>(recNo);
        row.tag = info.tag;
        row.time = time;
        reals.clear();
        raws.clear();
        present.clear();
        // Families with scale 0 or 100 keep their raw register values; the others are stored as
        // doubles. The kind tells InsertLogRecord which union member to read.
        if (info.scale == 0 || info.scale == 100) {
            ReadFamilyValues(raws, h, m_values, scales);
            row.kind = 0;
            row.count = static_cast<int32_t>(std::min<size_t>(raws.size(), kLogValueSlots));
            for (int k = 0; k < row.count; ++k) row.values[k].raw = raws[k];
        } else {
            ReadFamilyValues(reals, h, m_values, scales);
            row.kind = 1;
            row.count = static_cast<int32_t>(std::min<size_t>(reals.size(), kLogValueSlots));
            for (int k = 0; k < row.count; ++k) row.values[k].real = reals[k];
        }
        // Reading the presence image with the same function lines its entries up with the values.
        // Only zero or non-zero matters in the result.
        ReadFamilyValues(present, h, m_presence, scales);
        for (int k = 0; k < row.count; ++k)
            row.present[k] = k < static_cast<int>(present.size()) ? present[k] : 0;
    }
    return 0;
}

int ParseLogRecord(int log, const DeviceProfile& profile, const std::vector<int>& families,
                   const uint8_t* record, std::vector<LogRow>& rows, const ScaleTable& scales) {
    // Each call clears two whole snapshots, so a loop over many records should keep one
    // LogRecordParser instead.
    LogRecordParser parser;
    return parser.Parse(log, profile, families, record, rows, scales);
}

int InsertLogRecord(const wxString& path, int log, const std::vector<LogRow>& rows, wxString* error,
                    int* code, int* sysErrno) {
    wxSQLite3Database db;
    try {
        OpenDefensive(db, path, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        db.Begin();
        // One prepared statement per value count; values are bound, never pasted into SQL.
        std::map<int, wxSQLite3Statement> statements;
        for (const LogRow& row : rows) {
            // The column list depends on the count: 3 values need Val0 to Val2 and eight
            // placeholders. Columns past the count are not named and stay NULL.
            auto it = statements.find(row.count);
            if (it == statements.end()) {
                wxString sql =
                    wxString::Format("INSERT INTO QelLog%d (Rec_id,Tag,Date_QEL,Len,Typ", log);
                for (int k = 0; k < row.count; ++k) sql += wxString::Format(",Val%d", k);
                sql += ") VALUES (?,?,?,?,?";
                for (int k = 0; k < row.count; ++k) sql += ",?";
                sql += ");";
                it = statements.emplace(row.count, db.PrepareStatement(sql)).first;
            }
            wxSQLite3Statement& st = it->second;
            // SQLite accepts new bindings only on a statement that has been reset after its last
            // run.
            st.Reset();
            // A record number of 4294967295 is therefore stored as -1.
            st.Bind(1, static_cast<int>(row.recId));  // the low 32 bits, as a signed number
            st.Bind(2, row.tag);
            st.Bind(3, row.time.Text());
            st.Bind(4, row.count);
            st.Bind(5, row.kind);
            for (int k = 0; k < row.count; ++k) {
                const int p = 6 + k;
                // NULL keeps a member the record lacks apart from a measured zero. Values start at
                // parameter 6, after the five fixed columns.
                if (!row.present[k]) {
                    st.BindNull(p);
                } else if (row.kind == 1) {
                    // Five decimals as text: the column's numeric affinity stores exactly what
                    // the written number says.
                    const std::string t = FormatFixed5(row.values[k].real);
                    st.Bind(p, t.c_str());
                } else {
                    // Bound as 64 bits, so a 32-bit register value above 2147483647 stays
                    // positive.
                    st.Bind(p, wxLongLong(static_cast<wxLongLong_t>(row.values[k].raw)));
                }
            }
            st.ExecuteUpdate();
        }
        for (auto& s : statements) s.second.Finalize();
        db.Commit();
        db.Close();
        return 0;
    } catch (const wxSQLite3Exception& e) {
        if (error) *error = DbErrorText(e);
        if (code) *code = e.GetExtendedErrorCode();
        // Read before the rollback and close below, which could replace the connection's last
        // error.
        if (sysErrno) *sysErrno = LastSystemError(db);
        try {
            if (db.IsOpen()) {
                // In autocommit mode no transaction is open, because Begin failed or SQLite has
                // already rolled back. A Rollback would then throw and skip the Close.
                if (!db.GetAutoCommit()) db.Rollback();
                db.Close();
            }
        } catch (const wxSQLite3Exception&) {
        }
        return 1;
    }
}

// Reads fixed word positions: number in 1 to 4, detector in 5, samples from 6, flags in 12280,
// time in 12281 to 12283, frequencies in 12284 to 12286. The caller must supply the whole record.
std::string WaveCsvText(const uint8_t* rec) {
    auto w = [rec](int i) { return Le16(rec + 2 * i); };
    uint64_t recNo = 0;
    // Each word is little-endian, yet the four words run from highest to lowest.
    for (int i = 1; i <= 4; ++i) recNo = (recNo << 16) | w(i);
    const uint16_t flags = w(12280);
    // The low byte of the flags picks the voltage factor and the high byte the current factor,
    // independently of each other.
    const double uf = (flags & 0xFF) ? 0.008049495849609374 : 0.032214294433593756;
    const double jf = (flags >> 8) ? 0.0007232666015625 : 0.00018072509765625;
    const RecordTime t = RecordTime::Unpack(w(12281), w(12282), w(12283));

    std::string out;
    out.reserve(12270 * 12 + 256);
    out += "U1;I1;U2;I2;U3;I3;REC_ID;DET_N;FREQ1;FREQ2;FREQ3;DATE;TIME;\r\n";
    char num[32];
    // 12270 samples make 2045 lines of six. Even positions are voltages and odd ones currents,
    // matching the U1;I1;U2;I2;U3;I3 columns.
    for (int j = 0; j < 12270; ++j) {
        // Samples are signed: 0xFFFF is -1, not 65535.
        const int16_t sample = static_cast<int16_t>(w(6 + j));
        out += FormatG(sample * ((j % 2) ? jf : uf));
        out += ';';
        if (j % 6 != 5) continue;
        // Only the first data line carries the record's number, detector, frequencies, date and
        // time; the later ones end after their six values.
        if (j == 5) {
            std::snprintf(num, sizeof num, "%" PRIu64 ";%u;", recNo, static_cast<unsigned>(w(5)));
            out += num;
            for (int f = 0; f < 3; ++f) {
                // The words hold thousandths, so 50012 is written as 50.012.
                out += FormatG(w(12284 + f) / 1000.0);
                out += ';';
            }
            out += t.DateText() + ";" + t.TimeText() + ";";
        }
        out += "\r\n";
    }
    return out;
}

int StageWaveCsv(const wxString& base, uint32_t index, const uint8_t* record,
                 std::unique_ptr<WholeFileWriter>* file, wxString* failure, const NameLock* owner) {
    // Cleared first, so every failure below leaves the caller with a null file.
    file->reset();
    if (!record) return kWaveBadCrc;
    // The checksum covers words 0 to 12286, which are 24574 bytes, and stands in word 12287.
    if (CalcCrc16(record, 24574) != Le16(record + 2 * 12287)) return kWaveBadCrc;
    const std::string text = WaveCsvText(record);
    const wxString name = base + wxString::Format("_wave_%u.csv", index);
    auto out = std::make_unique<WholeFileWriter>(name, owner);
    // Remembered so that the failure text can tell a file that was not created from one that was
    // not written.
    const bool opened = out->IsOk();
    if (!opened || !out->Write(text.data(), text.size()) || !out->Close()) {
        // Reported by the caller: a lost waveform must not pass for a complete read-out.
        if (failure)
            *failure = wxString(opened ? wxS("Ошибка записи") : wxS("Ошибка создания")) +
                       wxS(" файла с данными: ") + name + " (" + out->Error() + ")";
        return kWaveNotWritten;
    }
    *file = std::move(out);
    return kWaveWritten;
}

int WriteWaveCsv(const wxString& base, uint32_t index, const uint8_t* record, wxString* failure) {
    std::unique_ptr<WholeFileWriter> file;
    const int rc = StageWaveCsv(base, index, record, &file, failure);
    // Returns a staging failure with its text already set, or kWaveWritten once the commit has
    // succeeded. Only a failed commit goes on to the message below.
    if (rc != kWaveWritten || file->Commit()) return rc;
    if (failure)
        *failure =
            wxS("Ошибка записи файла с данными: ") + file->Path() + " (" + file->Error() + ")";
    return kWaveNotWritten;
}
