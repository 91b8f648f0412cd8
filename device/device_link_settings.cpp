// DeviceLink: reading and writing the settings block, the password and the settings commit.
#include "device/device_link.h"

#include "device/modbus_client.h"

namespace {

// Upper bound on the register reads CommitSettings makes while it waits for the device.
const int kCommitReads = 1000;

// 32-bit values travel high word first: the words 0x0001 and 0x86A0 join to 100000. Split is the
// inverse.
uint32_t Join(const uint16_t* w) { return (static_cast<uint32_t>(w[0]) << 16) | w[1]; }

void Split(uint32_t v, uint16_t* w) {
    w[0] = static_cast<uint16_t>(v >> 16);
    w[1] = static_cast<uint16_t>(v & 0xFFFF);
}

}  // namespace

// Pass lock as false only when the calling code already holds m_ioLock, since ReadSettingsLocked
// takes no lock of its own.
int DeviceLink::ReadSettings(SettingsBlock* out, bool lock) {
    if (!lock) return ReadSettingsLocked(out);
    wxCriticalSectionLocker io(m_ioLock);
    return ReadSettingsLocked(out);
}

// Gathers everything in a local block and copies it to m_settings and *out only after the last
// read has succeeded. A failure at any point therefore leaves both as they were.
int DeviceLink::ReadSettingsLocked(SettingsBlock* out) {
    if (!m_connected) return kLinkNotConnected;
    ModbusClient& mb = *m_modbus;
    SettingsBlock s{};
    // Shared by the group reads, so each group must be unpacked before the next one overwrites it.
    // 64 words is the largest group.
    uint16_t w[64];
    auto read = [&mb, &w](int first, int count) { return mb.ReadRegisters(first, count, w) != -1; };
    auto single = [&mb](int reg, uint16_t* v) { return mb.ReadRegister(reg, v) != -1; };

    if (!single(24000, &s.iface) || !read(24050, 3)) return kLinkFailed;
    s.rtuaddr = w[0];
    s.rtubaud = w[1];
    s.rtuparity = w[2];
    if (!read(24100, 16)) return kLinkFailed;
    for (int i = 0; i < 4; ++i) {
        s.ipaddr[i] = w[i];
        s.netmask[i] = w[4 + i];
        s.ipgw[i] = w[8 + i];
        s.ipdns[i] = w[12 + i];
    }
    if (!read(24200, 8)) return kLinkFailed;
    s.udp1_tout = w[0];
    s.udp1_map1 = w[1];
    s.udp1_map2 = w[2];
    for (int i = 0; i < 4; ++i) s.udp1_addr[i] = w[3 + i];
    s.udp1_port = w[7];
    if (!read(24210, 8)) return kLinkFailed;
    s.udp2_tout = w[0];
    s.udp2_map1 = w[1];
    s.udp2_map2 = w[2];
    for (int i = 0; i < 4; ++i) s.udp2_addr[i] = w[3 + i];
    s.udp2_port = w[7];
    // The 128 name words exceed the 125 registers a single Modbus read may carry, so they come in
    // two halves; the second starts at 24364 and fills words 64 to 127.
    for (int part = 0; part < 2; ++part) {
        if (!read(24300 + 64 * part, 64)) return kLinkFailed;
        for (int i = 0; i < 64; ++i) s.SetLookupNameWord(64 * part + i, w[i]);
    }
    // Eleven registers for nine fields, because fdin and udin take two words each; that shifts ktu
    // to w[7] and udin to w[9].
    if (!read(25002, 11)) return kLinkFailed;
    s.uband = w[0];
    s.iband = w[1];
    s.dipset = w[2];
    s.swellset = w[3];
    s.conn_typ = w[4];
    s.fdin = Join(&w[5]);
    s.ktu = w[7];
    s.kti = w[8];
    s.udin = Join(&w[9]);
    if (!read(25500, 6)) return kLinkFailed;
    s.defmenu = w[0];
    s.defmenuitem = w[1];
    s.imenuscale = w[2];
    s.umenuscale = w[3];
    s.pmenuscale = w[4];
    s.emenuscale = w[5];
    if (!single(31100, &s.analyse_on_off) || !single(19042, &s.time_zone) ||
        !single(19043, &s.leep_seconds) || !single(30100, &s.gps_ena) ||
        !single(30000, &s.sd_state))
        return kLinkFailed;
    // Size and mode are read only when the state is 2; otherwise the block reports both as 0.
    s.sd_size = 0;
    s.sd_mode = 0;
    if (s.sd_state == 2) {  // card present and usable
        if (mb.ReadU32(30001, &s.sd_size) == -1 || !single(30005, &s.sd_mode)) return kLinkFailed;
    }
    if (!single(30004, &s.ram_limit) || !read(25800, 6)) return kLinkFailed;
    // These scales are signed: the words 0xFFFF and 0xFFFE join to 0xFFFFFFFE, which becomes -2.
    s.mbscale_u = static_cast<int32_t>(Join(&w[0]));
    s.mbscale_i = static_cast<int32_t>(Join(&w[2]));
    s.mbscale_p = static_cast<int32_t>(Join(&w[4]));

    // The flag and the derived scales must be set before the copies below, so that the cache and
    // the caller both get them.
    s.valid = true;
    s.ComputeScales();
    m_settings = s;
    *out = s;
    return kLinkOk;
}

// One hold of the lock covers the writes, the wait for the commit and the read-back, so other
// users of the lock wait that long.
int DeviceLink::WriteSettings(const SettingsBlock* in, uint16_t password, bool keepInterface) {
    wxCriticalSectionLocker io(m_ioLock);
    return WriteSettingsLocked(in, password, keepInterface);
}

// Writes the register groups, sends the password, commits, then reads everything back. kLinkFailed
// does not prove that nothing changed: earlier groups may have been written, and a failed
// read-back follows a commit that had succeeded.
int DeviceLink::WriteSettingsLocked(const SettingsBlock* in, uint16_t password,
                                    bool keepInterface) {
    // A working copy, because the read-back at the end needs a block to fill and in is const.
    SettingsBlock s = *in;
    if (!m_connected) return kLinkNotConnected;
    ModbusClient& mb = *m_modbus;
    uint16_t w[64];
    auto write = [&mb, &w](int first, int count) {
        return mb.WriteRegisters(first, count, w) != -1;
    };
    auto single = [&mb](int reg, uint16_t v) { return mb.WriteRegister(reg, &v) != -1; };

    // Cloning a device image keeps the target's interface and addresses.
    if (!keepInterface) {
        if (!single(24000, s.iface)) return kLinkFailed;
        w[0] = s.rtuaddr;
        w[1] = s.rtubaud;
        w[2] = s.rtuparity;
        if (!write(24050, 3)) return kLinkFailed;
        for (int i = 0; i < 4; ++i) {
            w[i] = s.ipaddr[i];
            w[4 + i] = s.netmask[i];
            w[8 + i] = s.ipgw[i];
            w[12 + i] = s.ipdns[i];
        }
        if (!write(24100, 16)) return kLinkFailed;
    }
    w[0] = s.udp1_tout;
    w[1] = s.udp1_map1;
    w[2] = s.udp1_map2;
    for (int i = 0; i < 4; ++i) w[3 + i] = s.udp1_addr[i];
    w[7] = s.udp1_port;
    if (!write(24200, 8)) return kLinkFailed;
    w[0] = s.udp2_tout;
    w[1] = s.udp2_map1;
    w[2] = s.udp2_map2;
    for (int i = 0; i < 4; ++i) w[3 + i] = s.udp2_addr[i];
    w[7] = s.udp2_port;
    if (!write(24210, 8)) return kLinkFailed;
    // The same two halves as in ReadSettingsLocked; the 128 words would also exceed the 123
    // registers of one Modbus write.
    for (int part = 0; part < 2; ++part) {
        for (int i = 0; i < 64; ++i) w[i] = s.LookupNameWord(64 * part + i);
        if (!write(24300 + 64 * part, 64)) return kLinkFailed;
    }
    w[0] = s.uband;
    w[1] = s.iband;
    w[2] = s.dipset;
    w[3] = s.swellset;
    w[4] = s.conn_typ;
    Split(s.fdin, &w[5]);
    w[7] = s.ktu;
    w[8] = s.kti;
    Split(s.udin, &w[9]);
    if (!write(25002, 11)) return kLinkFailed;
    w[0] = s.defmenu;
    w[1] = s.defmenuitem;
    w[2] = s.imenuscale;
    w[3] = s.umenuscale;
    w[4] = s.pmenuscale;
    w[5] = s.emenuscale;
    if (!write(25500, 6)) return kLinkFailed;
    // The card state and size, the RAM limit and the three mbscale values are read but never
    // written here, so changes to them in the caller's block are not sent.
    if (!single(30005, s.sd_mode) || !single(31100, s.analyse_on_off) ||
        !single(19042, s.time_zone) || !single(19043, s.leep_seconds) || !single(30100, s.gps_ena))
        return kLinkFailed;
    // The password has to precede the commit. If sending it fails, the short-circuit keeps the
    // commit command from going out.
    if (SendPassword(password) != kLinkOk || CommitSettings() != kLinkOk) return kLinkFailed;
    // The read-back refreshes m_settings only; the caller's block stays as it was.
    return ReadSettingsLocked(&s);
}

// Sends the password as four decimal digits, one per register, highest first: 1234 goes as 1, 2,
// 3, 4 and 7 as 0, 0, 0, 7. Only the last four decimal digits are used. The caller must hold
// m_ioLock.
int DeviceLink::SendPassword(uint16_t p) {
    const uint16_t digits[4] = {
        static_cast<uint16_t>((p / 1000) % 10), static_cast<uint16_t>((p / 100) % 10),
        static_cast<uint16_t>((p / 10) % 10), static_cast<uint16_t>(p % 10)};
    return m_modbus->WriteRegisters(kRegPassword, 4, digits) == -1 ? kLinkFailed : kLinkOk;
}

// Writes the apply command, then reads the same register until the device has set it back to 0.
// The caller must hold m_ioLock for the whole wait.
int DeviceLink::CommitSettings() {
    const uint16_t command = kSettingsApplyCommand;
    if (m_modbus->WriteRegister(kRegSettingsCommand, &command) == -1) return kLinkFailed;
    // There is no sleep between reads, so the length of the wait depends on how long each request
    // takes.
    for (int reads = 1;; ++reads) {
        uint16_t value = 0;
        if (m_modbus->ReadRegister(kRegSettingsCommand, &value) == -1) return kLinkFailed;
        // Tested before the value, so the 1000th read ends the wait with a failure whatever it
        // returned; the zero has to appear within the first 999.
        if (reads == kCommitReads) return kLinkFailed;
        if (value == 0) return kLinkOk;
    }
}

// Gives the block from the last successful read without asking the device. m_settings is refreshed
// under m_ioLock, so this call may wait for a transfer in progress.
int DeviceLink::GetSettings(SettingsBlock* out) {
    wxCriticalSectionLocker io(m_ioLock);
    *out = m_settings;
    return kLinkOk;
}
