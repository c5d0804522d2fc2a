// Key files: whole 32-byte keys from a regular file, the environment override, clear errors.
#include "kit/seal/ContentKeyFile.h"
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SealCipher.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace halvek::sampler
{
namespace
{
// Writes key files below the test's root folder, loads them and looks the keys up again on the
// ring. The lookup takes no ring argument, so the ring is state outside the fixture; fresh random
// keys let a test tell its own keys from others already there. The environment variable decides
// between two paths, and a refused file must add nothing.
class ContentKeyFile : public test::IsolatedTest
{
protected:
    std::string write (const std::string& name, const std::string& bytes)
    {
        const auto path = env.root().getChildFile (name).getFullPathName().toStdString();
        // Binary mode keeps newline bytes in a key from being translated. The stream is a
        // temporary, so the file is flushed and closed before the path is returned.
        std::ofstream (path, std::ios::binary) << bytes;
        return path;
    }

    static std::string bytesOf (const ContentKey& key)
    {
        const auto bytes = key.toBytes();
        return std::string (bytes.begin(), bytes.end());
    }

    // The ring is searched by a check value computed from the key, and the result is then compared
    // with the whole key. Both calls are given the same 8.
    static bool onRing (const ContentKey& key) { return findContentKey (8, sealKeyCheck (key, 8)) == key; }
};

TEST_F (ContentKeyFile, AddsEveryKeyOfTheFile)
{
    const auto first = randomContentKey();
    const auto second = randomContentKey();
    // Keys lie back to back with no separator: 64 bytes make two keys.
    const auto path = write ("keys.bin", bytesOf (first) + bytesOf (second));
    EXPECT_EQ (addContentKeysFromFile (path), 2u);
    EXPECT_TRUE (onRing (first));
    EXPECT_TRUE (onRing (second));
}

TEST_F (ContentKeyFile, EnvironmentOverridesTheSetting)
{
    const auto fromSetting = randomContentKey();
    const auto fromEnvironment = randomContentKey();
    const auto settingPath = write ("setting.bin", bytesOf (fromSetting));
    const auto environmentPath = write ("env.bin", bytesOf (fromEnvironment));

    ::unsetenv ("HALVEK_CONTENT_KEY_FILE");
    EXPECT_EQ (contentKeyFilePath (settingPath), settingPath);
    EXPECT_EQ (loadContentKeys (""), 0u);

    ::setenv ("HALVEK_CONTENT_KEY_FILE", environmentPath.c_str(), 1);
    EXPECT_EQ (contentKeyFilePath (settingPath), environmentPath);
    // The count is 1 because the variable replaces the setting; the two files are not merged.
    EXPECT_EQ (loadContentKeys (settingPath), 1u);
    EXPECT_TRUE (onRing (fromEnvironment));
    EXPECT_FALSE (onRing (fromSetting));
    ::unsetenv ("HALVEK_CONTENT_KEY_FILE");
}

TEST_F (ContentKeyFile, BadFilesAreRefusedWithThePathAndWithoutKeyBytes)
{
    const auto key = randomContentKey();
    struct Case
    {
        std::string path, problem;
    };
    // 31 and 33 bytes miss the 32-byte step on either side. The 1025 keys are whole, so only the
    // limit on their number can refuse them. A folder gives the same error as a missing file.
    const Case cases[] = {
        { write ("empty.bin", ""), "the key file must hold whole 32-byte keys" },
        { write ("short.bin", bytesOf (key).substr (0, 31)), "the key file must hold whole 32-byte keys" },
        { write ("long.bin", bytesOf (key) + "x"), "the key file must hold whole 32-byte keys" },
        { write ("many.bin", std::string (32 * 1025, 'k')), "the key file holds too many keys" },
        { env.root().getChildFile ("missing.bin").getFullPathName().toStdString(), "cannot open the key file" },
        { env.root().getFullPathName().toStdString(), "cannot open the key file" },
    };
    for (const auto& c : cases)
    {
        try
        {
            addContentKeysFromFile (c.path);
            ADD_FAILURE() << c.path;
        }
        catch (const std::runtime_error& e)
        {
            // Comparing the full text also proves that no key bytes were added to it.
            EXPECT_EQ (std::string (e.what()), c.path + ": " + c.problem);
        }
    }
    // long.bin begins with this complete key, so its absence shows that nothing was added before
    // the length was refused.
    EXPECT_FALSE (onRing (key));
}
} // namespace
} // namespace halvek::sampler
