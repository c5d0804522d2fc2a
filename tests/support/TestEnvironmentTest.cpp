// The isolation fixture really redirects every folder and address, and puts the old ones back.
#include "tests/support/TestEnvironment.h"

#include "core/platform/Environment.h"

#include <cstdlib>
#include <string>

namespace
{
// Variables are read through env(), which turns a missing one into "<unset>", so the comparison of
// before and after also notices a variable that was absent and stayed set. The test checks the
// redirection while the environment lives in an inner scope, and the restoration once that scope
// has ended.
std::string env (std::string_view name)
{
    const char* value = std::getenv (std::string (name).c_str());
    return value != nullptr ? value : "<unset>";
}

TEST (TestEnvironment, PointsEveryFolderAndAddressIntoAFreshFolderAndRestoresThem)
{
    const auto homeBefore = env ("HOME");
    const auto manifestBefore = env (halvek::platform::contentManifestVariable);
    // Declared outside the scope so that the folder's removal can be checked after the environment
    // is gone.
    juce::File root;
    {
        halvek::test::TestEnvironment isolated;
        root = isolated.root();
        const auto rootPath = root.getFullPathName().toStdString();
        EXPECT_TRUE (root.isDirectory());

        for (auto name : { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR" })
        {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ (env (name).rfind (rootPath, 0), 0u) << name;
            EXPECT_TRUE (juce::File (env (name)).isDirectory()) << name;
        }
        for (auto name : halvek::platform::overrideVariables)
        {
            const auto value = env (name);
            const bool local = value.rfind (rootPath, 0) == 0 || value.rfind ("http://127.0.0.1:", 0) == 0;
            EXPECT_TRUE (local) << name << " = " << value;
        }
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), isolated.home());
    }
    EXPECT_FALSE (root.exists());
    EXPECT_EQ (env ("HOME"), homeBefore);
    EXPECT_EQ (env (halvek::platform::contentManifestVariable), manifestBefore);
}
} // namespace
