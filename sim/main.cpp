// qel-sim: the device simulator program. Prints the READY line once bound and runs until
// SIGTERM or SIGINT (exit 0); a bad option gives 2, a port that cannot be bound 3.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/options.h"
#include "sim/simulator.h"

namespace {

// Writes the file whole: a reader polling for it never sees half a line.
bool WriteReadyFile(const std::string& path, const std::string& line) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << line << "\n";
        if (!out.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG) instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    qelsim::Options opts;
    std::string error;
    qelsim::HelpTopic help = qelsim::HelpTopic::None;
    if (!qelsim::ParseOptions(args, &opts, &error, &help)) {
        std::cerr << "qel-sim: " << error << "\n(qel-sim --help lists the options)\n";
        return 2;
    }
    if (help == qelsim::HelpTopic::Options) {
        std::cout << qelsim::UsageText();
        return 0;
    }
    if (help == qelsim::HelpTopic::Faults) {
        std::cout << qelsim::FaultHelpText();
        return 0;
    }
    for (const std::string& f : opts.faults)
        if (!qelsim::Faults::Validate(f, &error)) {
            std::cerr << "qel-sim: " << error << "\n";
            return 2;
        }

    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    auto sim = qelsim::Simulator::Start(opts, &error);
    if (!sim) {
        std::cerr << "qel-sim: " << error << "\n";
        return 3;
    }
    std::string line = sim->ReadyLine();
    std::cout << line << std::endl;
    if (!opts.readyFile.empty() && !WriteReadyFile(opts.readyFile, line)) {
        std::cerr << "qel-sim: cannot write " << opts.readyFile << "\n";
        return 3;
    }
    if (opts.verbose) std::cerr << "qel-sim: serving on " << opts.host << "\n";
    int sig = 0;
    sigwait(&stopSignals, &sig);
    sim.reset();
    return 0;
}
