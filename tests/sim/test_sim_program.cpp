// The qel-sim program: READY line and file, exit codes, and a Modbus client written elsewhere
// (Debian's mbpoll) reading it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <modbus.h>

#include <regex>
#include <sstream>

#include "sim/faults.h"
#include "sim/options.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

// Values mbpoll printed as "[reg]: \tvalue" lines.
std::map<int, long> MbpollValues(const std::string& out) {
    // Keyed by the register number in brackets, so a repeated register keeps its last value. Text
    // without such lines gives an empty map, which the size check on the identification catches.
    std::map<int, long> v;
    std::regex line(R"(\[(\d+)\]:\s+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
        v[std::stoi((*it)[1])] = std::stol((*it)[2]);
    return v;
}

TEST(SimProgram, MbpollReadsIdentificationAndClock) {
    if (access("/usr/bin/mbpoll", X_OK) != 0) GTEST_SKIP() << "mbpoll is not installed";
    // The tiny time scale practically stops the clock, so the seconds still read 0 when the second
    // mbpoll run gets to them.
    ExternalSim sim({"--clock", "2024-05-01 12:00:00", "--time-scale", "0.000001"});
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    EXPECT_EQ(sim.readyLine().rfind("READY tcp=", 0), 0u);
    std::string port = std::to_string(sim.tcpPort());
    std::string out;
    // mbpoll counts references from 1, so -r 1 is protocol address 0, the first identification
    // register. -t 4 selects holding registers and -1 polls once.
    ASSERT_EQ(qeltest::RunProgram({"/usr/bin/mbpoll", "-m", "tcp", "-a", "255", "-r", "1", "-c",
                                   "97", "-t", "4", "-1", "-p", port, "127.0.0.1"},
                                  &out),
              0)
        << out;
    auto v = MbpollValues(out);
    ASSERT_EQ(v.size(), 97u) << out;
    // The first character of each pair is in the low byte: 0x45 is "E" and 0x51 is "Q".
    EXPECT_EQ(v[1], 0x4551);   // "QE"
    EXPECT_EQ(v[2], 0x2D4C);   // "L-"
    EXPECT_EQ(v[3], 0x3035);   // "50"
    EXPECT_EQ(v[4], 0x0030);   // "0", NUL
    EXPECT_EQ(v[17], 0x3130);  // "01"
    EXPECT_EQ(v[33], 0x2E33);  // "3."
    EXPECT_EQ(v[97], 0);
    ASSERT_EQ(qeltest::RunProgram({"/usr/bin/mbpoll", "-m", "tcp", "-a", "255", "-r", "19000", "-c",
                                   "7", "-t", "4", "-1", "-p", port, "127.0.0.1"},
                                  &out),
              0)
        << out;
    v = MbpollValues(out);
    EXPECT_EQ(v[19000], 0);
    EXPECT_EQ(v[19001], 0);
    // The clock runs from seconds up to the year, so noon on 1 May 2024 reads 0, 0, 12, 1, 5,
    // 2024.
    EXPECT_EQ(v[19002], 12);
    EXPECT_EQ(v[19003], 1);
    EXPECT_EQ(v[19004], 5);
    EXPECT_EQ(v[19005], 2024);
    EXPECT_EQ(v[19006], 15);
    // One past the identification is refused, and mbpoll says so.
    int rc = qeltest::RunProgram({"/usr/bin/mbpoll", "-m", "tcp", "-a", "255", "-r", "2", "-c",
                                  "97", "-t", "4", "-1", "-p", port, "127.0.0.1"},
                                 &out);
    // Reference 2 with 97 registers ends at 98, and one missing register is enough to refuse the
    // whole read.
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("Illegal data address"), std::string::npos) << out;
    EXPECT_EQ(sim.stop(), 0);  // SIGTERM ends it cleanly
}

TEST(SimProgram, ExitCodes) {
    std::string bin = qeltest::BinPath("qel-sim"), out;
    // Exit code 2 stands for a command line that cannot be used, whether the option is unknown,
    // its value is out of range or the fault has no such kind. Code 3 below is a port that cannot
    // be bound.
    EXPECT_EQ(qeltest::RunProgram({bin, "--no-such-option"}, &out), 2);
    EXPECT_EQ(qeltest::RunProgram({bin, "--port", "70000"}, &out), 2);
    EXPECT_EQ(qeltest::RunProgram({bin, "--fault", "bogus"}, &out), 2);
    // A port in use cannot be bound.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the kernel picks a free one and getsockname reports which. The
    // socket has to stay open until the program has run, or the port would be free again.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // UDP port 0 lets the system choose, so the TCP port is the only one that can clash.
    EXPECT_EQ(qeltest::RunProgram({bin, "--host", "127.0.0.1", "--port",
                                   std::to_string(ntohs(a.sin_port)), "--udp-port", "0"},
                                  &out),
              3)
        << out;
    close(fd);
}

TEST(SimProgram, OptionsParse) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"--port", "0", "--udp-port", "0"}, true},
        {{"--history", "7d", "--fw-start-ms", "250", "--events-per-day", "3"}, true},
        {{"--history", "7x"}, false},
        {{"--clock", "2024-13-01 00:00:00"}, false},
        {{"--scale", "2,3"}, false},
        {{"--profile", "report:7"}, true},
        {{"--profile", "weekly"}, false},
        {{"--sd", "none", "--gps", "0"}, true},
        {{"--port"}, false},
        {{"--host", "localhost"}, true},
        {{"--host", "device.example"}, false},
        {{"--pty=1"}, false},
        {{"-v", "--lenient", "--seed=7", "--ident", "name=X,mode=0x10"}, true},
        {{"--ident", "colour=red"}, false},
        {{"--fault", "help"}, true},
    };
    // New options for each case keep values parsed by one from reaching the next.
    for (const Case& c : cases) {
        qelsim::Options o;
        std::string err;
        EXPECT_EQ(qelsim::ParseOptions(c.args, &o, &err), c.ok) << c.args[0] << " " << err;
    }
    qelsim::Options o;
    std::string err;
    qelsim::HelpTopic topic = qelsim::HelpTopic::None;
    // "help" is taken as a request for the fault list and not stored as a fault, which is why
    // o.faults stays empty.
    ASSERT_TRUE(qelsim::ParseOptions({"--fault", "help"}, &o, &err, &topic)) << err;
    EXPECT_EQ(topic, qelsim::HelpTopic::Faults);
    EXPECT_TRUE(o.faults.empty());
    // The same topic variable is used again, so the parser has to replace Faults with Options.
    ASSERT_TRUE(qelsim::ParseOptions({"-h"}, &o, &err, &topic)) << err;
    EXPECT_EQ(topic, qelsim::HelpTopic::Options);
    int64_t ms = 0;
    // A suffix sets the unit, so 2h is 2 x 3600 x 1000 = 7200000 ms. A bare number is multiplied
    // by the second argument, so 300 stays 300.
    EXPECT_TRUE(qelsim::ParseDuration("2h", 1, &ms));
    EXPECT_EQ(ms, 7200000);
    EXPECT_TRUE(qelsim::ParseDuration("300", 1, &ms));
    EXPECT_EQ(ms, 300);
}

// Lines of the text that start, after their indent, with `word` and a blank.
std::vector<std::string> LinesOf(const std::string& text, const std::string& word) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of(' ');
        // The blank is part of the comparison, so a word that merely begins a longer one does not
        // match, and neither does a line that ends right after the word.
        if (at != std::string::npos && line.compare(at, word.size() + 1, word + " ") == 0)
            found.push_back(line);
    }
    return found;
}

// What the program prints is the table the parser reads: every kind it knows, once, with its
// meaning, and no kind it would refuse.
TEST(SimProgram, FaultHelpListsEveryKindTheParserKnows) {
    std::string out;
    ASSERT_EQ(qeltest::RunProgram({qeltest::BinPath("qel-sim"), "--fault", "help"}, &out), 0)
        << out;
    size_t kindLines = 0;
    for (const qelsim::FaultKind& k : qelsim::FaultKinds()) {
        // Known to the parser (a kind may still ask for a parameter, as mb-delay does ms=).
        std::string err;
        // The result is ignored on purpose: a bare kind may be invalid for lack of a parameter,
        // and only the error text tells that apart from an unknown kind.
        qelsim::Faults::Validate(k.kind, &err);
        EXPECT_EQ(err.find("unknown kind"), std::string::npos) << err;
        auto lines = LinesOf(out, k.kind);
        ASSERT_EQ(lines.size(), 1u) << k.kind << "\n" << out;
        EXPECT_NE(lines[0].find(k.meaning), std::string::npos) << lines[0];
        ++kindLines;
    }
    // Keeps the test from passing on an empty or shortened table, for which the loop would check
    // little or nothing.
    EXPECT_GE(kindLines, 31u);
    // Every indented line is a kind of the table.
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  ", 0) != 0) continue;
        // In "  udp-drop  text" the next blank is at index 10, so 8 characters are taken from
        // index 2. A deeper indent gives an empty kind and fails the check.
        std::string kind = line.substr(2, line.find(' ', 2) - 2);
        EXPECT_TRUE(qelsim::KnownFaultKind(kind)) << line;
    }
    std::string err;
    EXPECT_FALSE(qelsim::Faults::Validate("mb-explode", &err));
    EXPECT_NE(err.find("--fault help"), std::string::npos) << err;
}

TEST(SimProgram, HelpGivesEveryOptionWithItsMeaning) {
    std::string out;
    ASSERT_EQ(qeltest::RunProgram({qeltest::BinPath("qel-sim"), "--help"}, &out), 0) << out;
    for (const qelsim::OptionRow& r : qelsim::OptionTable()) {
        // An option with an alias is listed under the alias and a comma, so "-x," is what its line
        // has to start with. The long name is then looked for within that line.
        std::string head = r.alias ? std::string(r.alias) + "," : r.name;
        auto lines = LinesOf(out, head);
        ASSERT_EQ(lines.size(), 1u) << r.name << "\n" << out;
        EXPECT_NE(lines[0].find(r.name), std::string::npos) << lines[0];
        // A long placeholder puts the meaning on the next line.
        size_t at = out.find(lines[0]) + lines[0].size();
        // `at` is the end of the option's line. Searching from at + 1 skips that line break and
        // finds the next one, so `rest` holds both lines.
        std::string rest = lines[0] + out.substr(at, out.find('\n', at + 1) - at);
        EXPECT_NE(rest.find(r.meaning), std::string::npos) << r.name << "\n" << rest;
    }
    // A bad option points to the help and gives exit code 2.
    EXPECT_EQ(qeltest::RunProgram({qeltest::BinPath("qel-sim"), "--colour", "red"}, &out), 2);
    EXPECT_NE(out.find("unknown option: --colour"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST(SimProgram, RtuAndJournalOfTheProgram) {
    qeltest::TempDir dir;
    std::string journal = dir.file("journal.txt");
    ExternalSim sim({"--pty", "--rtu-addr", "17", "--journal", journal});
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    ASSERT_FALSE(sim.ptyName().empty()) << sim.readyLine();
    // 8 data bits, even parity and 1 stop bit at 19200 baud; the slave address must equal
    // --rtu-addr.
    modbus_t* ctx = modbus_new_rtu(sim.ptyName().c_str(), 19200, 'E', 8, 1);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 17);
    ASSERT_EQ(modbus_connect(ctx), 0);
    uint16_t w[97];
    // Address 0 here is register 1 on the device, which is why the journal line below says
    // first=1.
    EXPECT_EQ(modbus_read_registers(ctx, 0, 97, w), 97);
    EXPECT_EQ(w[0], 0x4551);
    modbus_close(ctx);
    modbus_free(ctx);
    // The program is stopped before its journal is read, so the file is no longer being written.
    EXPECT_EQ(sim.stop(), 0);
    std::string text = qeltest::ReadFile(journal);
    EXPECT_NE(text.find("rtu unit=17 fc=3 first=1 count=97 outcome=0"), std::string::npos) << text;
}

}  // namespace
