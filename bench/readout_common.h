// Shared by the read-out benchmarks: an in-process simulator with a report profile, a
// connected device link, and a sink that notes when the transfer stage starts and ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "device/device_link.h"
#include "device/readout_job.h"
#include "sim/simulator.h"

namespace qelbench {

using Clock = std::chrono::steady_clock;

inline std::unique_ptr<qelsim::Simulator> StartSim(int days) {
    qelsim::Options o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.udpPort = 0;
    o.liveDrift = false;
    o.profile = "report:" + std::to_string(days);
    o.historyMs = int64_t{days} * 86400000;
    std::string error;
    auto sim = qelsim::Simulator::Start(o, &error);
    if (!sim) std::fprintf(stderr, "simulator did not start: %s\n", error.c_str());
    return sim;
}

inline DeviceRecord RecordFor(const qelsim::Simulator& sim, const std::string& dir) {
    DeviceRecord r = DeviceRecord::NewDevice();
    r.ctyp = 1;
    r.address.Hostname("127.0.0.1");
    r.address.Service(sim.TcpPort());
    r.udp = sim.UdpPort();
    r.to = 1000;
    r.path = wxString::FromUTF8(dir.c_str());
    return r;
}

// Times of the transfer stage: its start, the end of the first (always empty) wait, its end.
class TimingSink : public ReadoutSink {
  public:
    void Report(int code, const wxString& text) override {
        if (code == kProgressText1 && text.StartsWith(wxS("Идет чтение данных"))) {
            inTransfer = true;
            start = Clock::now();
            texts2 = 0;
        } else if (inTransfer && code == kProgressText2) {
            if (++texts2 == 2) afterFirstWait = Clock::now();
        } else if (inTransfer && code == kProgressStageEnd) {
            end = Clock::now();
            inTransfer = false;
        }
    }
    bool StopRequested() override { return false; }
    bool inTransfer = false;
    int texts2 = 0;
    Clock::time_point start, afterFirstWait, end;
};

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace qelbench
