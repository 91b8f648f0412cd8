// DeviceRecord (one device the user keeps) and the device list file devlist.xml.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/socket.h>
#include <wx/string.h>

struct DeviceRecord {
    wxString comment;       // free comment, shown as the device's title
    wxString path;          // working folder on the PC
    uint16_t ctyp = 1;      // 0 serial (Modbus/RTU), 1 Ethernet (Modbus/TCP)
    wxIPV4address address;  // IP address and Modbus/TCP port (never set: 0.0.0.0:0)
    uint16_t udp = 4000;    // UDP port of the log-memory transfer
    uint32_t to = 3000;     // Modbus/TCP time-out, ms
    wxString ser;           // serial port name, "COM1".."COM8"
    uint32_t baud = 19200;
    uint32_t seradr = 10;  // Modbus address on the serial line
    char parity = 'E';     // 'N', 'O' or 'E'

    // Attributes of its list element that did not read (or resolve), with the text found.
    // Such a device is not usable: connecting to it fails, and a rewrite of the list keeps
    // the texts (a missing attribute stays missing) until the user repairs them.
    struct Unread {
        wxString name;
        wxString text;
        bool missing = false;
    };
    std::vector<Unread> unread;
    bool Usable() const { return unread.empty(); }
    const Unread* UnreadAttribute(const wxString& name) const;
    void Repaired(const wxString& name);

    // The values a device added in the connection manager starts with.
    static DeviceRecord NewDevice();
};

// Result codes of ReadDevList and GetDevice.
enum {
    kDevListOk = 0,
    kDevListIncomplete = 1,  // missing or broken file, or an element with a bad attribute
    kDevNoFolder = 1,        // GetDevice: no directory at the record's path
    kDevBadIndex = 11,
};

// Appends the devices of the list file to devices (never clears it). 0 when the whole file was
// read, 1 otherwise. Every Device element keeps its index: each is read into a fresh record
// (the new-device values as the base); one with an attribute that does not read or resolve
// is kept with its readable fields and marked not usable. Shows and logs nothing.
int ReadDevList(const wxString& listPath, std::vector<DeviceRecord>& devices);

// What keeps the list file from being read, as a sentence naming the file ("Файл списка
// приборов ... не найден" / "... не читается (why)"); empty when it reads as a device list.
wxString DevListProblem(const wxString& listPath);

// Writes the whole list to the file, replacing it only once the new file is complete.
// False (with the system's reason in *error) when it could not; the old file is then as it was.
// Shows and logs nothing.
bool WriteDevList(const wxString& listPath, const std::vector<DeviceRecord>& devices,
                  wxString* error = nullptr);

// 11 for an index past the list (out untouched); else copies the record to out and gives
// 1 when no directory exists at its path, 0 when one does.
int GetDevice(const std::vector<DeviceRecord>& devices, uint32_t index, DeviceRecord* out);
