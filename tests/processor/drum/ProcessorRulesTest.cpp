// The processor's rules as tables: bus names and counts, engine-setting mappings, stop texts,
// notice keys and fix hints, the audio-side mirrors, and the drum map applied to a published kit
// (note table, note names, the silent-map notice).
#include "core/files/FileFacts.h"
#include "core/threads/TickDepth.h"
#include "kit/fields/KitCacheFileName.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/support/ChildProcess.h"

namespace halvek::drums::testing
{
namespace
{
// The counts come from outputCounts, the names from static functions of DrumProcessor, so no
// processor has to be built. The Audio Unit counts are checked last, as they replace the product's
// own.
TEST (ProcessorBuses, CountsAndNamesUnderEachWrapper)
{
    struct Case
    {
        int stereo, mono;
        int expectedStereo, expectedMono;
    };
    // Stereo is held to 1 to 64 and mono to what stereo leaves of 64. 16 stereo and 60 mono asked
    // for give 16 and 48, 100 stereo stop at 64, and a negative mono count becomes 0.
    for (const auto& c :
         {Case{0, 0, 1, 0}, Case{100, 0, 64, 0}, Case{16, 60, 16, 48}, Case{16, 0, 16, 0}, Case{2, -4, 2, 0}})
    {
        const auto counts = outputCounts (testProduct (c.stereo, c.mono));
        EXPECT_EQ (counts.stereo, c.expectedStereo) << c.stereo << "/" << c.mono;
        EXPECT_EQ (counts.mono, c.expectedMono) << c.stereo << "/" << c.mono;
    }

    // The 3 stereo outputs include the main one, so only "Stereo 1" and "Stereo 2" follow it.
    // "Master" comes on top of them.
    EXPECT_EQ (DrumProcessor::outputNames ("Out", 3, 2, false),
               juce::StringArray ({"Master", "Main Out", "Stereo 1", "Stereo 2", "Mono 1", "Mono 2"}));
    // The choices for routing offer no "Master" and no mono outputs, and end with "None".
    EXPECT_EQ (DrumProcessor::outputChoices ("Out", 3, false),
               juce::StringArray ({"Main Out", "Stereo 1", "Stereo 2", "None"}));
    // The index counts from 0 and the name gives the pair of channels: bus 15 starts at channel 2
    // * 15 + 1 = 31.
    EXPECT_EQ (DrumProcessor::busName ("Out", 0, true), "Out 1-2");
    EXPECT_EQ (DrumProcessor::busName ("Out", 15, true), "Out 31-32");

    auto au = testProduct (16, 0);
    au.auStereoOutputs = 8;
    au.auMonoOutputs = 0;
    // Set to 4 so that the 0 expected below can only come from auMonoOutputs; testProduct gave 0
    // mono outputs itself.
    au.monoOutputs = 4;
    EXPECT_EQ (DrumProcessor::adjustForWrapper (au, true).stereoOutputs, 8);
    EXPECT_EQ (DrumProcessor::adjustForWrapper (au, true).monoOutputs, 0) << "the mono count is replaced too";
    EXPECT_EQ (DrumProcessor::adjustForWrapper (au, false).stereoOutputs, 16);
    au.auStereoOutputs = 0;
    EXPECT_EQ (DrumProcessor::adjustForWrapper (au, true).stereoOutputs, 16) << "no Audio Unit counts: kept";
}

TEST_F (DrumProcessorTest, TheHostSeesTheProductsBusesByName)
{
    TestDrumProcessor processor (testProduct (16, 2));
    // 16 stereo and 2 mono buses in one row, stereo first. Bus 0 is the main one, so bus 15 is
    // "Stereo 15" and the first mono bus has index 16.
    ASSERT_EQ (processor.getBusCount (false), 18);
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Main Out");
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_EQ (processor.getBus (false, 15)->getName(), "Stereo 15");
    EXPECT_FALSE (processor.getBus (false, 15)->isEnabledByDefault());
    EXPECT_EQ (processor.getBus (false, 16)->getName(), "Mono 1");
    EXPECT_EQ (processor.getBus (false, 16)->getDefaultLayout(), juce::AudioChannelSet::mono());
    // Outside the Audio Unit wrapper the host adds and removes nothing.
    EXPECT_FALSE (processor.canAddBus (false));
    EXPECT_FALSE (processor.canRemoveBus (false));
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 10.0);
}

TEST (ProcessorEngineSettings, PreloadAndVoiceSettingsMapToTheKitHostsValues)
{
    // A positive setting goes to 16384, 32768 or 65536, whichever is nearest by ratio. The borders
    // lie at a power times the square root of 2: 16384 * 1.41421 is about 23170.5, so 23170 goes
    // down and 23171 goes up. Values beyond the ends take the end value, and 0 or less gives 0.
    const std::pair<int, int> preloads[] = {{24000, 32768}, {23170, 16384}, {23171, 32768},  {46340, 32768},
                                            {46341, 65536}, {1, 16384},     {0, 0},          {-5, 0},
                                            {20000, 16384}, {50000, 65536}, {1 << 30, 65536}};
    for (const auto& [setting, frames] : preloads)
        EXPECT_EQ (DrumProcessor::preloadFramesFor (setting), frames) << setting;
    // Each step doubles the limit from 64, and a setting outside 0 to 2 counts as the nearest end:
    // -1 as 0, 7 as 2.
    const std::pair<int, int> voices[] = {{7, 256}, {-1, 64}, {0, 64}, {1, 128}, {2, 256}};
    for (const auto& [setting, limit] : voices)
        EXPECT_EQ (DrumProcessor::voiceLimitFor (setting), limit) << setting;
}

TEST (ProcessorTexts, StopTextsNoticeKeysAndFixHints)
{
    // With a count of 0 the text is empty, whatever the kind and position say.
    EXPECT_EQ (DrumProcessor::stopNoticeText (0, 2, 5.0), "");
    // Tenths are cut off and not rounded: 83.46 s is 1:23.4, and 5.07 s below is 0:05.0. Seconds
    // have two digits, minutes as many as they need.
    EXPECT_EQ (DrumProcessor::stopNoticeText (1, 2, 83.46),
               "Stopped at 1:23.4 because the kit was still loading. Click to play again.");
    EXPECT_EQ (DrumProcessor::stopNoticeText (1, 1, 5.07),
               "Stopped at 0:05.0 because your drive couldn't keep up. Click to play again.");
    // A negative position means none is known, so the "at" part is left out. A count of 2 reads
    // the same as 1.
    EXPECT_EQ (DrumProcessor::stopNoticeText (2, 3, -1.0),
               "Stopped because your computer couldn't keep up. Click to play again.");
    EXPECT_EQ (DrumProcessor::stopNoticeText (1, 4, 600.0),
               "Stopped at 10:00.0 because an effect glitched. Click to play again.");
    EXPECT_EQ (DrumProcessor::stopNoticeText (1, 9, -1.0), "Stopped because . Click to play again.");

    // hash = hash * 101 + code point, kept in 64 unsigned bits, written as the signed number.
    EXPECT_EQ (DrumProcessor::mapNoticeKey ("A", "B"), "map-6631");
    // Title and text are hashed in one run with nothing between them: "A" and "B" above give 65 *
    // 101 + 66 = 6631.
    EXPECT_EQ (DrumProcessor::mapNoticeKey ("This map plays nothing",
                                            "Pick another map, or assign keys on the Settings page."),
               "map-140243119490766788");
    // Here the top bit of the hash is set, so the signed number is negative. The first hyphen
    // belongs to the prefix, the second is the minus sign.
    EXPECT_EQ (DrumProcessor::mapNoticeKey ("Map not found", "The map file could not be read."),
               "map--8909245698901033101");
}

// kitManagerName decides between "Install" and "Download ... in" that manager. With an empty kit
// name the hint says "it" and drops "to fix it", which would repeat the word.
TEST_F (DrumProcessorTest, FixHintsNameTheKitManagerWhenTheProductHasOne)
{
    TestDrumProcessor plain (testProduct());
    EXPECT_EQ (plain.fixHint ("Grande"), "Install Grande again to fix it.");
    EXPECT_EQ (plain.fixHint (""), "Install it again.");
    auto managed = testProduct();
    managed.kitManagerName = "Manage Kits";
    TestDrumProcessor withManager (managed);
    EXPECT_EQ (withManager.fixHint ("Grande"), "Download Grande again in Manage Kits to fix it.");
    EXPECT_EQ (withManager.fixHint (""), "Download it again in Manage Kits.");
}

// Each setting is checked right after set(), with no tick between, so the mirror has to be written
// within the change itself.
TEST_F (DrumProcessorTest, SettingsReachTheirAudioMirrors)
{
    auto processor = makeProcessor (256);
    auto& state = processor->state_;
    // The channel is held to 0 to 16: 20 becomes 16 and -3 becomes 0.
    for (const auto& [setting, mirrored] : {std::pair{20, 16}, {-3, 0}, {10, 10}})
    {
        state.midiChannel.set (setting);
        EXPECT_EQ (processor->midiChannel.load(), mirrored) << setting;
    }
    // The level is not simply the setting less one: 0 and 1 both give level 0, 2 gives 1, and 3
    // and above give 3. Live and offline quality share this mapping.
    for (const auto& [setting, level] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 3}, {9, 3}})
    {
        state.playQuality.set (setting);
        state.bounceQuality.set (setting);
        EXPECT_EQ (processor->liveQuality.load(), level) << setting;
        EXPECT_EQ (processor->offlineQuality.load(), level) << setting;
    }
    for (const int number : {11, 300, -5}) // stored as it is, also outside 0..127
    {
        state.hihatCC.set (number);
        EXPECT_EQ (processor->hihatController.load(), number);
    }
    state.invertCC.set (true);
    EXPECT_TRUE (processor->hihatInvert.load());

    // A stop already counted is put in by hand, to tell which direction of the switch clears it.
    processor->missStop.count = 3;
    processor->missStop.kind = DrumProcessor::MissStop::tooSlow;
    state.stopOnMiss.set (true);
    EXPECT_EQ (processor->missStop.count.load(), 3) << "turning it on only sets the switch";
    // Turning it off drops the pending stop: the count returns to 0 and the position stands at -1,
    // which stopNoticeText takes as unknown.
    state.stopOnMiss.set (false);
    EXPECT_EQ (processor->missStop.enabled.load(), 0);
    EXPECT_EQ (processor->missStop.count.load(), 0);
    EXPECT_EQ (processor->missStop.atSeconds.load(), -1.0);
}

// Starts each test with a processor that has a kit published, and reads the note table from the
// engine of the last kit in kits, the same table the map is written to.
class DrumMapTest : public DrumProcessorTest
{
protected:
    // The observer is attached after the kit is published, so silentNotices counts only what the
    // test itself sets off.
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256);
        publish (*processor);
        processor->notices_.observer = [this] (const Notice& notice)
        {
            if (notice.key == "map-silent")
                ++silentNotices;
        };
    }

    // Answers -1 for a note without a trigger. The note is used as an index unchecked, so notes
    // outside the table, such as -1 and 128, may only be put to getNameForMidiNoteNumber.
    std::int32_t triggerOf (int note) const
    {
        return kits.back()->engine->triggerState.noteTrigger[(std::size_t)note];
    }
    // An unknown id gives an empty string, which is not equal to std::nullopt, so a mistyped id
    // cannot pass for a note without a name.
    juce::String pieceName (const char* id) const
    {
        for (const auto& piece : kits.back()->kit.pieces)
            if (piece.id == id)
                return piece.name;
        return {};
    }
    int trigger (const char* id) const { return triggerIndex (kits.back()->kit, id); }

    std::unique_ptr<TestDrumProcessor> processor;
    int silentNotices = 0;
};

// One trigger per line, with "-" for no note. Every trigger that has a note must be listed,
// because one left out keeps the kit's own note, as the empty map below shows.
constexpr const char* silentMap =
    "kick=-\nkick_roll=-\ncrash=-\ncrash_choke=-\nhat_closed=-\nhat_open=-\nhat_pedal=-\nhat_tip=-";

TEST_F (DrumMapTest, TheMapFillsTheNoteTableAndNamesNotesAfterTheirPieces)
{
    processor->checkMapSilent();
    EXPECT_EQ (triggerOf (RenderKit::kickNote), trigger ("kick"));
    EXPECT_EQ (triggerOf (RenderKit::crashNote), trigger ("crash"));
    // Note 60 is free in the kit's own map, which is why the shared note further down uses it.
    EXPECT_EQ (triggerOf (60), -1);
    EXPECT_EQ (processor->getNameForMidiNoteNumber (RenderKit::kickNote, 1), pieceName ("kick"));
    EXPECT_EQ (processor->getNameForMidiNoteNumber (RenderKit::hatNote, 10), std::nullopt)
        << "a pedal trigger plays no piece of its own";
    // The trigger is "hat_tip", but the name is that of the piece it plays, "hihat".
    EXPECT_EQ (processor->getNameForMidiNoteNumber (RenderKit::tipNote, 1), pieceName ("hihat"));
    // -1 and 128 lie outside the MIDI notes 0 to 127, and 60 has no trigger yet: all three answer
    // no name.
    for (const int note : {-1, 60, 128})
        EXPECT_EQ (processor->getNameForMidiNoteNumber (note, 1), std::nullopt) << note;

    // One note for two triggers: named after the first, played by the later one.
    processor->state_.noteMap.set ("kick=60\ncrash=60");
    EXPECT_EQ (triggerOf (60), trigger ("crash"));
    EXPECT_EQ (processor->getNameForMidiNoteNumber (60, 1), pieceName ("kick"));
    EXPECT_EQ (silentNotices, 0);
}

TEST_F (DrumMapTest, ASilentMapIsReportedOnceUntilAMapWithNotesIsApplied)
{
    // The map is applied within set(), so notice, note table and names can be checked without a
    // tick.
    processor->state_.noteMap.set (silentMap);
    EXPECT_EQ (silentNotices, 1);
    EXPECT_EQ (triggerOf (RenderKit::kickNote), -1);
    EXPECT_EQ (processor->getNameForMidiNoteNumber (RenderKit::kickNote, 1), std::nullopt);
    // The line break makes the text differ from the stored one while the map still plays nothing,
    // so this is a real change of the setting and not the same value again.
    processor->state_.noteMap.set (juce::String (silentMap) + "\n");
    EXPECT_EQ (silentNotices, 1) << "another silent map posts nothing";
    // An empty text brings back the kit's own notes. That also arms the report again, so the next
    // silent map counts as the second.
    processor->state_.noteMap.set ("");
    EXPECT_EQ (triggerOf (RenderKit::kickNote), trigger ("kick"));
    processor->state_.noteMap.set (silentMap);
    EXPECT_EQ (silentNotices, 2);
}

// The same text posts a notice once a kit is published. Here none is, so there is nothing to judge
// the map by, and even the kick's note has no name.
TEST_F (DrumProcessorTest, WithoutAKitTheMapIsNotAppliedAndNoNoticeIsPosted)
{
    auto processor = makeProcessor (256);
    int notices = 0;
    // Counts notices of every key, not only "map-silent".
    processor->notices_.observer = [&] (const Notice&) { ++notices; };
    processor->state_.noteMap.set (silentMap);
    EXPECT_EQ (notices, 0);
    EXPECT_EQ (processor->getNameForMidiNoteNumber (RenderKit::kickNote, 1), std::nullopt);
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
// The process's file-facts cache lives as long as a processor does: what one question records,
// the next finds (ticks answer from it), and it goes with the last processor.
TEST_F (DrumProcessorTest, TheFileFactsCacheLivesWithTheProcessor)
{
    const auto kit = juce::File (juce::String (kitPath()));
    // A weak pointer, since a shared one would itself keep the cache alive and the last check
    // could not pass.
    std::weak_ptr<FileFacts> cache;
    {
        auto processor = makeProcessor (256);
        (void) FileFacts::instance()->record (kit);
        cache = FileFacts::instance();
        ASSERT_FALSE (cache.expired());
        // At least one and not exactly one, as the processor may have recorded files of its own.
        EXPECT_GE (cache.lock()->cachedCount(), 1u);
        // From here to the end of the block the code counts as running in a tick, so the answer
        // has to come from what record() stored before.
        const ScopedTickDepth tick;
        EXPECT_TRUE (FileFacts::instance()->get (kit).exists);
    }
    // The block's end has destroyed the processor. Another one still living in this process would
    // keep the cache.
    EXPECT_TRUE (cache.expired());
}

// Each case puts one file into the cache folder, refreshes the kit list and looks whether the file
// is still there. Caches go by whether their kit is listed, whatever their age; temporary files go
// by age.
TEST_F (DrumProcessorTest, CacheCleaningDeletesOnlyStaleMeasureCaches)
{
    const auto kitFolder = env.root().getChildFile ("Kits");
    // A kit in a kit folder's sub-folder: the kit list names it by its header.
    ASSERT_TRUE (kitFolder.getChildFile ("Listed").createDirectory());
    ASSERT_TRUE (kitFolder.getChildFile ("Listed/listed.json")
                     .replaceWithText (R"({"format": "halvek-kit", "version": 1, "name": "Listed"})"));
    // The cache's name is derived from the kit's full path, so this must be the path under which
    // the kit list finds the file.
    const auto listed = kitFolder.getChildFile ("Listed/listed.json").getFullPathName().toStdString();

    auto processor = makeProcessor (256);
    const auto folder = juce::File (juce::String (processor->kitHost_.cacheFolder()));
    ASSERT_TRUE (folder.isDirectory());
    const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (60);
    const auto outside = env.root().getChildFile ("outside/0123456789abcdef.cache");
    ASSERT_TRUE (outside.create());

    struct Case
    {
        juce::String name;
        int ageMinutes;
        bool survives;
    };
    // A cache's name is 16 lower-case hex digits and ".cache". "0123456789abcde.cachex" has the
    // same length, so a test of length alone would take it for one. The ages 59 and 61 enclose the
    // one-hour limit for temporary files, with a minute to spare on either side for the test's own
    // run time.
    const Case cases[] = {
        {juce::String (kitCacheFileName (listed)), 0, true}, // a listed kit's cache
        {"0123456789abcdef.cache", 0, false},                // a cache of a kit no longer listed
        {"0123456789abcdef.cache", 600, false},
        {"0123456789ABCDEF.cache", 0, true}, // not a name the caches use
        {"abc.cache", 0, true},
        {"0123456789abcde.cachex", 0, true},
        {"0123456789abcdef.cache.4711.tmp", 61, false},    // an abandoned write
        {"0123456789abcdef.cache.4711.tmp", 59, true},     // a write that may still run
        {".0123456789abcdef.cache.4711-2.tmp", 61, false}, // the same of the checked writer
        {".0123456789abcdef.cache.4711-2.tmp", 59, true},
        {"foreign.tmp", 600, true}, // someone else's temporary file
        {"0123456789abcdef.cache.x.tmp", 600, true},
        {"notes.txt", 600, true},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // One sub-case at a time: the same name appears with different ages.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            file.deleteFile();
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("cache"));
        // Comes to now less the age: 61 minutes give an hour ago less 1 minute, 59 give an hour
        // ago plus 1. It is set after the write, which would otherwise leave the present time.
        file.setLastModificationTime (hourAgo + juce::RelativeTime::minutes (60 - c.ageMinutes));
        // The line break on every second case makes the setting's text change each time, while it
        // names the same folder.
        processor->state_.kitFolders.set (kitFolder.getFullPathName() + (index++ % 2 == 0 ? "" : "\n"));
        processor->refreshKitList();
        EXPECT_EQ (file.existsAsFile(), c.survives) << c.name << ", " << c.ageMinutes << " minutes";
    }

    // A link named like a stale cache is left, and so is the file it points to.
    const auto link = folder.getChildFile ("fedcba9876543210.cache");
    // The file called on is the target and the argument is the link. The name fits a cache of no
    // listed kit, so an ordinary file here would be deleted.
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    processor->refreshKitList();
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (outside.existsAsFile());
}

// Temporary files carry the id of the process writing them. Those of an ended process go, those of
// a running one stay, and so does a name without an id.
TEST_F (DrumProcessorTest, AtStartTheTemporaryFilesOfWritersThatEndedGoFromTheCacheConfigAndPresetsFolders)
{
    // The folders as a first instance made them.
    juce::Array<juce::File> folders;
    {
        auto first = makeProcessor (256);
        folders.add (juce::File (juce::String (first->kitHost_.cacheFolder())));
        folders.add (env.appConfigFile().getParentDirectory());
        // A sub-folder of the presets folder, so the cleaning has to look below the top level too.
        folders.add (first->presets_.userFolder().getChildFile ("Mine"));
    }
    const auto ended = juce::String (test::endedProcessId());
    // The test's own process, which is certain to be running during the check.
    const auto running = juce::String (::getpid());
    juce::Array<juce::File> stale, kept;
    for (const auto& folder : folders)
    {
        ASSERT_TRUE (folder.createDirectory());
        stale.add (folder.getChildFile (".written." + ended + "-0.tmp"));
        kept.add (folder.getChildFile (".written." + running + "-0.tmp")); // another instance writing
        kept.add (folder.getChildFile ("mine.tmp"));
    }
    for (const auto& file : stale)
        ASSERT_TRUE (file.replaceWithText ("partial"));
    for (const auto& file : kept)
        ASSERT_TRUE (file.replaceWithText ("partial"));

    // Built only after the files are in place. The checks follow without a tick, so the cleaning
    // has to be finished by the time makeProcessor returns.
    auto processor = makeProcessor (256);
    for (const auto& file : stale)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

TEST_F (DrumProcessorTest, LearnedSampleLocationsAreMergedIntoTheSettingByKey)
{
    auto processor = makeProcessor (256);
    // One location per line, as key, tab and path. The line without a tab and the one with an
    // empty key are dropped by the merge.
    processor->state_.sampleLocations.set ("b\t/old/b\nbroken line\n\tno key\na\t/old/a");
    {
        // The lock covers only the write and is released before tick(), which takes the entries
        // over.
        const std::lock_guard lock (processor->learned_->mutex);
        processor->learned_->entries = {{"c", "/found/c"}, {"a", "/found/a1"}, {"a", "/found/a2"}};
    }
    processor->tick();
    // Sorted by key with no line break at the end. "a" was stored once and learned twice, and the
    // last one learned wins; "b" was not learned and keeps its path.
    EXPECT_EQ (processor->state_.sampleLocations.get(), "a\t/found/a2\nb\t/old/b\nc\t/found/c");
    // The entries are used up, so the next tick does not merge them again.
    EXPECT_TRUE (processor->learned_->entries.empty());
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
TEST_F (DrumProcessorTest, TheHostsMasterParameterDrivesTheOutputLevelBothWays)
{
    auto processor = makeProcessor (256);
    // Seen through the base class both parameters give values from 0 to 1, so they can be compared
    // directly.
    auto* master = static_cast<juce::AudioProcessorParameter*> (processor->parameters.master);
    auto* output = static_cast<juce::AudioProcessorParameter*> (processor->parameters.output);
    // Half the present value, so that the move is a change as long as the output is not at 0.
    const float moved = output->getValue() * 0.5f;

    // Host automation on the audio thread.
    master->setValueNotifyingHost (moved);
    // One block and no tick, so it is processing the audio that carries the master's value to the
    // output.
    run (*processor, 256, 256);
    EXPECT_FLOAT_EQ (output->getValue(), moved);

    // A control moving the output on the message thread: the tick hands it to the host.
    output->setValueNotifyingHost (0.25f);
    processor->tick();
    EXPECT_FLOAT_EQ (master->getValue(), 0.25f);
}
} // namespace
} // namespace halvek::drums::testing
