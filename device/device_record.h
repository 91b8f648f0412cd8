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
// read, 1 otherwise. A broken Device element is skipped and the devices after it are still read.
// Shows and logs nothing.
int ReadDevList(const wxString& listPath, std::vector<DeviceRecord>& devices);

// Writes the whole list to the file, replacing it only once the new file is complete.
// A failed save is silent and leaves the old file as it was.
void WriteDevList(const wxString& listPath, const std::vector<DeviceRecord>& devices);

// 11 for an index past the list (out untouched); else copies the record to out and gives
// 1 when no directory exists at its path, 0 when one does.
int GetDevice(const std::vector<DeviceRecord>& devices, uint32_t index, DeviceRecord* out);
