// The product's cache folder: the override when set, else below the user's cache folder.
#include "core/platform/Folders.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
} // namespace halvek::platform
