// DeviceLink: the one link to a QEL-500: connection, identification, clock, live snapshot,
// settings block, profile and log transfer, selections, levels and the registration queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/msgqueue.h>
#include <wx/socket.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "device/device_record.h"
#include "device/levels.h"
#include "device/live_snapshot.h"
#include "device/settings_block.h"

class ModbusClient;
class UdpSocket;
class wxXmlDocument;
struct DeviceProfile;
struct LogSetup;
struct DetectorSetup;

// Result codes of the device operations.
enum : int {
    kLinkOk = 0,
    kLinkFailed = 1,  // Modbus or device failure
    kLinkNotConnected = 2,
    kLinkConnectFailed = 9,  // Connect: opening the Modbus connection failed
    kLinkIdentFailed = 10,   // Connect: identification, clock or settings read failed
};

// Registers the link uses (1-based).
enum : int {
    kRegIdentFirst = 1,
    kRegIdentCount = 97,
    kRegClock = 19000,  // s, min, h, day, month, year
    kRegGpsState = 19006,
    kRegClockSet = 19010,  // clock to set, same order
    kRegClockCommand = 19020,
    kRegPassword = 24990,  // four digits, thousands first
    kRegSettingsCommand = 25000,
    kClockSetCommand = 63,
    kSettingsApplyCommand = 170,
};

// Seconds from 1900-01-01 (the device's epoch) to 1970-01-01.
constexpr uint32_t kDeviceEpochOffset = 2208988800u;

// Lock order: m_pollLock -> m_listLock (taken and released before the next) -> m_ioLock ->
// m_snapshotLock. Connect is the only place that holds m_ioLock and m_snapshotLock together.
// Operations with a lock flag take m_ioLock only when it is true (else the caller holds it).
class DeviceLink {
  public:
    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // --- connection, identification, clock and live snapshot ---
    int Connect(DeviceRecord record);  // 0, 9 or 10 (10 leaves the connection open)
    int Disconnect();                  // always 0; clears the cached settings' valid flag
    int ReadLiveBlock(int block, bool lock);
    int PublishSnapshot(bool lock);
    int CopySnapshot(LiveSnapshot* dest, bool lock);
    // The same, also giving the publish count of the copy (see m_publishCount).
    int CopySnapshot(LiveSnapshot* dest, bool lock, uint64_t* publishCount);
    // rows: per-register catalogue rows; reset clears the use counts of blocks 4 to 53 first.
    int SetBlockUsage(const std::vector<int32_t>& rows, bool reset);
    // Device clock from the working copy's clock block (invalid when the words make no valid
    // date and time), or the PC's time when not connected.
    wxDateTime GetDeviceClock();
    int SetClock(const wxDateTime& t);
    wxDateTime DeviceTimeToDateTime(uint32_t deviceSeconds) const;
    uint32_t DateTimeToDeviceTime(const wxDateTime& d) const;
    void ResetSelections();  // takes no lock

    // --- a device that stops answering (the poller's side) ---
    // Marks the link lost or answering again. While lost every operation tries once; on
    // TCP the poller opens a fresh connection per cycle with ReopenLostLink (a dead or
    // stale socket would fail every read).
    void SetLinkLost(bool lost);
    int ReopenLostLink();  // 0 reopened (or nothing to reopen), 1 failed, 2 not connected

    // --- settings block ---
    int ReadSettings(SettingsBlock* out, bool lock);
    [[nodiscard]] int WriteSettings(const SettingsBlock* in, uint16_t password, bool keepInterface);
    int SendPassword(uint16_t password);  // caller holds m_ioLock
    int CommitSettings();                 // caller holds m_ioLock
    int GetSettings(SettingsBlock* out);
    // Settings file codecs (use no link state).
    [[nodiscard]] int WriteDeviceSettingsXml(wxXmlDocument& doc, const SettingsBlock& settings);
    [[nodiscard]] int ReadDeviceSettingsXml(const wxXmlDocument& doc, SettingsBlock* settings);

    // --- profile (defined with the profile record) ---
    int InitProfile(DeviceProfile* out);
    int ReadLogSetup(uint16_t log, LogSetup* out, bool headerOnly);
    int WriteLogSetup(uint16_t log, const LogSetup* in);
    int ReadDetector(int32_t index, DetectorSetup* out);
    int WriteDetector(int32_t index, const DetectorSetup* in);
    int ReadProfile(DeviceProfile* inout);
    [[nodiscard]] int WriteProfile(const DeviceProfile* profile, uint16_t password);
    int GetFormatStatus(int32_t* progress);
    int GetLogsSizeKb(uint32_t* kb);
    bool IsSimpleModeProfile(const DeviceProfile* profile);
    bool IsReportModeProfile(const DeviceProfile* profile);
    [[nodiscard]] int WriteDeviceProfileXml(wxXmlDocument& doc, const DeviceProfile& profile);
    [[nodiscard]] int ReadDeviceProfileXml(const wxXmlDocument& doc, DeviceProfile* profile);

    // --- log-memory transfer over UDP (defined with the transfer) ---
    // Only an Ethernet link knows the device's UDP address; a serial one has none.
    bool HasUdpDevice() const;
    int OpenUdpSocket();
    void CloseUdpSocket();
    // 0 (block = what arrived, or -1), 1 buffer too small. A request that could not be sent
    // counts as lost and leaves its errno in m_udpSocket->SendError() until the next one goes
    // out.
    int ReceiveDataBlock(int32_t& block, uint8_t* buffer, uint32_t size, uint32_t timeoutMs);

    // --- level table ---
    void SetDefaultLevels(std::vector<LevelRec>* levels, double nominalVoltage, int wiringScheme);
    int GetLevelState(int familyHead, double value) const;

    // Fields, in this order.
    // Written under m_ioLock; read without it where a wait would freeze the window.
    std::atomic<bool> m_connected{false};
    int32_t m_detectorCount = 16;
    wxCriticalSection m_ioLock;        // Modbus exchanges, m_connected, m_readBuffer, m_settings
    wxCriticalSection m_snapshotLock;  // m_published
    DeviceRecord m_device;             // the connected device's record
    wxIPV4address m_tcpAddress;
    UdpSocket* m_udpSocket = nullptr;  // only during a download
    wxIPV4address m_udpLocal;
    wxIPV4address m_udpDevice;
    ModbusClient* m_modbus = nullptr;
    LiveSnapshot m_readBuffer{};          // working copy of the poller and the connect
    LiveSnapshot m_published{};           // the last complete poll cycle
    uint64_t m_publishCount = 0;          // under m_snapshotLock: publishes so far
    std::atomic<bool> m_linkLost{false};  // the last poll cycle failed
    SettingsBlock m_settings{};           // settings last read from the device
    wxCriticalSection m_listLock;  // levels, selections, the pages' lists, registration hand-over
    wxCriticalSection m_pollLock;  // one polling cycle, or a reconnect
    wxString m_dbFileName;         // "qel" + serial + ".db"
    LiveSnapshot m_uiSnapshot{};   // GUI thread's copy of m_published
    LiveSnapshot m_dbSnapshot{};   // registration thread's copy
    std::vector<int32_t> m_tableSelection;  // one entry per family row, 1 = chosen
    std::vector<int32_t> m_dbSelection;
    // Read by the timer, the poller and the registration thread: atomic.
    std::atomic<int32_t> m_refreshDivider{1};
    std::atomic<int32_t> m_dbDivider{3};
    std::atomic<bool> m_online{false};
    std::atomic<int32_t> m_dbRecording{0};
    bool m_serviceMode = false;
    wxMessageQueue<int> m_dbCommands;  // commands to the registration thread
    wxMessageQueue<int> m_dbReplies;   // its replies
    std::vector<LevelRec> m_levels;
    int32_t m_lineVoltageLevels = 0;

  private:
    int ReadLiveBlockLocked(int block);
    int ReadSettingsLocked(SettingsBlock* out);
    int WriteSettingsLocked(const SettingsBlock* in, uint16_t password, bool keepInterface);
    int SetClockLocked(const wxDateTime& t);
};
