// Where the standalone settings file lives and its one-time move from the old place.
#include "product/standalone/SettingsFile.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
using test::IsolatedTest;

class SettingsFileTest : public IsolatedTest
{
};

TEST_F (SettingsFileTest, FilesLieUnderTheConfigFolder)
{
    EXPECT_EQ (standaloneSettingsFile(), env.configHome().getChildFile ("Halvek/Kiru Vazez/Kiru Vazez.settings"));
    EXPECT_EQ (oldStandaloneSettingsFile(), env.configHome().getChildFile ("Kiru Vazez.settings"));
    const auto options = standaloneSettingsOptions();
    EXPECT_EQ (options.applicationName, "Kiru Vazez");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.folderName, "Halvek/Kiru Vazez");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST_F (SettingsFileTest, TheOldFileMovesOnlyWhereNothingIsInTheWay)
{
    const struct
    {
        const char* name;
        bool oldFile, oldIsFolder, newFile;
        bool moved;
    } cases[] = {
        {"old only", true, false, false, true},
        {"both", true, false, true, false},
        {"new only", false, false, true, false},
        {"neither", false, false, false, false},
        {"old is a folder", false, true, false, false},
    };
    for (const auto& c : cases)
    {
        test::TestEnvironment here;
        const auto from = oldStandaloneSettingsFile();
        const auto to = standaloneSettingsFile();
        if (c.oldFile)
            ASSERT_TRUE (from.replaceWithText ("old"));
        if (c.oldIsFolder)
            ASSERT_TRUE (from.createDirectory());
        if (c.newFile)
        {
            ASSERT_TRUE (to.getParentDirectory().createDirectory());
            ASSERT_TRUE (to.replaceWithText ("new"));
        }
        EXPECT_EQ (moveOldSettingsFile (from, to), c.moved) << c.name;
        if (c.moved)
        {
            EXPECT_FALSE (from.exists()) << c.name;
            EXPECT_EQ (to.loadFileAsString(), "old") << c.name;
        }
        else
        {
            EXPECT_EQ (from.existsAsFile(), c.oldFile) << c.name;
            EXPECT_EQ (from.isDirectory(), c.oldIsFolder) << c.name;
            if (c.newFile)
                EXPECT_EQ (to.loadFileAsString(), "new") << c.name;
            else
                EXPECT_FALSE (to.exists()) << c.name;
        }
    }
}

TEST_F (SettingsFileTest, AFailedCopyKeepsTheOldFileAndLeavesTheNewPlaceEmpty)
{
    const auto from = oldStandaloneSettingsFile();
    ASSERT_TRUE (from.replaceWithText ("old"));
    // A file where the new folder belongs: the folder cannot be made (root ignores permissions).
    const auto blocker = env.configHome().getChildFile ("Halvek");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    const auto to = standaloneSettingsFile();
    EXPECT_FALSE (moveOldSettingsFile (from, to));
    EXPECT_EQ (from.loadFileAsString(), "old");
    EXPECT_FALSE (to.exists());
}
} // namespace
} // namespace halvek
