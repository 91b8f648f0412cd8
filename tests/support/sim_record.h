// A device record that points at a running simulator (for tests that link the device layer).
#pragma once

#include <set>
#include <string>

#include "device/device_record.h"
#include "sim/simulator.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace qeltest {

// A Modbus time-out for the links of tests in which no request is meant to go unanswered: the
// simulator keeps it also when the sanitizers and a loaded machine slow it down (it answers
// the request that ends a format only once the detectors have run over the history, and
// every request waits while it encodes its log memory afresh).
constexpr uint32_t kPatientTimeoutMs = 10000;

// Ethernet record for 127.0.0.1 at the simulator's Modbus/TCP and UDP ports, Modbus time-out
// timeoutMs (short, for tests that wait out unanswered requests), the device's folder at path.
inline DeviceRecord MakeRecord(const qelsim::Simulator& sim, const std::string& path,
                               uint32_t timeoutMs = 300) {
    DeviceRecord r = DeviceRecord::NewDevice();
    r.comment = "qel-sim";
    r.ctyp = 1;
    r.address.Hostname("127.0.0.1");
    r.address.Service(sim.TcpPort());
    r.udp = sim.UdpPort();
    r.to = timeoutMs;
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

// SimFixture with a record for the running simulator whose folder is removed afterwards; a
// fixture sets m_linkTimeoutMs in its constructor for a time-out other than the short one.
class SimRecordFixture : public SimFixture {
  protected:
    DeviceRecord MakeRecord() {
        return qeltest::MakeRecord(sim(), m_recordDir.path(), m_linkTimeoutMs);
    }
    TempDir m_recordDir;
    uint32_t m_linkTimeoutMs = 300;
};

}  // namespace qeltest

using qeltest::MakeRecord;
using qeltest::SimRecordFixture;
