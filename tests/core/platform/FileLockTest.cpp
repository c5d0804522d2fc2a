// The file lock keeps writers of one file apart, within this process and across processes.
#include "core/platform/FileLock.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace halvek::platform
{
using FileLockTest = test::IsolatedTest;

// The second attempt runs on another thread with a wait of 0, so it reports at once instead of
// blocking the join. Its flag starts as true, so only a real refusal can turn it false. The lock
// on other.log succeeds while the first is still held, which shows that locks are per file.
TEST_F (FileLockTest, ASecondHolderOfTheSameFileWaitsForTheFirst)
{
    const auto file = env.root().getChildFile ("shared.log");
    FileLock first (file);
    ASSERT_TRUE (first.isLocked());

    bool secondLocked = true;
    std::thread ([&] { secondLocked = FileLock (file, 0).isLocked(); }).join();
    EXPECT_FALSE (secondLocked);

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
    // Starts as false, so only a lock really taken after the inner scope released the first can
    // make it true.
    bool secondLocked = false;
    std::thread ([&] { secondLocked = FileLock (file, 0).isLocked(); }).join();
    EXPECT_TRUE (secondLocked);
}

TEST_F (FileLockTest, TheLockFileLivesBesideTheFileOnlyTheUserCanUse)
{
    const auto file = env.root().getChildFile ("logs/diagnostics.log");
    {
        FileLock lock (file);
        ASSERT_TRUE (lock.isLocked());
    }
    const auto lockFile = FileLock::lockFileFor (file);
    EXPECT_EQ (lockFile.getParentDirectory(), file.getParentDirectory());
    EXPECT_NE (lockFile, FileLock::lockFileFor (env.root().getChildFile ("logs/other.log")));
    struct stat info {};
    // The lock's holder is already gone here, so the lock file must outlast it. The mask below
    // drops the file type bits and leaves the permissions.
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

} // namespace halvek::platform
