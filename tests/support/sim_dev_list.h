// The device list of a command-line read-out test: one device, the simulator on loopback.
// Header only.
#pragma once

#include <cstdint>
#include <string>

#include "device/device_record.h"

namespace qeltest {

// The list file at listPath names the simulator at tcpPort/udpPort, working in devDir.
inline bool WriteSimDevList(const std::string& listPath, uint16_t tcpPort, uint16_t udpPort,
                            const std::string& devDir) {
    DeviceRecord r = DeviceRecord::NewDevice();
    r.comment = wxS("qel-sim");
    r.address.Hostname(wxS("127.0.0.1"));
    r.address.Service(tcpPort);
    r.udp = udpPort;
    r.to = 300;
    r.path = wxString::FromUTF8(devDir);
    return WriteDevList(wxString::FromUTF8(listPath), {r});
}

}  // namespace qeltest
