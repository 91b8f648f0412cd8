// Names that hold no regular file: a FIFO or a folder where the viewer reads a database, its
// journals or its options file, or writes a CSV file, is refused by name at once; nothing waits
// on it, nothing replaces it, and every other file stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "support/fifo_trap.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

const char* const kFifoWords = "это не обычный файл";
const char* const kFolderWords = "это папка, а не файл";

bool IsFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class RegularFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        qeltest::LoadViewerMainPanel();
        InitVar();
        InitTabStr();
        CreateTabs();
        m_db = tmp.file("log.db");
        TestDb d(m_db);
        d.LogParams();
        d.LogTable("QelLog0");
        for (int i = 0; i < 12; ++i)
            d.LogRow("QelLog0", "URMS", "2024-01-10 10:" + std::to_string(10 + i) + ":00", 3, 1,
                     {220, 221, 222});
    }
    std::vector<std::string> Names() { return qeltest::FileNames(tmp.path()); }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
    std::string m_db;
};

// The database itself or one of its journals: the load ends with the refusal naming it.
TEST_F(RegularFiles, ADatabaseOrJournalThatIsNoRegularFileIsRefusedByName) {
    const struct Case {
        const char* db;      // loaded: the sound database or another name
        const char* ending;  // the name that holds no regular file
        bool fifo;
    } cases[] = {
        {"other.db", "", true},  {"log.db", "-journal", true},  {"log.db", "-wal", true},
        {"other.db", "", false}, {"log.db", "-journal", false},
    };
    const std::vector<unsigned char> sound = qeltest::ReadBytes(m_db);
    for (const Case& c : cases) {
        const std::string db = tmp.file(c.db), odd = db + c.ending;
        SCOPED_TRACE(odd + (c.fifo ? " FIFO" : " folder"));
        popups.messages.clear();
        std::unique_ptr<qeltest::FifoTrap> trap;
        if (c.fifo) {
            trap = std::make_unique<qeltest::FifoTrap>(odd);
            ASSERT_TRUE(trap->Made());
        } else {
            ASSERT_EQ(0, mkdir(odd.c_str(), 0755));
        }
        EXPECT_EQ(1, LoadLodFile(db.c_str()));
        EXPECT_EQ(std::vector<std::string>{"Error|Не удалось открыть " + odd + ": " +
                                           (c.fifo ? kFifoWords : kFolderWords) + "."},
                  popups.messages);
        if (c.fifo) {
            EXPECT_FALSE(trap->Opened()) << "the FIFO was opened";
            EXPECT_TRUE(trap->StillThere());
            trap.reset();
            ASSERT_EQ(0, unlink(odd.c_str()));
        } else {
            EXPECT_TRUE(IsFolder(odd));
            EXPECT_TRUE(qeltest::FileNames(odd).empty());
            ASSERT_EQ(0, rmdir(odd.c_str()));
        }
        EXPECT_EQ(sound, qeltest::ReadBytes(m_db));
        EXPECT_EQ(std::vector<std::string>{"log.db"}, Names());
    }
    // The same database loads once the names are free again.
    popups.messages.clear();
    EXPECT_EQ(0, LoadLodFile(m_db.c_str()));
    EXPECT_TRUE(popups.messages.empty());
}

// A CSV file chosen where a FIFO or a folder is: "Не могу создать указанный файл", the name keeps
// what it held, no temporary is left.
TEST_F(RegularFiles, ACsvExportOverAFifoOrAFolderIsRefused) {
    ASSERT_EQ(0, LoadLodFile(m_db.c_str()));
    ASSERT_EQ(1, TabStr[14].present);
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        const std::string out = tmp.file(fifo ? "fifo.csv" : "folder.csv");
        std::unique_ptr<qeltest::FifoTrap> trap;
        if (fifo) {
            trap = std::make_unique<qeltest::FifoTrap>(out);
            ASSERT_TRUE(trap->Made());
        } else {
            ASSERT_EQ(0, mkdir(out.c_str(), 0755));
        }
        popups.messages.clear();
        popups.fileAnswers = {out};
        ASSERT_EQ(kUiOk, FireCtrlEvent(TabStr[14].panel, kPageCsv, kEventCommit));
        EXPECT_EQ(std::vector<std::string>{"ERROR|Не могу создать указанный файл"},
                  popups.messages);
        if (fifo) {
            EXPECT_FALSE(trap->Opened());
            EXPECT_TRUE(trap->StillThere()) << "the FIFO was replaced";
        } else {
            EXPECT_TRUE(IsFolder(out));
            EXPECT_TRUE(qeltest::FileNames(out).empty());
        }
        const std::vector<std::string> expected =
            fifo ? std::vector<std::string>{"fifo.csv", "log.db"}
                 : std::vector<std::string>{"fifo.csv", "folder.csv", "log.db"};
        EXPECT_EQ(expected, Names()) << "a temporary was left";
    }
}

// "qel_viewer.set" that is a FIFO or a folder: the start keeps the defaults without waiting, the
// exit writes nothing over it.
TEST_F(RegularFiles, AnOptionsFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    std::snprintf(LGraphPath, sizeof LGraphPath, "%s/", tmp.path().c_str());
    const std::string set = tmp.file("qel_viewer.set");
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        std::unique_ptr<qeltest::FifoTrap> trap;
        if (fifo) {
            trap = std::make_unique<qeltest::FifoTrap>(set);
            ASSERT_TRUE(trap->Made());
        } else {
            ASSERT_EQ(0, mkdir(set.c_str(), 0755));
        }
        GraphColor = 0x000080;
        EXPECT_EQ(1, LoadOption());
        EXPECT_EQ(0x000080, GraphColor);
        EXPECT_EQ(1, SaveOption());
        if (fifo) {
            EXPECT_FALSE(trap->Opened());
            EXPECT_TRUE(trap->StillThere()) << "the FIFO was replaced";
            trap.reset();
            ASSERT_EQ(0, unlink(set.c_str()));
        } else {
            EXPECT_TRUE(IsFolder(set));
            EXPECT_TRUE(qeltest::FileNames(set).empty());
            ASSERT_EQ(0, rmdir(set.c_str()));
        }
        EXPECT_EQ(std::vector<std::string>{"log.db"}, Names());
    }
}

}  // namespace
