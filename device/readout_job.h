// The read-out's work without its dialog: the log setups and the log memory into the .bin
// file, then the log database and the waveform files built from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "device/device_profile.h"
#include "device/device_record.h"

class BuildDatabase;
class DeviceLink;
class EarlierDatabase;
class NameLock;
class WholeFileWriter;
class wxFile;

// Thread events of the read-out (id 6099) carry one of these integers, or a gauge value 0-100.
constexpr int kReadoutEventId = 6099;
enum : int {
    kProgressDone = 101,
    kProgressText1 = 200,
    kProgressText2 = 300,
    kProgressStageEnd = 400,
    // A status text that a run nobody watches also writes as a line (a wait for another
    // read-out).
    kProgressNote = 500,
};

// Result codes of a read-out (the command-line read-out's exit code).
enum : int {
    kReadoutOk = 0,
    kReadoutNotConnected = 2,
    kReadoutAborted = 3,
    // The link cannot carry the transfer: no socket, no UDP address (a serial line), an
    // address no device can have, or a device that has stopped answering.
    kReadoutLinkCannotCarry = 9,
    kReadoutProfileFailed = 15,
    kReadoutSizeFailed = 16,
    kReadoutSizeZero = 17,
    kReadoutFileFailed = 18,
    kReadoutDatabaseFailed = 19,
};

// The first status line during the transfer.
extern const wxString kReadingDataText;

// The result text of a read-out over a link without the device's UDP address (code 9).
extern const wxString kNoUdpOverSerialText;

// Where the worker reports (the dialog, or a test).
class ReadoutSink {
  public:
    virtual ~ReadoutSink() = default;
    // code: a gauge value, or 101, 200, 300, 400, 500; text is the status text of 200, 300
    // and 500.
    virtual void Report(int code, const wxString& text) = 0;
    // True once the worker has been asked to stop.
    virtual bool StopRequested() = 0;
};

// Side file of a read-out in the device's working folder: folder + "/" + the four address
// parts and the Modbus/TCP port in upper-case hexadecimal + ext (".abt", ".pgs").
wxString ReadoutSideFile(const DeviceRecord& device, const wxString& ext);

// The 8-bit identification text of count words (low byte first, up to the first zero byte).
wxString IdentText(const uint16_t* words, int count);

// A text made safe to stand in a file name: path separators, control characters and the
// characters other systems refuse in names become '_' (so do "." and ".." as a whole).
wxString SafeFileNamePart(const wxString& text);

// The nine log setups with their maps into the profile: 0, or 1 after the first failure
// (whose log goes to *failedLog when given). Reports gauge values and the end of the stage
// when sink is not null.
int ReadProfileBlocks(DeviceLink* link, DeviceProfile* profile, ReadoutSink* sink,
                      int* failedLog = nullptr);

class ReadoutJob {
  public:
    ReadoutJob(DeviceLink* link, const wxString& binPath, ReadoutSink* sink);
    ~ReadoutJob();

    // Each of these holds the lock of the read-out's name (its database's) from before it
    // touches a file of the name to its end, cleans first what killed read-outs left in the
    // program's folder (a set of this name that cannot be resolved refuses the read-out), and
    // returns 0, 3 aborted or 1 failed (code and text set).
    // The whole read-out: the log setups and the log memory into a new dump, then the log
    // database and the waveform files built from it; the dump, the database and the waveform
    // files take their names together or not at all. Without keepDump the new set has no
    // dump, and an earlier one goes with the commit.
    int ReadOut(bool keepDump = true);
    // The transfer alone: the log setups and the log memory into the .bin.
    int ReadDeviceData();
    // The build alone: the log database and the waveform files from the .bin at its name.
    int BuildLogDatabase();

    // True when the worker must stop: asked by the dialog, or the abort file exists.
    bool AbortRequested();

    DeviceLink* m_link;
    ReadoutSink* m_sink;
    wxString m_fileName;  // the .bin
    wxString m_resultText;
    wxString m_cleanNotes;  // what the cleaning before this read-out left and tells once
    int32_t m_resultCode = 0;
    uint32_t m_badCount = 0;
    uint32_t m_goodCount = 0;
    uint32_t m_totalCount = 0;
    DeviceProfile m_profile;
    wxString m_deviceFolder;
    wxString m_abortFile;
    wxString m_progressFile;
    uint32_t m_blockTimeoutMs = 1000;  // wait for one answer of the transfer
    // Wait for another program to let go of an earlier database of the build's name.
    uint32_t m_lockWaitMs = 3000;
    // The transfer ends (code 9) when no block has come for this long: the device is gone.
    uint32_t m_noAnswerSeconds = 120;

  private:
    void Report(int code, const wxString& text = wxString());
    void Fail(int code, const wxString& text);
    // Takes the lock of the name, waiting up to m_lockWaitMs while another read-out holds it,
    // and cleans the folder; a failure is told as the dump's (forDump) or the database's.
    int TakeName(bool forDump);
    // The transfer into m_dump, left under its temporary name.
    int ReadDump();
    // The build from the dump at source (the .bin, or the new dump's temporary), committed
    // with dump as a member of the set when given, and retiring the earlier dump with
    // retireDump.
    int BuildFromDump(const wxString& source, WholeFileWriter* dump, bool retireDump);
    // Without a dump in the set, its temporary once the set is in place: a removal that fails
    // goes to the result text.
    void DropDumpTemp();

    // The steps of ReadDeviceData; each returns 0, 3 aborted or 1 failed (code and text set,
    // but for ReceiveBlocks' failed write, which the caller words).
    // Connection, log setups and the size of the log memory in whole blocks.
    int ReadLayout(uint32_t* kb);
    // The blocks of the log memory over UDP into the pre-filled bin until all kb are in;
    // 2 when no block came for m_noAnswerSeconds (*silence then holds the result text).
    int ReceiveBlocks(WholeFileWriter& bin, uint32_t kb, wxString* silence);

    // The steps of BuildLogDatabase, returning likewise (in log_db_build.cpp).
    // The database at dbPath and the waveform files from the open bin.
    int BuildLogFiles(wxFile& bin, const wxString& dbPath, WholeFileWriter* dump,
                      const wxString& retireDump);
    // The log tables (emptied) and the parameter row in dbPath, which with earlier is first a
    // copy of the earlier database (held open by OpenEarlierDatabase).
    int CreateLogTables(const wxString& dbPath, EarlierDatabase* earlier);
    // Opens the earlier database at dbPath without writing it and holds it in SQLite's
    // exclusive locking mode until hold is closed after the commit, so that no other program
    // reads or writes it in between. Refuses (1) when another program holds it, it cannot be
    // read, or it or a journal name beside it is not a regular file. 0 also when there is none.
    int OpenEarlierDatabase(const wxString& dbPath, EarlierDatabase* hold);
    // Once the build is whole: the held file's WAL checkpointed into it, and its WAL, index and
    // a cold journal removed, so that only the database changes names.
    int SettleEarlierDatabase(const wxString& dbPath, EarlierDatabase& hold);
    // The earlier database's pages into db with SQLite's backup from the hold, nothing of its
    // schema run; reports progress and stops on an abort (3). Throws on a database error.
    int CopyEarlierDatabase(BuildDatabase& db, EarlierDatabase& earlier);
    // Drops from the copy what is named like an object of the build (not the build's own
    // earlier objects); those and what hung on the log tables go to m_notCarried.
    void DropOwnObjects(BuildDatabase& db);
    // The eight logs from bin into the database, in batches.
    int StoreLogs(wxFile& bin, const wxString& dbPath);
    // The waveform log into CSV files at base, left under temporary names in *files; 1 at the
    // first write failure, which goes to *waveFailure.
    int WriteWaveFiles(wxFile& bin, const wxString& base, const NameLock* owner,
                       std::vector<std::unique_ptr<WholeFileWriter>>* files, wxString* waveFailure);
    // Reads up to count records of record.size() bytes with the gauge, handing use the index
    // of each non-empty one; ends at the file's end or a run of empty records. 1 when use
    // returned false.
    int ForEachRecord(wxFile& bin, uint32_t count, std::vector<uint8_t>& record,
                      const std::function<bool(uint32_t)>& use);

    std::unique_ptr<NameLock> m_name;         // the lock of the name while the job holds it
    std::unique_ptr<WholeFileWriter> m_dump;  // the new dump, until its set is committed
    wxString m_dbPath;                        // the final name of the database being built
    std::vector<wxString> m_notCarried;  // "view QelLog5": objects of the earlier database left
};
