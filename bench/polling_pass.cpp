// One polling pass over every live block (clock and measurement blocks 4-53) through the
// device link, timed against the same reads made with bare libmodbus calls in the same run.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <modbus.h>
#include <wx/init.h>

#include "bench/alternate.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "sim/simulator.h"

namespace {

// Times whole polling passes through DeviceLink against direct libmodbus reads of the same
// register ranges, both served by one in-process simulator. The thread is pinned before the
// simulator starts, so that threads started later inherit the CPU. Block usage is set before the
// bare list is built, because that list is taken from the use counts. Failed reads are counted and
// printed but do not change the exit code.
double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / v.size();
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx;
    const int cpu = qelbench::StayOnThisCpu();
    // Text that is not a number reads as 0 and is raised to 1 pass.
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    qelsim::Options opts;
    opts.host = "127.0.0.1";
    opts.port = 0;
    opts.udpPort = 0;
    std::string error;
    auto sim = qelsim::Simulator::Start(opts, &error);
    if (!sim) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    DeviceRecord rec;
    rec.ctyp = 1;
    rec.address.Hostname("127.0.0.1");
    rec.address.Service(sim->TcpPort());
    rec.udp = sim->UdpPort();
    rec.to = 1000;
    DeviceLink link;
    if (link.Connect(rec) != 0) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    // Every catalogue row wanted: the pass reads every block that holds a live register.
    std::vector<int32_t> rows;
    for (size_t r = 1; r < RegisterTable::m_regRows.size(); ++r)
        rows.push_back(static_cast<int32_t>(r));
    link.SetBlockUsage(rows, true);

    struct Read {
        int first, count;
    };
    // These two reads are listed by hand; the loop below adds the catalogue blocks in use, so
    // SetBlockUsage must have run already.
    std::vector<Read> bare{{19000, 6}, {19006, 1}};
    for (int b = kFirstCatalogueBlock; b <= kLastBlock; ++b) {
        const LiveBlock& blk = link.m_readBuffer.blocks[b];
        if (blk.useCount)
            bare.push_back({static_cast<int>(blk.first), static_cast<int>(blk.count)});
    }

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", sim->TcpPort());
    modbus_set_slave(ctx, 255);
    modbus_set_response_timeout(ctx, 1, 0);
    if (!ctx || modbus_connect(ctx) == -1) {
        std::fprintf(stderr, "bare connect failed\n");
        return 1;
    }
    // 125 registers is the most one Modbus read may return, so it holds the answer to a valid
    // request.
    uint16_t buf[125];

    // Publishing the snapshot is part of the timed pass and has no counterpart on the bare side.
    auto linkPass = [&link]() {
        int failed = 0;
        for (int b = 1; b <= kLastBlock; ++b) failed += link.ReadLiveBlock(b, true) != 0;
        link.PublishSnapshot(true);
        return failed;
    };
    auto barePass = [&]() {
        int failed = 0;
        // Register numbers here count from 1 while libmodbus takes addresses from 0, so 19000 is
        // requested as 18999.
        for (const Read& r : bare)
            failed += modbus_read_registers(ctx, r.first - 1, r.count, buf) == -1;
        return failed;
    };

    // Both counters also include failures from the 10 warm-up pairs, whose times are dropped.
    int linkFailed = 0, bareFailed = 0;
    const qelbench::Pairs p = qelbench::Alternate(
        passes, 10, [&] { return qelbench::TimeMs([&] { linkFailed += linkPass(); }); },
        [&] { return qelbench::TimeMs([&] { bareFailed += barePass(); }); });
    modbus_close(ctx);
    modbus_free(ctx);

    // The 2 taken off are the hand-listed reads: 30 requests print as 28 measurement blocks.
    std::printf(
        "polling pass: %zu requests per pass (%d measurement blocks + clock + GPS), "
        "%d pairs of passes, taken in turns, %s\n",
        bare.size(), static_cast<int>(bare.size()) - 2, passes,
        cpu >= 0 ? "both threads on one CPU" : "threads free to move");
    std::printf("  device link: median %.3f ms, mean %.3f ms, failed reads %d\n", p.ProductMedian(),
                Mean(p.product), linkFailed);
    std::printf("  bare reads:  median %.3f ms, mean %.3f ms, failed reads %d\n", p.BareMedian(),
                Mean(p.bare), bareFailed);
    qelbench::PrintRatio("  ratio link / bare", p.Ratios());
    std::printf(" (goal <= 1.2)\n");
    return 0;
}
