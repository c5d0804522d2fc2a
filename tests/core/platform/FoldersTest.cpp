// The product's cache folder: the override when set, else below the user's cache folder; the
// user's runtime folder; the user's own lock folder; and the folder of the files installed with the
// product, looked for as XDG data files are.
#include "core/platform/Folders.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace halvek::platform
{
class FoldersTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        if (const char* dirs = std::getenv ("XDG_DATA_DIRS"))
            savedDataDirs = dirs;
    }
    void TearDown() override
    {
        if (savedDataDirs)
            ::setenv ("XDG_DATA_DIRS", savedDataDirs->c_str(), 1);
        else
            ::unsetenv ("XDG_DATA_DIRS");
    }

    std::optional<std::string> savedDataDirs;
};

TEST_F (FoldersTest, CacheFolderFollowsItsOverrideElseTheUserCacheFolder)
{
    EXPECT_EQ (productCacheFolder ("Halvek", "Kiru Vazez"), env.cacheFolder());
    ::unsetenv ("HALVEK_VAZEZ_CACHE");
    EXPECT_EQ (productCacheFolder ("Halvek", "Kiru Vazez"),
               env.cacheHome().getChildFile ("Halvek/Kiru Vazez"));
}

// Short-lived files of the user (grooves dragged out) never go where another user can reach them.
TEST_F (FoldersTest, TheRuntimeFolderIsTheUsersOwnElseTheCacheFolder)
{
    EXPECT_EQ (userRuntimeFolder(), env.runtimeDir()) << "0700 and ours";
    ::chmod (env.runtimeDir().getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (userRuntimeFolder(), env.cacheHome()) << "others may enter it";
    ::chmod (env.runtimeDir().getFullPathName().toRawUTF8(), 0700);
    ::setenv ("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ (userRuntimeFolder(), env.cacheHome());
    ::unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (userRuntimeFolder(), env.cacheHome());
}

TEST_F (FoldersTest, SupportFilesAreLookedForInTheUserDataFolderFirstThenInTheDataDirs)
{
    const auto first = env.root().getChildFile ("share1"), second = env.root().getChildFile ("share2");
    ::setenv ("XDG_DATA_DIRS",
              (first.getFullPathName() + ":relative/share:" + second.getFullPathName()).toRawUTF8(), 1);
    const auto below = [] (const juce::File& dir) { return dir.getChildFile ("halvek/Kiru Vazez"); };
    const auto found = [] { return sharedSupportFolder ("Halvek", "Kiru Vazez"); };

    EXPECT_EQ (found(), juce::File ("/usr/share/halvek/Kiru Vazez")) << "none exists";
    ASSERT_TRUE (below (second).createDirectory());
    EXPECT_EQ (found(), below (second)) << "the only one that exists";
    ASSERT_TRUE (below (first).createDirectory());
    EXPECT_EQ (found(), below (first)) << "the data dirs in their order";
    ASSERT_TRUE (below (env.dataHome()).createDirectory());
    EXPECT_EQ (found(), below (env.dataHome())) << "the user's own data folder before the data dirs";
}

TEST_F (FoldersTest, LocksLiveInAFolderOnlyTheUserCanUseAndNeverThroughALink)
{
    const auto folder = userLockFolder();
    ASSERT_EQ (folder, juce::File (std::getenv ("XDG_RUNTIME_DIR")).getChildFile ("halvek-locks"));
    struct stat facts
    {
    };
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &facts), 0);
    EXPECT_EQ (facts.st_mode & 0777, 0700u);

    // Loosened by someone: put back to 0700.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_EQ (userLockFolder(), folder);
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &facts), 0);
    EXPECT_EQ (facts.st_mode & 0777, 0700u);

    // A link in its place (to a folder others share) is not used: locks there count as held.
    ASSERT_TRUE (folder.deleteRecursively());
    const auto shared = env.root().getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_TRUE (shared.createSymbolicLink (folder, true));
    EXPECT_EQ (userLockFolder(), juce::File());

    // Without a runtime folder, the user cache folder holds it.
    ::unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (userLockFolder(), env.cacheHome().getChildFile ("Halvek/locks"));
}
} // namespace halvek::platform
