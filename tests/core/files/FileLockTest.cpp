// The file lock keeps writers of one file apart, within this process and across processes.
#include "core/files/FileLock.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace halvek
{
using FileLockTest = test::IsolatedTest;

TEST_F (FileLockTest, ASecondHolderOfTheSameFileWaitsForTheFirst)
{
    const auto file = env.root().getChildFile ("shared.log");
    FileLock first (file);
    ASSERT_TRUE (first.isLocked());

    // Starts as true, so the check passes only if the thread really reported a refusal.
    bool secondLocked = true;
    // The second holder tries from another thread with a wait of 0, and is joined while first is
    // still in scope and holding the lock.
    std::thread ([&] { secondLocked = FileLock (file, 0).isLocked(); }).join();
    EXPECT_FALSE (secondLocked);

    // A different file has its own lock, which can be taken while first is held.
    FileLock other (env.root().getChildFile ("other.log"), 0);
    EXPECT_TRUE (other.isLocked());
}

TEST_F (FileLockTest, TheLockIsFreeAgainWhenItsHolderGoes)
{
    const auto file = env.root().getChildFile ("shared.log");
    {
        FileLock first (file);
        ASSERT_TRUE (first.isLocked());
    }
    bool secondLocked = false;
    std::thread ([&] { secondLocked = FileLock (file, 0).isLocked(); }).join();
    EXPECT_TRUE (secondLocked);
}

TEST_F (FileLockTest, NamesDifferByFileAndCarryTheUser)
{
    const auto a = FileLock::lockNameFor (env.root().getChildFile ("a"));
    const auto b = FileLock::lockNameFor (env.root().getChildFile ("b"));
    EXPECT_NE (a, b);
    // The user id in the name keeps different users' locks for the same path apart.
    EXPECT_TRUE (a.startsWith ("halvek-" + juce::String ((int) ::getuid()) + "-"));
}
} // namespace halvek
