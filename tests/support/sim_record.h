// A device record that points at a running simulator (for tests that link the device layer).
#pragma once

#include <set>
#include <string>

#include "device/device_record.h"
#include "sim/simulator.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace qeltest {

// Ethernet record for 127.0.0.1 at the simulator's Modbus/TCP and UDP ports, time-out 300 ms,
// the device's folder at path.
inline DeviceRecord MakeRecord(const qelsim::Simulator& sim, const std::string& path) {
    DeviceRecord r = DeviceRecord::NewDevice();
    r.comment = "qel-sim";
    r.ctyp = 1;
    r.address.Hostname("127.0.0.1");
    r.address.Service(sim.TcpPort());
    r.udp = sim.UdpPort();
    r.to = 300;
    r.path = wxString::FromUTF8(path.c_str());
    return r;
}

// The sequence numbers a read-out of log n finds: the simulator's whole records, up to the first
// run of 16 empty ones.
inline std::set<std::string> RecordIdsOfLog(qelsim::Simulator& sim, int n) {
    std::set<std::string> ids;
    int emptyRun = 0;
    for (const qelsim::SimRecord& r : sim.Records(n)) {
        if (emptyRun == 16) break;
        emptyRun = r.empty ? emptyRun + 1 : 0;
        if (!r.empty && r.crcOk) ids.insert(std::to_string(static_cast<int32_t>(r.seq)));
    }
    return ids;
}

// SimFixture with a record for the running simulator whose folder is removed afterwards.
class SimRecordFixture : public SimFixture {
  protected:
    DeviceRecord MakeRecord() { return qeltest::MakeRecord(sim(), m_recordDir.path()); }
    TempDir m_recordDir;
};

}  // namespace qeltest

using qeltest::MakeRecord;
using qeltest::SimRecordFixture;
