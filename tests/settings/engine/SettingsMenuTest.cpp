// The generic header's folders and settings menu over a drum processor and a real folder tree,
// opened by a click on the header's settings button: the library and kit folders listed, added and
// removed with the kit list following, a folder that is gone marked " (missing)", a folder choice
// that does not exist refused with a notice, sample folders matched by their trimmed text, samples
// that were not found located (a wrong file refused), the missing-samples list copied, and the text
// edits of the folder lists.
#include "host/kits/MissingSamplesText.h"
#include "tests/settings/engine/SettingsEditorFixture.h"

namespace halvek::drums::testing
{
namespace
{
// Picks entries of the header's settings menu by their path and checks what they leave in the
// processor's state, kit list, notices or the clipboard. The file chooser is replaced by a
// function that answers at once with a file the test has set beforehand, so a pick that asks for a
// file has its answer before the pick returns. Folder lists are kept in the state as text with one
// folder to a line. The paths recorded from a menu describe it as it was before the pick took
// effect.
class SettingsMenuTest : public SettingsEditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the editor, because the chooser is replaced on the
        // menu of that editor's header.
        SettingsEditorTest::SetUp();
        openEditor();
        auto& menu = editor->header().settingsMenu();
        menu.answerChooser = [this] (const juce::String& title, const juce::String& patterns,
                                     bool foldersOnly, std::function<void (const juce::File&)> answer)
        {
            // Records the title with what may be chosen, such as "Add a kit folder [folders]" or
            // "Locate the samples for Lost Kit [*.hsamples]".
            asked.add (title + (foldersOnly ? " [folders]" : " [" + patterns + "]"));
            answer (nextAnswer);
        };
    }

    // A kit folder holding one kit of that name.
    juce::File kitFolderWith (const juce::String& folderName, const std::string& kitName)
    {
        // The kit goes one level down, as folder/name/name.json with its own copy of the samples
        // beside it. The outer folder is returned, since that is the one a test adds to the list.
        const auto folder = env.root().getChildFile (folderName);
        auto json = RenderKit::document();
        json["name"] = kitName;
        const auto kitFolder = folder.getChildFile (juce::String (kitName));
        kitFolder.createDirectory();
        env.root().getChildFile ("Samples").copyDirectoryTo (kitFolder.getChildFile ("Samples"));
        sampler::testing::writeTextFile (
            kitFolder.getChildFile (juce::String (kitName) + ".json").getFullPathName().toStdString(),
            json.dump (2));
        return folder;
    }

    bool listsKit (const std::string& name)
    {
        // The list is rebuilt before it is searched, so the answer reflects the folders set at
        // this moment.
        processor->refreshKitList();
        const auto& entries = processor->kitList_.entries;
        return std::any_of (entries.begin(), entries.end(),
                            [&] (const KitEntry& e) { return e.name == name; });
    }

    // Read when the chooser is asked, so it must be set before the pick. An empty juce::File plays
    // the part of a cancelled chooser.
    juce::File nextAnswer;
    // Grows with each question and is not cleared between picks, so the tests compare the whole
    // list right after their first one.
    juce::StringArray asked;
};

TEST_F (SettingsMenuTest, KitFoldersAreListedAddedAndRemovedAndTheKitListFollows)
{
    const auto library = env.kitsFolder().getFullPathName();
    settingsMenuPaths();
    // The fixture adds " (off)" to disabled entries, so this path also shows that the library line
    // cannot be picked.
    EXPECT_TRUE (menuPaths.contains ("Kit folders/Library: " + library + " (off)"))
        << menuPaths.joinIntoString ("\n");
    EXPECT_TRUE (menuPaths.contains ("Kit folders/Choose library folder..."));
    EXPECT_TRUE (menuPaths.contains ("Sample folders/Add sample folder..."));
    EXPECT_EQ (menuPaths[menuPaths.size() - 2], "Settings...");
    EXPECT_EQ (menuPaths[menuPaths.size() - 1], "About...");

    const auto extra = kitFolderWith ("extra kits", "Extra Kit");
    // The folder is already on disk here; its kit must stay out of the list until the folder is
    // added.
    EXPECT_FALSE (listsKit ("Extra Kit"));
    nextAnswer = extra;
    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/Add kit folder..."));
    EXPECT_EQ (asked, juce::StringArray ("Add a kit folder [folders]"));
    EXPECT_EQ (processor->state_.kitFolders.get(), extra.getFullPathName());
    EXPECT_TRUE (listsKit ("Extra Kit")) << "the kit list takes the new folder's kits";

    const auto gone = env.root().getChildFile ("gone kits");
    // The folder has to exist while it is added, because one that is not there is refused.
    // Deleting it afterwards is what turns it into a missing one.
    ASSERT_TRUE (gone.createDirectory());
    nextAnswer = gone;
    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/Add kit folder..."));
    EXPECT_EQ (processor->state_.kitFolders.get(), extra.getFullPathName() + "\n" + gone.getFullPathName());
    ASSERT_TRUE (gone.deleteRecursively());
    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/" + gone.getFullPathName() + " (missing)/Remove"))
        << menuPaths.joinIntoString ("\n");
    // These paths were read while the menu was open for the removal above, so they show the
    // remaining folder next to the missing one.
    EXPECT_TRUE (menuPaths.contains ("Kit folders/" + extra.getFullPathName() + "/Remove"));
    EXPECT_EQ (processor->state_.kitFolders.get(), extra.getFullPathName());

    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/" + extra.getFullPathName() + "/Remove"));
    EXPECT_EQ (processor->state_.kitFolders.get(), "");
    EXPECT_FALSE (listsKit ("Extra Kit")) << "its kits leave the list with the folder";
}

TEST_F (SettingsMenuTest, TheLibraryFolderIsChosenAndAMissingOneIsMarked)
{
    const auto library = kitFolderWith ("library", "Library Kit");
    nextAnswer = library;
    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/Choose library folder..."));
    EXPECT_EQ (asked, juce::StringArray ("Choose the kit library folder [folders]"));
    EXPECT_EQ (processor->state_.libraryFolder.get(), library.getFullPathName());
    EXPECT_TRUE (listsKit ("Library Kit"));

    ASSERT_TRUE (library.deleteRecursively());
    settingsMenuPaths();
    // Two marks from two places: " (missing)" is part of the menu's own text, and " (off)" is
    // added by the fixture for a disabled entry.
    EXPECT_TRUE (
        menuPaths.contains ("Kit folders/Library: " + library.getFullPathName() + " (missing) (off)"))
        << menuPaths.joinIntoString ("\n");
}

TEST_F (SettingsMenuTest, AFolderThatIsNotThereIsRefusedWithANoticeAndNothingIsWritten)
{
    nextAnswer = env.root().getChildFile ("no such folder");
    // The pick itself succeeds, as the entry is enabled; the refusal shows in the unchanged state
    // and in the notice.
    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/Add kit folder..."));
    EXPECT_EQ (processor->state_.kitFolders.get(), "");
    ASSERT_TRUE (pickFromSettingsMenu ("Sample folders/Add sample folder..."));
    EXPECT_EQ (processor->state_.sampleFolders.get(), "");
    const auto shown = processor->notices_.queued();
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown[0].key, "folder-choice");
    EXPECT_EQ (shown[0].title, "Folder not found");
    // The message opens with the full path of the folder and a colon; the wording after that is
    // left open.
    EXPECT_TRUE (shown[0].message.startsWith (nextAnswer.getFullPathName() + ": ")) << shown[0].message;

    nextAnswer = juce::File();
    ASSERT_TRUE (pickFromSettingsMenu ("Kit folders/Add kit folder..."));
    EXPECT_EQ (processor->state_.kitFolders.get(), "") << "a cancelled chooser writes nothing";
}

TEST_F (SettingsMenuTest, SampleFoldersAreMatchedByTheirTrimmedTextAndMarkedWhenMissing)
{
    const auto here = env.root().getChildFile ("samples here");
    ASSERT_TRUE (here.createDirectory());
    // The spaces before the first folder are deliberate: the menu shows the line trimmed, and
    // "Remove" must still find the untrimmed line in the state.
    processor->state_.sampleFolders.set ("   /nowhere/samples\n" + here.getFullPathName());
    // The double slash is the separator between menu levels followed by the first slash of the
    // folder's own path.
    ASSERT_TRUE (pickFromSettingsMenu ("Sample folders//nowhere/samples (missing)/Remove"))
        << menuPaths.joinIntoString ("\n");
    EXPECT_TRUE (menuPaths.contains ("Sample folders/" + here.getFullPathName() + "/Remove"));
    EXPECT_EQ (processor->state_.sampleFolders.get(), here.getFullPathName());

    const auto more = env.root().getChildFile ("more samples");
    ASSERT_TRUE (more.createDirectory());
    nextAnswer = more;
    ASSERT_TRUE (pickFromSettingsMenu ("Sample folders/Add sample folder..."));
    EXPECT_EQ (processor->state_.sampleFolders.get(), here.getFullPathName() + "\n" + more.getFullPathName());
}

TEST_F (SettingsMenuTest, TheMissingSamplesOfTheKitAreCopiedAsTheirList)
{
    auto json = RenderKit::document();
    json["name"] = "Holes";
    const auto folder = env.root().getChildFile ("holes");
    // All samples are copied and one is then deleted, so the kit still loads and has a gap to
    // report.
    ASSERT_TRUE (env.root().getChildFile ("Samples").copyDirectoryTo (folder.getChildFile ("Samples")));
    ASSERT_TRUE (folder.getChildFile ("Samples/hihat/std/open_v1_r1_h_close.wav").deleteFile());
    const auto kit = folder.getChildFile ("kit.json");
    sampler::testing::writeTextFile (kit.getFullPathName().toStdString(), json.dump (2));
    load (*processor, kit.getFullPathName().toStdString());
    ASSERT_TRUE (settleKit (*processor));
    settleEditor();
    const auto& missing = processor->kitHost_.current()->missingFiles;
    ASSERT_FALSE (missing.empty());

    // The entry carries the number of missing files, so the path is built from the loaded kit's
    // own list.
    ASSERT_TRUE (pickFromSettingsMenu ("Sample folders/Copy missing samples list (" +
                                       juce::String ((int)missing.size()) + ")"))
        << menuPaths.joinIntoString ("\n");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(),
               juce::String (missingSamplesList (missing, 1000000)));
    // The check above compares two texts made from the same list; this one ties the clipboard to
    // the file that was really deleted.
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("open_v1_r1_h_close.wav"));
}

TEST_F (SettingsMenuTest, SamplesThatWereNotFoundAreLocatedAndAFileWithoutThemIsRefusedWithANotice)
{
    auto json = RenderKit::document();
    json["name"] = "Lost Kit";
    // The samples are sought in a folder that does not exist, and the probe names a file that
    // cannot be found there, so the whole load fails instead of leaving single gaps.
    json["samples"] = "Nowhere";
    json["sampleSource"] = {{"probes", {"kick/std/probe.wav"}}};
    const auto kit = env.root().getChildFile ("lost.json");
    sampler::testing::writeTextFile (kit.getFullPathName().toStdString(), json.dump (2));
    processor->loadKit (kit.getFullPathName());
    // Waits for the failed state, since this load is not meant to end with a playable kit. The
    // kit's name must then be published, as the menu entry below uses it.
    tickProcessorUntil (*processor, [&] { return processor->kitHost_.status.load() == KitHost::loadFailed; });
    ASSERT_EQ (processor->kitHost_.publishedMissing().displayName, "Lost Kit");
    settleEditor();

    nextAnswer = env.root().getChildFile ("not the samples.hsamples");
    // The file exists and has the extension asked for, so the refusal must come from its content.
    ASSERT_TRUE (nextAnswer.replaceWithText ("not a pack"));
    ASSERT_TRUE (pickFromSettingsMenu ("Sample folders/Locate samples for Lost Kit...")) << menuPaths.joinIntoString ("\n");
    EXPECT_EQ (asked, juce::StringArray ("Locate the samples for Lost Kit [*.hsamples]"));
    const auto queued = processor->notices_.queued();
    // The notice is looked up by its key because others may be queued before it. The queue is
    // copied first, so that both ends of the search belong to the same container.
    const auto refused = std::find_if (queued.begin(), queued.end(), [] (const Notice& n) { return n.key == "locate-samples"; });
    ASSERT_NE (refused, queued.end());
    EXPECT_EQ (refused->title, "Not the right samples");
    EXPECT_EQ (refused->message, "not the samples.hsamples does not hold the samples for Lost Kit");
    EXPECT_TRUE (processor->state_.sampleLocations.get().isEmpty()) << "nothing recorded";
}

TEST (SettingsMenuLists, FolderLinesAreAppendedAndRemovedAsTheUserSeesThem)
{
    using M = SettingsMenu;
    // Text made of blank lines counts as no folders, so the new one stands alone without a line
    // break before it.
    EXPECT_EQ (M::appendFolder ("  \n  ", "/k"), "/k");
    EXPECT_EQ (M::appendFolder ("/a\n", "/a"), "/a\n/a") << "a folder may be listed twice";
    // Removing a folder drops blank lines as well, leaving just "/b".
    EXPECT_EQ (M::withoutKitFolder ("/a\n   \n/b", juce::File ("/a")), "/b");
    // As files, "/a/" and "/a" are the same, because juce::File ignores a trailing slash.
    EXPECT_EQ (M::withoutKitFolder ("/a/\n/b", juce::File ("/a")), "/b") << "compared as files";
    // Surrounding spaces do not count for sample folders, but a trailing slash does: "/s/" in the
    // next check is another text than "/s", so nothing is removed.
    EXPECT_EQ (M::withoutSampleFolder ("   /s\n/t", "/s"), "/t");
    EXPECT_EQ (M::withoutSampleFolder ("/s/\n/t", "/s"), "/s/\n/t") << "compared as text";
}
} // namespace
} // namespace halvek::drums::testing
