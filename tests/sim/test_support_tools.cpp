// The shared test helpers themselves: temporary folders vanish, deadlines end polling.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/test_support.h"

// Checks that a temporary folder goes with its owner even when a file is left in it, and that
// polling ends at its deadline or on success.
TEST(TestSupport, TempDirIsRemovedWithItsFiles) {
    std::string path;
    {
        qeltest::TempDir dir;
        path = dir.path();
        qeltest::WriteFile(dir.file("a.txt"), "x");
        ASSERT_TRUE(qeltest::FileExists(dir.file("a.txt")));
        EXPECT_EQ(qeltest::ReadFile(dir.file("a.txt")), "x");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TestSupport, WaitUntilGivesUpAtTheDeadline) {
    EXPECT_FALSE(qeltest::WaitUntil([] { return false; }, std::chrono::milliseconds(20)));
    int n = 0;
    // The predicate is called repeatedly: n becomes 1, 2, then 3, which ends the wait.
    EXPECT_TRUE(qeltest::WaitUntil([&] { return ++n == 3; }));
}
