// The product's cache folder: the override when set, else below the user's cache folder.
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
} // namespace halvek::platform
