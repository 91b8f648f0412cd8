// The command-line read-out into a name beside which a program that has ended left its journal
// (journal_mode PERSIST or TRUNCATE keep the file): the journal is nobody's, the read-out builds
// the database, carries the other program's table, and -r removes the dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filename.h>

#include "support/readout_fixtures.h"
#include "support/sim_dev_list.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

TEST(CmdlineColdJournal, AJournalOfAProgramThatHasEndedDoesNotStopTheReadOut) {
    qeltest::TempDir home, dev, out;
    qeltest::ScopedEnv homeEnv("HOME", home.path().c_str());
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(home.file("qelcenter2/QelData")), 0777,
                                  wxPATH_MKDIR_FULL));
    ExternalSim sim;
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    ASSERT_TRUE(qeltest::WriteSimDevList(home.file("qelcenter2/devlist.xml"), sim.tcpPort(),
                                         sim.udpPort(), dev.path()));

    for (const char* mode : {"PERSIST", "TRUNCATE"}) {
        SCOPED_TRACE(mode);
        const std::string db = out.file("out.db");
        for (const std::string& f : qeltest::FileNames(out.path()))
            wxRemoveFile(wxString::FromUTF8(out.file(f)));
        qeltest::SqlExec(db, std::string("PRAGMA journal_mode = ") + mode +
                                 "; CREATE TABLE Other (x); INSERT INTO Other VALUES (1);");
        ASSERT_TRUE(qeltest::FileExists(db + "-journal"));

        std::string output;
        EXPECT_EQ(0, qeltest::RunProgram({qeltest::BinPath("qelcenter"), "-c", "0", "-d",
                                          out.file("out"), "-q", "-r"},
                                         &output, 120000))
            << output;
        EXPECT_EQ(std::vector<std::string>{"1"}, qeltest::SqlRows(db, "SELECT x FROM Other"));
        EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(db, "PRAGMA integrity_check"));
        EXPECT_FALSE(qeltest::SqlRows(db, "SELECT count(*) FROM QelParams").empty());
        EXPECT_EQ(std::vector<std::string>{"out.db"}, qeltest::FileNames(out.path()))
            << "the dump, the journal or a temporary file stays";
    }
}

}  // namespace
