// The command-line read-out with -r when its database cannot be built: the earlier set of the
// name stays as it was, its dump included, and nothing of the new one is left.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "device/device_record.h"
#include "support/other_program.h"
#include "support/readout_fixtures.h"
#include "support/sim_dev_list.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

TEST(CmdlineKeepDump, ADatabaseThatCannotBeBuiltKeepsTheEarlierSet) {
    qeltest::TempDir home, dev, out;
    qeltest::ScopedEnv homeEnv("HOME", home.path().c_str());
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(home.file("qelcenter2/QelData")), 0777,
                                  wxPATH_MKDIR_FULL));
    ExternalSim sim;
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    ASSERT_TRUE(qeltest::WriteSimDevList(home.file("qelcenter2/devlist.xml"), sim.tcpPort(),
                                         sim.udpPort(), dev.path()));

    // Another program keeps the earlier database of the name open in WAL mode.
    const std::string db = out.file("out.db");
    qeltest::SqlExec(db,
                     "PRAGMA journal_mode = WAL; CREATE TABLE Other (x); INSERT INTO Other "
                     "VALUES (1);");
    qeltest::OtherProgram other(db, "PRAGMA wal_autocheckpoint = 0; INSERT INTO Other VALUES (2);",
                                false);
    qeltest::WriteFile(out.file("out.bin"), "the earlier dump");
    std::map<std::string, std::string> before;
    for (const char* suffix : {"", "-wal", "-shm"}) before[suffix] = qeltest::ReadFile(db + suffix);

    std::string output;
    EXPECT_EQ(19, qeltest::RunProgram(
                      {qeltest::BinPath("qelcenter"), "-c", "0", "-d", out.file("out"), "-q", "-r"},
                      &output, 120000))
        << output;
    EXPECT_EQ("the earlier dump", qeltest::ReadFile(out.file("out.bin")));
    EXPECT_EQ((std::vector<std::string>{"out.bin", "out.db", "out.db-shm", "out.db-wal"}),
              qeltest::FileNames(out.path()));
    for (const auto& [suffix, bytes] : before)
        EXPECT_TRUE(bytes == qeltest::ReadFile(db + suffix)) << "out.db" << suffix << " changed";
}

}  // namespace
