// Where the standalone settings file lives, its one-time move from the old place, and its checked
// saves: the layout JUCE's properties files read, and a save that cannot be written whole.
#include "product/standalone/SettingsFile.h"
#include "product/standalone/StandaloneSettings.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
using test::IsolatedTest;

// The fixture adds nothing to IsolatedTest, whose `env` gives the config folder that paths are
// compared with and blockers are put in.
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
    // Each row makes the old place a file, a folder or nothing, and the new place a file or
    // nothing. Only a plain old file with an empty new place may move: with both files present,
    // the new one wins and the old one stays too.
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
        // A fresh environment for each row, made before the two paths are asked for, so that a row
        // never finds the files of the row before it.
        test::TestEnvironment here;
        const auto from = oldStandaloneSettingsFile();
        const auto to = standaloneSettingsFile();
        if (c.oldFile)
            ASSERT_TRUE (from.replaceWithText ("old"));
        if (c.oldIsFolder)
            ASSERT_TRUE (from.createDirectory());
        if (c.newFile)
        {
            // The new file lies two folders below the config folder, so these must exist before
            // the text can be written.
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
            // A refused move changes neither place. For "old is a folder" that means
            // existsAsFile() is false and isDirectory() true, as `oldFile` and `oldIsFolder` say.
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
    // The blocker has the name of the first folder in the new path. The result is false, as for a
    // move that was not called for, so the old text is checked as well: the old file may go only
    // once its copy is complete.
    EXPECT_FALSE (moveOldSettingsFile (from, to));
    EXPECT_EQ (from.loadFileAsString(), "old");
    EXPECT_FALSE (to.exists());
}

TEST_F (SettingsFileTest, SavedSettingsReadBackHereAndInJucesPropertiesFiles)
{
    const auto file = standaloneSettingsFile();
    // XML text set as a plain string: its quotes and angle brackets must survive the file, and
    // both readers must get an element back from getXmlValue().
    const juce::String setup = "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>";
    {
        StandaloneSettings settings (file, standaloneSettingsOptions());
        settings.setValue ("audioSetup", setup);
        settings.setValue ("filterState", "AbC+/=");
        settings.setValue ("midiInputs", "all");
        // Saved explicitly, since the options put an automatic save off by 3000 ms. A good save
        // also clears the mark that something is still to be written.
        ASSERT_TRUE (settings.save().wasOk());
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    juce::PropertiesFile juceFile (file, standaloneSettingsOptions());
    EXPECT_EQ (juceFile.getValue ("filterState"), "AbC+/=");
    EXPECT_EQ (juceFile.getValue ("midiInputs"), "all");
    ASSERT_NE (juceFile.getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (juceFile.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "JACK");
    // Now the other way round: a value added by JUCE's class must be read here, beside those it
    // only loaded and wrote back. save() writes at once, so `again` can read the file while
    // `juceFile` is still alive.
    juceFile.setValue ("mainOutputs", "2,3");
    ASSERT_TRUE (juceFile.save());

    StandaloneSettings again (file, standaloneSettingsOptions());
    EXPECT_TRUE (again.loadedOk());
    EXPECT_EQ (again.getValue ("mainOutputs"), "2,3");
    EXPECT_EQ (again.getValue ("filterState"), "AbC+/=");
    EXPECT_EQ (again.getXmlValue ("audioSetup")->getStringAttribute ("audioOutputDeviceName"), "system");
}

TEST_F (SettingsFileTest, ASaveThatCannotBeWrittenWholeKeepsTheOldFileAndIsReported)
{
    const auto file = standaloneSettingsFile();
    {
        StandaloneSettings settings (file, standaloneSettingsOptions());
        // 3000 letters leave the whole file under the 4096 bytes allowed below, while the 6000 set
        // there exceed them on their own. The second save therefore has to fail partway, whatever
        // the XML around the value adds.
        settings.setValue ("filterState", juce::String::repeatedString ("a", 3000));
        ASSERT_TRUE (settings.save().wasOk());
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // As on a disk with one page free: no file may grow past 4096 bytes.
    const int code = test::runWithFileSizeLimit (
        4096,
        [&]
        {
            juce::StringArray reports;
            StandaloneSettings settings (file, standaloneSettingsOptions());
            // Set before the save, as the report is expected by the time save() returns.
            settings.onSaveFailed = [&] (const juce::String& problem) { reports.add (problem); };
            settings.setValue ("filterState", juce::String::repeatedString ("b", 6000));
            const auto saved = settings.save();
            // Still to be saved, and told: the path, then the problem.
            const bool told = reports.size() == 1 && reports[0] == saved.getErrorMessage() &&
                              reports[0].startsWith (file.getFullPathName() + ": ");
            // The conditional takes in the whole chain: 0 only if the save failed, the settings
            // still count as unsaved and exactly one report came, equal to the returned error.
            // Anything else gives 1, which the check on `code` turns into a failure.
            return saved.failed() && settings.needsToBeSaved() && told ? 0 : 1;
        });
    EXPECT_EQ (code, 0);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    // Compared byte for byte, so a file cut short at the limit or emptied before writing would
    // show.
    EXPECT_EQ (after, before) << "the file is left as it was";
}
} // namespace
} // namespace halvek
