// The product's cache folder: the override when set, else below the user's cache folder; the
// user's own lock folder.
#include "core/platform/Folders.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace halvek::platform
{
class FoldersTest : public halvek::test::IsolatedTest
{
};

TEST_F (FoldersTest, CacheFolderFollowsItsOverrideElseTheUserCacheFolder)
{
    EXPECT_EQ (productCacheFolder ("Halvek", "Kiru Vazez"), env.cacheFolder());
    ::unsetenv ("HALVEK_VAZEZ_CACHE");
    EXPECT_EQ (productCacheFolder ("Halvek", "Kiru Vazez"),
               env.cacheHome().getChildFile ("Halvek/Kiru Vazez"));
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
