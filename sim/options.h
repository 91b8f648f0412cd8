// Start-up options of the simulator, from the command line or set by tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelsim {

struct Ident {
    std::string name = "QEL-500";
    std::string serial = "0123";
    std::string fw = "3.1.4";
    std::string hw = "2.0";
    std::string opt = "7";
    uint16_t mode = 0;
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 502;      // 0 = free port
    int udpPort = 4000;  // 0 = free port
    int tftpPort = 69;
    bool pty = false;
    std::string ptyLink;
    int rtuAddr = 10;
    int unitId = -1;  // -1 = answer every unit id
    uint64_t seed = 1;
    bool lenient = false;
    int password = 0;
    Ident ident;
    int sdState = 2;  // 0 with --sd none
    uint32_t sdPages = 7744512;
    int sdMode = 1;
    int ramLimit = 4096;
    int scaleU = 2, scaleI = 3, scaleP = 1;
    std::string profile = "report:1";
    int64_t historyMs = 86400000;
    int64_t historyAfterFormatMs = 0;
    int eventsPerDay = 6;
    bool liveDrift = true;
    std::string clock = "now";  // or "YYYY-MM-DD HH:MM:SS", host local time
    double timeScale = 1.0;
    int timeZone = 180;
    int leap = 0;
    int gps = 0x000F;
    int fwFetches = 2;
    int64_t fwStartMs = 200;
    int64_t fwGapMs = 300;
    std::string fwNewVersion;
    int64_t fwRebootMs = 0;
    std::vector<std::string> faults;
    std::string journalFile;
    std::string readyFile;
    bool verbose = false;
};

// What the command line asked to be shown instead of running.
enum class HelpTopic { None, Options, Faults };

// One option of the command line: what the parser accepts and what `--help` prints.
struct OptionArg;
struct OptionRow {
    const char* name;     // "--port"
    const char* alias;    // "-v", or nullptr
    const char* arg;      // placeholder of the value ("N"); nullptr for a flag
    const char* meaning;  // one line
    bool (*apply)(OptionArg& arg, Options& opts);
};
const std::vector<OptionRow>& OptionTable();

// Parses the program's arguments (without argv[0]) into opts. On failure returns false with
// a message in *error; `--help` and `--fault help` set *help.
bool ParseOptions(const std::vector<std::string>& args, Options* opts, std::string* error,
                  HelpTopic* help = nullptr);

// A duration such as "300", "300ms", "2s", "5m", "1h", "7d"; a bare number is in defaultUnitMs.
bool ParseDuration(const std::string& text, int64_t defaultUnitMs, int64_t* ms);

// Usage text of the program: each option with its meaning, from OptionTable().
std::string UsageText();

}  // namespace qelsim
