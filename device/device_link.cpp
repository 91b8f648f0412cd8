// DeviceLink: construction, connection and identification, live blocks and snapshots,
// device clock and time conversions, selections and the level table.
#include "device/device_link.h"

#include <ctime>

#include <wx/utils.h>

#include "device/modbus_client.h"
#include "device/register_table.h"

namespace {

const int kTcpAttempts = 10;
const int kClockPollReads = 100;
const int kClockPollPauseMs = 50;
const uint32_t kLastConvertibleSecond = 2147483646u;  // 2038-01-19 03:14:06 UTC

// UTC minus local standard time, in seconds (-10800 for UTC+3), as the C library keeps it.
long PcZoneSeconds() {
    tzset();
    return timezone;
}

}  // namespace

DeviceLink::DeviceLink() {
    m_settings.valid = false;
    m_modbus = new ModbusClient();
    ResetSelections();
    SetDefaultLevels(&m_levels, 220.0, 0);
}

DeviceLink::~DeviceLink() {
    Disconnect();
    delete m_modbus;
    m_modbus = nullptr;
    CloseUdpSocket();
}

int DeviceLink::Connect(DeviceRecord record) {
    wxCriticalSectionLocker io(m_ioLock);
    // A list entry that did not read whole would connect to whatever its base values name.
    if (!record.Usable()) return kLinkConnectFailed;
    m_device = record;
    m_modbus->Close();  // never leak a context of an earlier connection
    if (record.ctyp != 0) {
        m_tcpAddress = record.address;
        if (m_modbus->ConnectTcp(m_tcpAddress, static_cast<int32_t>(record.to), kTcpAttempts) ==
            -1) {
            m_modbus->Close();
            return kLinkConnectFailed;
        }
        m_udpLocal = wxIPV4address();
        m_udpLocal.AnyAddress();
        m_udpLocal.Service(0);
        m_udpDevice = wxIPV4address();
        m_udpDevice.Hostname(m_tcpAddress.IPAddress());
        m_udpDevice.Service(record.udp);
    } else {
        // No UDP address on a serial line: not even that of an earlier Ethernet device.
        m_udpDevice = wxIPV4address();
        if (m_modbus->ConnectRtu(record.ser, record.baud, record.parity, record.seradr) == -1) {
            m_modbus->Close();
            return kLinkConnectFailed;
        }
    }
    m_connected = true;
    m_linkLost = false;

    LayOutLiveSnapshot(&m_readBuffer);
    for (int b : {1, 2, 5, 33, 42}) ++m_readBuffer.blocks[b].useCount;

    LiveBlock& ident = m_readBuffer.blocks[1];
    if (m_modbus->ReadRegisters(kRegIdentFirst, kRegIdentCount, ident.data) == -1)
        return kLinkIdentFailed;
    if (ReadLiveBlockLocked(2) != kLinkOk) return kLinkIdentFailed;
    --ident.useCount;  // the identification is read once per connection
    if (ReadSettingsLocked(&m_settings) != kLinkOk) return kLinkIdentFailed;
    PublishSnapshot(false);
    return kLinkOk;
}

int DeviceLink::Disconnect() {
    wxCriticalSectionLocker io(m_ioLock);
    if (m_connected) m_modbus->Close();
    m_settings.valid = false;
    m_connected = false;
    m_linkLost = false;
    return kLinkOk;
}

void DeviceLink::SetLinkLost(bool lost) {
    wxCriticalSectionLocker io(m_ioLock);
    m_linkLost = lost && m_connected;
    if (m_connected) m_modbus->m_retryCount = lost || m_device.ctyp == 0 ? 1 : kTcpAttempts;
}

int DeviceLink::ReopenLostLink() {
    wxCriticalSectionLocker io(m_ioLock);
    if (!m_connected) return kLinkNotConnected;
    if (m_device.ctyp == 0) return kLinkOk;  // a serial line has no connection to renew
    m_modbus->Close();
    if (m_modbus->ConnectTcp(m_tcpAddress, static_cast<int32_t>(m_device.to), 1) == -1) {
        m_modbus->Close();  // the reads fail at once until a connect succeeds
        return kLinkFailed;
    }
    return kLinkOk;
}

int DeviceLink::ReadLiveBlockLocked(int b) {
    if (!m_connected) return kLinkNotConnected;
    if (b < 1 || b > kLastBlock) return kLinkFailed;
    LiveBlock& block = m_readBuffer.blocks[b];
    if (block.useCount == 0) return kLinkOk;
    int n = static_cast<int>(block.count);
    if (b == 2) n -= 1;  // the GPS word is read on its own
    if (m_modbus->ReadRegisters(static_cast<int>(block.first), n, block.data) == -1)
        return kLinkFailed;
    if (b == 2 && m_modbus->ReadRegister(kRegGpsState, &block.data[6]) == -1)
        block.data[6] = 0;  // a device without the GPS register still shows its clock
    return kLinkOk;
}

int DeviceLink::ReadLiveBlock(int block, bool lock) {
    if (!lock) return ReadLiveBlockLocked(block);
    wxCriticalSectionLocker io(m_ioLock);
    return ReadLiveBlockLocked(block);
}

int DeviceLink::PublishSnapshot(bool lock) {
    // Copy out first so that the two locks are never held together here.
    LiveSnapshot copy;
    if (lock) {
        wxCriticalSectionLocker io(m_ioLock);
        copy = m_readBuffer;
    } else {
        copy = m_readBuffer;
    }
    wxCriticalSectionLocker snap(m_snapshotLock);
    m_published = copy;
    ++m_publishCount;
    return kLinkOk;
}

int DeviceLink::CopySnapshot(LiveSnapshot* dest, bool lock) {
    return CopySnapshot(dest, lock, nullptr);
}

int DeviceLink::CopySnapshot(LiveSnapshot* dest, bool lock, uint64_t* publishCount) {
    if (!lock) {
        *dest = m_published;
        if (publishCount) *publishCount = m_publishCount;
        return kLinkOk;
    }
    wxCriticalSectionLocker snap(m_snapshotLock);
    *dest = m_published;
    if (publishCount) *publishCount = m_publishCount;
    return kLinkOk;
}

int DeviceLink::SetBlockUsage(const std::vector<int32_t>& rows, bool reset) {
    wxCriticalSectionLocker io(m_ioLock);
    if (reset) {
        for (int b = kFirstCatalogueBlock; b <= kLastBlock; ++b)
            m_readBuffer.blocks[b].useCount = 0;
    }
    const std::vector<RegisterInfo>& table = RegisterTable::m_regRows;
    for (int32_t row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= table.size()) continue;
        int b = table[row].block;
        if (b >= kFirstCatalogueBlock && b <= kLastBlock) ++m_readBuffer.blocks[b].useCount;
    }
    return kLinkOk;
}

wxDateTime DeviceLink::GetDeviceClock() {
    wxCriticalSectionLocker io(m_ioLock);
    if (!m_connected) return wxDateTime::Now();
    const uint16_t* w = m_readBuffer.blocks[2].data;
    const int sec = w[0], min = w[1], hour = w[2], day = w[3], month = w[4], year = w[5];
    if (month < 1 || month > 12 || year < 1 || day < 1 || hour > 23 || min > 59 || sec > 59)
        return wxDateTime();
    const wxDateTime::Month m = static_cast<wxDateTime::Month>(month - 1);
    if (day > wxDateTime::GetNumberOfDays(m, year)) return wxDateTime();
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), m, year,
                      static_cast<wxDateTime::wxDateTime_t>(hour),
                      static_cast<wxDateTime::wxDateTime_t>(min),
                      static_cast<wxDateTime::wxDateTime_t>(sec), 0);
}

int DeviceLink::SetClockLocked(const wxDateTime& t) {
    if (!m_connected) return kLinkNotConnected;
    if (!t.IsValid()) return kLinkFailed;
    const wxDateTime::Tm tm = t.GetTm(wxDateTime::Local);
    const uint16_t words[6] = {static_cast<uint16_t>(tm.sec),     static_cast<uint16_t>(tm.min),
                               static_cast<uint16_t>(tm.hour),    static_cast<uint16_t>(tm.mday),
                               static_cast<uint16_t>(tm.mon + 1), static_cast<uint16_t>(tm.year)};
    if (m_modbus->WriteRegisters(kRegClockSet, 6, words) == -1) return kLinkFailed;
    const uint16_t command = kClockSetCommand;
    if (m_modbus->WriteRegister(kRegClockCommand, &command) == -1) return kLinkFailed;
    // The device clears the command when its clock is set; it has about 5 s.
    for (int reads = 1;; ++reads) {
        uint16_t value = 0;
        if (m_modbus->ReadRegister(kRegClockCommand, &value) == -1) return kLinkFailed;
        wxMilliSleep(kClockPollPauseMs);
        if (reads == kClockPollReads) return kLinkFailed;
        if (value == 0) return kLinkOk;
    }
}

int DeviceLink::SetClock(const wxDateTime& t) {
    wxCriticalSectionLocker io(m_ioLock);
    return SetClockLocked(t);
}

// The time-zone word holds minutes as a 16-bit two's-complement number (west of UTC is
// negative), so it is taken as signed; the leap seconds stay unsigned.
wxDateTime DeviceLink::DeviceTimeToDateTime(uint32_t s) const {
    const int32_t zoneMinutes = static_cast<int16_t>(m_settings.time_zone);
    const uint32_t leap = m_settings.leep_seconds;
    const uint32_t t = s + static_cast<uint32_t>(zoneMinutes * 60) + leap +
                       static_cast<uint32_t>(PcZoneSeconds()) - kDeviceEpochOffset;
    return wxDateTime(wxLongLong(static_cast<wxLongLong_t>(t) * 1000));
}

uint32_t DeviceLink::DateTimeToDeviceTime(const wxDateTime& d) const {
    const int32_t zoneMinutes = static_cast<int16_t>(m_settings.time_zone);
    const uint32_t leap = m_settings.leep_seconds;
    uint32_t u = 0xFFFFFFFFu;  // -1 outside 1970 .. 2038-01-19 03:14:06 UTC
    if (d.IsValid()) {
        const wxLongLong ms = d.GetValue();
        if (ms >= 0 && ms / 1000 <= static_cast<wxLongLong_t>(kLastConvertibleSecond))
            u = static_cast<uint32_t>((ms / 1000).GetValue());
    }
    return u - static_cast<uint32_t>(zoneMinutes * 60) - leap -
           static_cast<uint32_t>(PcZoneSeconds()) + kDeviceEpochOffset;
}

void DeviceLink::ResetSelections() {
    m_tableSelection.assign(kFamilyRowCount, 0);
    m_dbSelection.assign(kFamilyRowCount, 0);
    m_refreshDivider = 1;
    m_dbDivider = 3;
    m_online = false;
    m_dbRecording = 0;
}

void DeviceLink::SetDefaultLevels(std::vector<LevelRec>* levels, double nominalVoltage,
                                  int wiringScheme) {
    m_lineVoltageLevels = FillDefaultLevels(levels, nominalVoltage, wiringScheme);
}

int DeviceLink::GetLevelState(int familyHead, double value) const {
    return LevelStateOf(m_levels, familyHead, value);
}
