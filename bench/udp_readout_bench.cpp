// Read-out of the 1-day and 7-day report memory from the simulator over loopback, against a
// bare lock-step UDP exchange of the same number of 1031-byte frames.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "bench/readout_common.h"
#include "device/udp_transfer.h"

using namespace qelbench;

namespace {

// Request block b, wait for any answer, next block: the floor of a depth-one exchange.
double BareExchangeMs(uint16_t port, uint32_t frames, uint32_t* answered) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in dev{};
    dev.sin_family = AF_INET;
    dev.sin_port = htons(port);
    dev.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t req[kUdpRequestSize];
    uint8_t buf[2048];
    *answered = 0;
    const Clock::time_point t0 = Clock::now();
    for (uint32_t b = 0; b < frames; ++b) {
        BuildBlockRequest(static_cast<int32_t>(b), req);
        sendto(fd, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&dev), sizeof dev);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) > 0 && recv(fd, buf, sizeof buf, 0) == kUdpAnswerSize) ++*answered;
    }
    const double ms = Ms(Clock::now() - t0);
    close(fd);
    return ms;
}

}  // namespace

int main() {
    wxInitializer init;
    if (!init.IsOk()) return 1;
    const int cpu = StayOnThisCpu();
    bool inMemory = false;
    const std::string dir = ScratchFolder("qelbench", &inMemory);
    if (dir.empty()) return 1;
    for (int days : {1, 7}) {
        auto sim = StartSim(days);
        if (!sim) return 1;
        DeviceLink link;
        if (link.Connect(RecordFor(*sim, dir)) != 0) {
            std::fprintf(stderr, "connect failed\n");
            return 1;
        }
        // The simulator makes record bytes on first use and keeps them: one pass first, so
        // that both measured runs see the same warm device.
        uint32_t warm = 0;
        BareExchangeMs(sim->UdpPort(), days > 1 ? 3812u : 1060u, &warm);
        const std::string bin = dir + "/report" + std::to_string(days) + ".bin";
        std::vector<double> whole;
        uint32_t kb = 0, requests = 0, bad = 0;
        // One read-out: its transfer after the first 1-s wait, in ms; -1 when it failed.
        auto readOut = [&] {
            std::remove(bin.c_str());
            TimingSink sink;
            ReadoutJob job(&link, wxString::FromUTF8(bin.c_str()), &sink);
            const Clock::time_point t0 = Clock::now();
            if (job.ReadDeviceData() != 0) {
                std::fprintf(stderr, "read-out failed: %s\n", job.m_resultText.utf8_str().data());
                return -1.0;
            }
            whole.push_back(Ms(Clock::now() - t0));
            kb = job.m_goodCount, requests = job.m_totalCount, bad = job.m_badCount;
            return Ms(sink.end - sink.afterFirstWait);
        };
        if (readOut() < 0) return 1;  // also tells the frames the bare exchange asks for
        uint32_t answered = 0;
        bool failed = false;
        const Pairs p = Alternate(
            7, 0,
            [&] {
                const double ms = readOut();
                failed = failed || ms < 0;
                return ms;
            },
            [&] { return BareExchangeMs(sim->UdpPort(), kb, &answered); });
        if (failed) return 1;
        whole.erase(whole.begin());
        std::printf(
            "report:%d  %u KiB  read-out median %.0f ms (transfer after the first 1-s wait median "
            "%.1f ms, requests %u, bad %u)  bare lock-step median %.1f ms (%u/%u answered)  ",
            days, kb, Median(whole), p.ProductMedian(), requests, bad, p.BareMedian(), answered,
            kb);
        const double ratio = PrintRatio("ratio", p.Ratios());
        // A figure to report, not a failure of the build.
        std::printf(" %s  (%s; %s)\n", ratio <= 1.5 ? "(goal <= 1.5 met)" : "(goal <= 1.5 NOT met)",
                    PlaceOf(inMemory),
                    cpu >= 0 ? "both threads on one CPU" : "threads free to move");
        wxRemoveFile(wxString::FromUTF8(bin.c_str()));
    }
    wxFileName::Rmdir(wxString::FromUTF8(dir.c_str()), wxPATH_RMDIR_RECURSIVE);
    return 0;
}
