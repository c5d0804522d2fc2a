// The user preset file commands on a temporary data folder: the name rules with the user's words,
// save, the file watch, revert, save as, rename, delete and import, and that no typed name or kit
// folder reaches outside "User Presets".
#include "presets/FileNameCoding.h"
#include "presets/PresetNames.h"
#include "tests/presets/PresetLibraryFixture.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
using test::PresetLibraryTest;

// A successful juce::Result has an empty error message, so one comparison in the table below
// covers both accepted and refused names.
const juce::String ok = "";
const juce::String emptyMessage = "Type a name with at least one letter or number.";
const juce::String controlMessage =
    "Preset names can't contain control characters such as tabs or line breaks.";
const juce::String tooLong = "That name is too long. Choose a shorter one.";

TEST (PresetNameRules, CleaningAndRefusalsUseTheUsersWords)
{
    // Spaces and dots are stripped from both ends in any mix, while a dot inside the name, as in
    // "a.b", stays.
    EXPECT_EQ (cleanPresetName ("  . Word. "), "Word");
    EXPECT_EQ (cleanPresetName (". . a.b .."), "a.b");
    EXPECT_EQ (cleanPresetName ("  "), "");

    const auto spec = test::fixtureSpec (juce::File::getSpecialLocation (juce::File::tempDirectory));
    // Device names are matched without regard to case on the part before the first dot, with
    // trailing spaces dropped: "Con .txt" is refused as "Con", quoted in the user's spelling. A
    // longer word such as "CONSOLE" passes, as does the digit 0 after COM or LPT. The length limit
    // counts UTF-8 bytes with the extension, which is why names with the two-byte character 0xe9
    // reach it at half as many characters.
    const struct
    {
        juce::String name;
        juce::String message;
    } cases[]{
        {"  . Word. ", ok},
        {"   ", emptyMessage},
        {"...", emptyMessage},
        {"!!", ok},
        {"a\tb", controlMessage},
        {"line\nbreak", controlMessage},
        {juce::String::charToString (0x85) + "x", controlMessage},
        {"aux.123", "\"aux\" can't be used as a name. Choose another one."},
        {"Con .txt", "\"Con\" can't be used as a name. Choose another one."},
        {"lpt9", "\"lpt9\" can't be used as a name. Choose another one."},
        {"COM0", ok},
        {"LPT0", ok},
        {"CONSOLE", ok},
        {"nul2", ok},
        {juce::String::repeatedString ("x", 246), ok},      // 246 + ".kdpreset" = 255 bytes
        {juce::String::repeatedString ("x", 247), tooLong}, // 256 bytes
        {juce::String::repeatedString (juce::String::charToString (0xe9), 123), ok},      // 246 + 9 bytes
        {juce::String::repeatedString (juce::String::charToString (0xe9), 124), tooLong}, // 248 + 9 bytes
    };
    for (const auto& c : cases)
    {
        const auto result = validatePresetName (spec, c.name, {});
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.name;
    }
}

TEST (PresetNameRules, ImportedBaseNames)
{
    // An imported file has no user at hand to correct its name, so a name that would be refused
    // when typed is repaired here. A device name gets " Preset" appended, also when just the part
    // before the dot is one, as in "com3.x".
    EXPECT_EQ (importedPresetBaseName ("NUL"), "NUL Preset");
    EXPECT_EQ (importedPresetBaseName ("com3.x"), "com3.x Preset");
    // Control characters are dropped instead of refused, and a name with nothing left after
    // cleaning becomes "Preset".
    EXPECT_EQ (importedPresetBaseName ("a\tb"), "ab");
    EXPECT_EQ (importedPresetBaseName (" . "), "Preset");
    // A colon in the imported name is treated as a slash, so the result is the encoded file name
    // of "AC/DC".
    EXPECT_EQ (importedPresetBaseName ("AC:DC"), encodeFileName ("AC/DC", false));
    EXPECT_EQ (kitFolderKey ("A/B:C"), "A_B_C");
    // Nine refused characters give nine underscores; runs are not merged into one.
    EXPECT_EQ (kitFolderKey ("?*<>|:/\\\""), "_________");
}

TEST_F (PresetLibraryTest, SaveNeedsChangesAndAnExistingFile)
{
    make();
    putPreset ("Kit A/Mine.kdpreset");
    // The file exists but no slot shows it yet, so there is nothing that could be saved.
    EXPECT_EQ (manager->saveCurrent().getErrorMessage(), "Nothing to save") << "default slot";
    // load returns 0 on success; the tests compare with that value throughout.
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    const auto before = userFile ("Kit A/Mine.kdpreset").loadFileAsString();
    EXPECT_FALSE (manager->canSave());
    EXPECT_EQ (manager->saveCurrent().getErrorMessage(), "Nothing to save");
    EXPECT_EQ (userFile ("Kit A/Mine.kdpreset").loadFileAsString(), before) << "nothing written";

    // Writing a live value directly is enough to make the slot count as modified, since it is
    // compared with the saved tree.
    state.params->values["drive"] = 0.75;
    EXPECT_TRUE (manager->canSave());
    ASSERT_TRUE (manager->load (PresetId::parse ("factory:Factory/Kit A/Warm")) == 0);
    EXPECT_FALSE (manager->canSave()) << "factory presets are not saved in place";
}

TEST_F (PresetLibraryTest, SaveWritesTheFileAndOtherSlotsShowingItFollow)
{
    make();
    putPreset ("Kit A/Mine.kdpreset", 0.25);
    // Slot 1 loads the preset first and slot 0 last, so both show the same file and slot 0 is the
    // active one when saving.
    state.selectSlot (1);
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    state.selectSlot (0);
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);

    state.params->values["drive"] = 0.75;
    ASSERT_TRUE (manager->isModified());
    const auto changesBefore = changes;
    ASSERT_TRUE (manager->saveCurrent().wasOk());
    EXPECT_FALSE (manager->isModified());
    // One save must announce itself exactly once.
    EXPECT_EQ (changes, changesBefore + 1);

    const auto read = readPresetFile (spec, userFile ("Kit A/Mine.kdpreset"));
    ASSERT_EQ (read.status, 0);
    EXPECT_TRUE (read.state.toXmlString().contains ("0.75"));
    // Slot 1 was not active during the save. If its saved tree stayed behind, it would be compared
    // with contents the file no longer has.
    EXPECT_TRUE (manager->slotRecords()[1].saved.isEquivalentTo (manager->slotRecords()[0].saved))
        << "the other slot's mark follows the new saved tree";
}

TEST_F (PresetLibraryTest, ASaveThatFillsTheDiskKeepsTheOldPresetAndReportsTheFailure)
{
    make();
    const auto file = putPreset ("Kit A/Mine.kdpreset", 0.25);
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    // The raw bytes are kept so that the check after the failed save covers the whole file and not
    // just its values.
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Many values make the new file outgrow the file-size limit, as on a full disk or quota.
    for (int i = 0; i < 5000; ++i)
        state.params->values["p" + juce::String (i)] = 0.5;
    // The limit lies 64 bytes above the old file's size, so the old contents would fit but 5000
    // more values cannot. The lambda reports through its code: 1 means the save claimed success, 2
    // that it failed but the slot no longer counts as modified, and 0 that both are right.
    const auto code = test::runWithFileSizeLimit ((long)before.getSize() + 64,
                                                  [&]
                                                  {
                                                      const auto saved = manager->saveCurrent();
                                                      if (saved.wasOk())
                                                          return 1;
                                                      return manager->isModified() ? 0 : 2;
                                                  });
    EXPECT_EQ (code, 0) << "Save reports the failure and the preset stays modified";
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (readPresetFile (spec, file).status, 0);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file is left";

    // The same save without the limit writes the new values.
    ASSERT_TRUE (manager->saveCurrent().wasOk());
    // "p4999" is among the added values alone, so finding it shows that the old file was really
    // replaced.
    EXPECT_TRUE (readPresetFile (spec, file).state.toXmlString().contains ("p4999"));
}

TEST_F (PresetLibraryTest, FileWatchTurnsAVanishedPresetIntoAnOrphanAndBack)
{
    make();
    const auto file = putPreset ("Kit A/Mine.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    // The result says whether the slot's state changed. It is false while the file is still there,
    // true once when it vanishes, and false again on the next check.
    EXPECT_FALSE (manager->recheckUserFile());

    ASSERT_TRUE (file.deleteFile());
    file.createDirectory(); // a folder of that name counts as missing
    EXPECT_TRUE (manager->recheckUserFile());
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::orphan);
    // The orphan keeps its name, so the user still sees which preset the sound came from.
    EXPECT_EQ (manager->activeSlot().name, "Mine");
    EXPECT_FALSE (manager->recheckUserFile());

    // The folder has to go first, since it occupies the path where the file is written next.
    file.deleteRecursively();
    test::writeBytes (file,
                      test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}, {{"drive", 0.9}}));
    // The live value is noted before the check. The returned file carries 0.9, so a load would put
    // that value in its place.
    const auto drive = state.params->values["drive"];
    EXPECT_TRUE (manager->recheckUserFile());
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::user);
    EXPECT_EQ (state.params->values["drive"], drive) << "coming back does not load the file";

    // An orphan can be saved back even without changes.
    file.deleteFile();
    // This check turns the slot into an orphan, the state in which saving is allowed without
    // changes. The save then writes the file anew and makes it a user slot again.
    manager->recheckUserFile();
    EXPECT_TRUE (manager->canSave());
    ASSERT_TRUE (manager->saveCurrent().wasOk());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::user);
}

TEST_F (PresetLibraryTest, RevertAppliesTheSavedTreeWhenNothingCanBeLoaded)
{
    make();
    const auto file = putPreset ("Kit A/Mine.kdpreset", 0.25);
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);

    state.params->values["drive"] = 0.8;
    // The origin is set by hand while the file still exists, so the path that skips loading is
    // tested on its own. The empty failedIds shows that no load failed on the way.
    manager->activeSlot().origin = PresetSlot::orphan;
    manager->revertToSaved();
    EXPECT_DOUBLE_EQ (state.params->values["drive"], 0.25) << "orphan: the saved tree";
    EXPECT_TRUE (manager->failedIds.isEmpty()) << "nothing was loaded";

    // As a user slot, revert goes to the file first. With the file deleted, that load fails and is
    // recorded, and the saved tree then brings 0.8 back to 0.25.
    manager->activeSlot().origin = PresetSlot::user;
    state.params->values["drive"] = 0.8;
    file.deleteFile();
    manager->revertToSaved();
    EXPECT_TRUE (manager->failedIds.contains ("user:Kit A/Mine")) << "the reload was tried and failed";
    EXPECT_DOUBLE_EQ (state.params->values["drive"], 0.25);
    EXPECT_EQ (manager->activeSlot().name, "Mine");
}

TEST_F (PresetLibraryTest, SaveAsCleansTheNameAndRecordsTheSlot)
{
    make();
    state.params->values["drive"] = 0.6;
    // The cleaned name is used for the file, the id and the slot's name alike, so the typed spaces
    // and dots appear in none of them.
    ASSERT_TRUE (manager->saveAs ("  . Word. ", "Kit A").wasOk());
    EXPECT_TRUE (userFile ("Kit A/Word.kdpreset").existsAsFile());
    const auto& slot = manager->activeSlot();
    EXPECT_EQ (slot.id.toText(), "user:Kit A/Word");
    EXPECT_EQ (slot.name, "Word");
    EXPECT_EQ (slot.origin, PresetSlot::user);
    EXPECT_FALSE (manager->isModified());

    // With an empty folder the preset goes directly into "User Presets". The slash in the name
    // must not become a folder, so the file name holds the look-alike character U+2215, while the
    // slot shows the name as typed.
    ASSERT_TRUE (manager->saveAs ("AC/DC", {}).wasOk());
    EXPECT_TRUE (userFile ("AC" + juce::String::charToString (0x2215) + "DC.kdpreset").existsAsFile());
    EXPECT_EQ (manager->activeSlot().name, "AC/DC");

    EXPECT_EQ (manager->saveAs ("a\tb", {}).getErrorMessage(), controlMessage);
    EXPECT_EQ (manager->activeSlot().name, "AC/DC") << "a refused name leaves the slot";
}

TEST_F (PresetLibraryTest, TypedNamesAndKitFoldersStayInsideUserPresets)
{
    make();
    // Parts that would climb or start at the root are neutralised: "../.." vanishes, so the file
    // lands at the top level, and "/etc" becomes a plain folder "etc". "~" is an ordinary name and
    // is not expanded to the home folder. "..x" loses its dots through the usual name cleaning.
    const struct
    {
        const char* name;
        const char* folder;
        const char* file; // relative to "User Presets"
    } cases[]{
        {"~x", "", "~x.kdpreset"},       {"..x", "", "x.kdpreset"},  {"a", "../..", "a.kdpreset"},
        {"b", "/etc", "etc/b.kdpreset"}, {"c", "~", "~/c.kdpreset"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (manager->saveAs (c.name, c.folder).wasOk()) << c.name;
        EXPECT_TRUE (userFile (c.file).existsAsFile()) << c.name;
    }
    // The count runs over the whole data folder, not just "User Presets", so a file that landed
    // beside it would show up as a sixth.
    EXPECT_EQ (filesBelow (data).size(), (int)std::size (cases)) << filesBelow (data).joinIntoString (", ");
    EXPECT_TRUE (manager->saveAs ("d", "a\\b").failed()) << "a backslash part names no file";
}

TEST_F (PresetLibraryTest, RenameKeepsTheFolderAndReallyRenamesACaseOnlyChange)
{
    make();
    putPreset ("Kit A/Mine.kdpreset");
    putPreset ("Kit A/Taken.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);

    // The name of another preset is refused, so a rename cannot overwrite it. The preset's own
    // current name is accepted.
    EXPECT_EQ (manager->rename ("Taken").getErrorMessage(), "A preset named \"Taken\" already exists");
    EXPECT_TRUE (manager->rename ("Mine").wasOk());
    EXPECT_EQ (manager->rename ("lpt1").getErrorMessage(),
               "\"lpt1\" can't be used as a name. Choose another one.");

    // On a file system that ignores case, "MINE" already finds the file "Mine". It must not be
    // taken for another preset, nor for a rename with nothing to do.
    ASSERT_TRUE (manager->rename ("MINE").wasOk());
    // The folder is listed because an existence check could succeed with the old spelling too; the
    // listing gives the name as it is on disk.
    EXPECT_EQ (filesBelow (userFolder()),
               juce::StringArray ({"Kit A/MINE.kdpreset", "Kit A/Taken.kdpreset"}));
    EXPECT_EQ (manager->activeSlot().id.toText(), "user:Kit A/MINE");
    EXPECT_EQ (manager->activeSlot().name, "MINE");

    ASSERT_TRUE (manager->rename ("New: One").wasOk());
    // The slot shows the typed name with its colon, while the file on disk has the encoded form
    // and stays in "Kit A".
    EXPECT_EQ (manager->activeSlot().name, "New: One");
    EXPECT_TRUE (userFile ("Kit A/" + encodeFileName ("New: One", false) + ".kdpreset").existsAsFile());

    ASSERT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit A/Warm")), 0);
    EXPECT_EQ (manager->rename ("x").getErrorMessage(), "Only saved user presets can be renamed");
}

TEST_F (PresetLibraryTest, DeleteClearsTheSlotAlsoWhenTheFileIsGone)
{
    make();
    const auto file = putPreset ("Kit A/Mine.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    // The file is removed behind the manager's back. The wanted end state is already reached, so
    // the delete succeeds and still clears the slot.
    file.deleteFile();
    ASSERT_TRUE (manager->deleteCurrent().wasOk());
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::none);
    EXPECT_EQ (manager->activeSlot().name, "");
    EXPECT_TRUE (manager->activeSlot().id.isEmpty());
    // The slot was cleared by the first delete, so a second one finds no user preset and is
    // refused.
    EXPECT_EQ (manager->deleteCurrent().getErrorMessage(), "Only saved user presets can be deleted");

    putPreset ("Kit A/Two.kdpreset");
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Two")), 0);
    ASSERT_TRUE (manager->deleteCurrent().wasOk());
    EXPECT_FALSE (userFile ("Kit A/Two.kdpreset").exists());
}

TEST_F (PresetLibraryTest, ImportLandsUnderAFreeNameAndLoads)
{
    make();
    // The sources lie outside "User Presets", so an import has to copy them in before the slot can
    // refer to them.
    const auto outside = env.root().getChildFile ("outside");
    outside.createDirectory();
    const auto source = outside.getChildFile ("Groove.kdpreset");
    test::writeBytes (source,
                      test::presetDocument (test::fixtureTag, {{"kitName", "Kit B"}}, {{"drive", 0.4}}));
    const auto device = outside.getChildFile ("aux.kdpreset");
    test::writeBytes (device, test::presetDocument (test::fixtureTag, {{"kitName", "Kit B"}}));

    // The same source is imported three times. The first copy keeps its name and later ones count
    // up from 2, so no import overwrites an earlier one.
    for (const auto* expected : {"Groove", "Groove 2", "Groove 3"})
    {
        ASSERT_TRUE (manager->importFile (source).wasOk());
        EXPECT_EQ (manager->activeSlot().id.toText(), juce::String ("user:") + expected);
        EXPECT_EQ (manager->activeSlot().origin, PresetSlot::user);
    }
    userFile ("Groove 4.kdpreset").createDirectory(); // a folder takes a name too
    ASSERT_TRUE (manager->importFile (source).wasOk());
    // "Groove 4" is taken by the folder, so the search for a free name goes on to 5.
    EXPECT_EQ (manager->activeSlot().id.toText(), "user:Groove 5");
    ASSERT_TRUE (manager->importFile (device).wasOk());
    EXPECT_EQ (manager->activeSlot().id.toText(), "user:aux Preset");
    // Five imports leave five files. The spaces sort before the dots, which puts "Groove 2" ahead
    // of "Groove", and the lower-case "aux" comes last.
    EXPECT_EQ (filesBelow (userFolder()),
               juce::StringArray ({"Groove 2.kdpreset", "Groove 3.kdpreset", "Groove 5.kdpreset",
                                   "Groove.kdpreset", "aux Preset.kdpreset"}))
        << "no temporary left behind";
}

TEST_F (PresetLibraryTest, ImportRefusesABadSourceBeforeCopyingIt)
{
    make();
    // The damaged files are written outside the user folder, so whatever appears there later can
    // come from an import alone.
    test::writeFixtures (env.root().getChildFile ("fixtures"));
    for (const auto& damaged : test::damagedFiles())
    {
        const auto source = env.root().getChildFile ("fixtures/damaged").getChildFile (damaged.name);
        const auto result = manager->importFile (source);
        // The message has to be the text for that file's own kind of damage, not a general import
        // failure.
        EXPECT_EQ (result.getErrorMessage(), presetStatusText (damaged.status)) << damaged.name;
    }
    EXPECT_EQ (manager->importFile (env.root().getChildFile ("missing.kdpreset")).getErrorMessage(),
               "The preset file no longer exists.");
    // Checked once after all the refusals: a source copied before it was read would have left a
    // file here.
    EXPECT_TRUE (filesBelow (userFolder()).isEmpty()) << filesBelow (userFolder()).joinIntoString (", ");
}
} // namespace
} // namespace halvek
