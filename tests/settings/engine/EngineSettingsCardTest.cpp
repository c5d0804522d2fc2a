// The "Settings" card opened from the generic header's settings menu over a drum processor, every
// choice made by pointer through the card's rows: the rows and their order for a product without
// the welcome video and the natural pitch; a MIDI channel that lets only its notes sound in a render
// through the processor; a bouncing quality that is heard; the preload's memory figures from the
// loaded kit and the one reload a new preload makes; "Make default" carried to a new instance; and
// "Reset Defaults" writing the sixteen fields.
#include "sampler/samples/testing/WavWriter.h"
#include "settings/engine/AudioMidiSetup.h"
#include "settings/engine/EngineSettings.h"
#include "tests/settings/engine/SettingsEditorFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace halvek::drums::testing
{
namespace
{
// Puts an editor over a processor whose kit has already finished loading, then follows a choice
// from a pointer click on a card row, through the row's popup menu, into a field of the
// processor's state. The checks read that field, the text the row shows, or audio rendered by the
// same processor. Rows are found by test id, and an id that matches no row throws. Card closing
// and kit loading do not finish within the click, so the tests run the message loop or tick the
// processor before they look at the result.
class EngineSettingsCardTest : public SettingsEditorTest
{
protected:
    // The kit is loaded and settled before the editor exists, so the card never opens over a
    // half-loaded kit. A caller passes its own processor when it needs another sample rate; with
    // none given, one with blocks of 256 frames is made.
    void openOverKit (std::unique_ptr<TestDrumProcessor> p = {})
    {
        auto made = p != nullptr ? std::move (p) : makeProcessor (256);
        load (*made, kitPath());
        ASSERT_TRUE (settleKit (*made));
        openEditor (std::move (made));
    }

    juce::String shown (const juce::String& id) { return row (id).currentChoice(); }
};

TEST_F (EngineSettingsCardTest, TheHeadersSettingsItemOpensTheCardWithItsRowsInOrder)
{
    openOverKit();
    auto& shownCard = openSettings();
    EXPECT_EQ (shownCard.spec().title, "Settings");
    EXPECT_FALSE (shownCard.spec().closeOnOutsideClick);
    EXPECT_EQ (shownCard.footerButton(), nullptr) << "no device page outside the standalone program";
    juce::StringArray labels, ids;
    for (auto& r : shownCard.rows())
    {
        labels.add (r->rowSpec().label);
        ids.add (testId (*r));
    }
    EXPECT_EQ (labels, juce::StringArray ({"RAM Preload", "Load Both Kits", "Voice Limit", "Playback Quality",
                                           "Bouncing Quality", "Window Size", "Show Values", "Solo Mode",
                                           "Light Komplete Kontrol Keys", "On Missed Audio", "MIDI Channel"}))
        << "the generic product offers neither the welcome video nor the pitch method";
    EXPECT_EQ (ids[0], "settings.ram-preload");
    EXPECT_EQ (ids[10], "settings.midi-channel");
    for (const auto& place : shownCard.sectionPlaces())
        EXPECT_EQ (place.first, 0) << "one column";
    // The card sits two levels below the dialog layer: its direct parent is a component in
    // between, not the layer itself.
    EXPECT_EQ (shownCard.getParentComponent()->getParentComponent(), &editor->dialogLayerComponent());
    // The size is compared with the editor's own width and height, so the test holds at whatever
    // size the window opens. The escaped bytes are the UTF-8 form of the multiplication sign.
    EXPECT_EQ (row ("settings.window-size").rowSpec().valueText(),
               juce::String (editor->getWidth()) + juce::String (juce::CharPointer_UTF8 (" \xc3\x97 ")) +
                   juce::String (editor->getHeight()));
    // Taller than this window, the card scrolls (the framework's tests check its layout).
    EXPECT_TRUE (shownCard.isScrolling());
    test::keepSnapshots (shownCard, "engine-settings-generic");

    click ("dialog.close");
    // The card may outlive the click for a moment, so the message loop runs until the lookup by
    // test id finds no card.
    EXPECT_TRUE (test::runMessageLoopUntil ([this] { return card() == nullptr; }))
        << "the close button closes it";
}

TEST_F (EngineSettingsCardTest, AMidiChannelOfTwoLetsOnlyChannelTwoNotesSound)
{
    openOverKit();
    openSettings();
    ASSERT_TRUE (choose ("settings.midi-channel", "2")) << menuPaths.joinIntoString (", ");
    // The state holds the channel as the number shown, with 0 standing for "All", as the second
    // half of this test checks.
    EXPECT_EQ (processor->state_.midiChannel.get(), 2);
    EXPECT_EQ (shown ("settings.midi-channel"), "2");

    const std::int64_t first = 1000, second = 9000;
    // Status byte 0x90 is a note-on for channel 1 and 0x91 one for channel 2. Note and velocity
    // are the same in both, so the channel alone can decide which hit sounds.
    const std::vector<HostEvent> notes{{first, 0x90, (std::uint8_t)RenderKit::kickNote, 100},
                                       {second, 0x91, (std::uint8_t)RenderKit::kickNote, 100}};
    // The render is 64 blocks of 256 frames, and both notes fall inside a block: 9000 is frame 40
    // of the block that starts at 8960. The onset must still be found at exactly the event's
    // frame.
    const auto only = run (*processor, 16384, 256, notes);
    EXPECT_EQ (onsets (only[0]), std::vector<std::int64_t> ({second}))
        << "the channel-1 note is filtered out";

    ASSERT_TRUE (choose ("settings.midi-channel", "All"));
    EXPECT_EQ (processor->state_.midiChannel.get(), 0);
    // The hit at 9000 has played for just 7384 frames when the first render ends. This silent
    // stretch lets it fade, so that its tail is not mixed into the onsets of the next render.
    run (*processor, 48000, 256); // the last hit dies away
    const auto all = run (*processor, 16384, 256, notes);
    EXPECT_EQ (onsets (all[0]), std::vector<std::int64_t> ({first, second}));
}

// The kit's 48 kHz samples played at 44.1 kHz go through the interpolation of the quality in play;
// offline that is the bouncing quality. A render after choosing it in the card sounds as one of a
// processor set to it from the start, and the two qualities sound apart. The crash has one take, so
// every hit plays the same sample.
TEST_F (EngineSettingsCardTest, ABouncingQualityChosenInTheCardIsHeard)
{
    constexpr double rate = 44100.0;
    const std::vector<HostEvent> hit{noteOn (0, RenderKit::crashNote, 100)};
    // Renders the hit on a fresh processor that had the quality set before its kit was loaded,
    // without any editor. The card's renders are compared with these buffers sample for sample.
    const auto reference = [&] (int setting)
    {
        auto p = makeProcessor (256, rate);
        p->state_.bounceQuality.set (setting);
        load (*p, kitPath());
        settleKit (*p);
        return run (*p, 40000, 256, hit);
    };
    const auto low = reference (1), high = reference (3);
    // This has to hold before the comparisons below mean anything: if both qualities gave the same
    // audio, a choice that had no effect would pass too.
    ASSERT_NE (low[0], high[0]) << "the two qualities sound apart";

    // The rate must be the one the references were rendered at, or the buffers could not match.
    openOverKit (makeProcessor (256, rate));
    openSettings();
    ASSERT_TRUE (choose ("settings.bouncing-quality", "Low"));
    EXPECT_EQ (processor->state_.bounceQuality.get(), 1);
    EXPECT_EQ (run (*processor, 40000, 256, hit)[0], low[0]);
    ASSERT_TRUE (choose ("settings.bouncing-quality", "High"));
    EXPECT_EQ (processor->state_.bounceQuality.get(), 3);
    // The same processor renders a second time here, yet the result must equal that of a fresh
    // one. The check therefore also requires that nothing from the "Low" render carries over.
    EXPECT_EQ (run (*processor, 40000, 256, hit)[0], high[0]);
}

// A kit of the render fixture's pieces whose sixteen mono samples are each `frames` long.
std::string writeLongKit (const juce::File& folder, int frames)
{
    // Starting from the fixture's own document keeps the file names in the kit and the files
    // written below in step; only the name and the sample lengths differ.
    auto json = RenderKit::document();
    json["name"] = "Long Kit";
    sampler::testing::WavSpec spec;
    spec.bits = 24;
    spec.rate = RenderKit::rate;
    // Follows the first variant of a piece and the first alteration of an articulation, then all
    // layers and robins below them. A further variant or alteration in the document would get no
    // files here.
    for (const auto& piece : json.at ("pieces"))
        for (const auto& articulation : piece.at ("variants")[0].at ("articulations"))
            for (const auto& layer : articulation.at ("alterations")[0].at ("layers"))
                for (const auto& robin : layer.at ("robins"))
                    for (const auto& [stem, file] : robin.at ("files").items())
                    {
                        // The names in the document are relative to the Samples folder and may
                        // contain subfolders, which are created before the file is written.
                        const auto path = folder.getChildFile ("Samples").getChildFile (
                            juce::String (file.get<std::string>()));
                        path.getParentDirectory().createDirectory();
                        // One inner vector makes one channel. The constant level is enough,
                        // because the preload test looks at lengths and byte counts, not at sound.
                        sampler::testing::writeWav (path.getFullPathName().toStdString(),
                                                    {std::vector<float> ((std::size_t)frames, 0.25f)}, spec);
                    }
    const auto kit = folder.getChildFile ("kit.json");
    sampler::testing::writeTextFile (kit.getFullPathName().toStdString(), json.dump (2));
    return kit.getFullPathName().toStdString();
}

// What the heads of every sample file under the folder take at a preload: frames read from the
// files themselves, three bytes a stored sample (the pool's 24-bit storage).
std::uint64_t expectedHeadBytes (const juce::File& folder, int preload)
{
    juce::WavAudioFormat wav;
    std::uint64_t total = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.wav"))
    {
        // The stream's ownership passes to the reader; the final true makes JUCE delete the stream
        // if no reader can be made from it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (entry.getFile().createInputStream().release(), true));
        if (reader == nullptr)
            continue;
        const auto frames = (std::uint64_t)reader->lengthInSamples;
        // A head is cut off at the file's length, and a preload of 0 or less takes the whole file.
        // For 100000 frames, a preload of 65536 counts 65536 and a preload of 0 counts 100000.
        const auto head = preload > 0 && (std::uint64_t)preload < frames ? (std::uint64_t)preload : frames;
        total += head * reader->numChannels * 3;
    }
    return total;
}

juce::String label (const char* name, std::uint64_t bytes)
{
    // Megabytes are decimal and rounded to the nearest whole number: 786432 bytes are 0.79 and
    // read "1 MB", 1572864 bytes are 1.57 and read "2 MB".
    return juce::String (name) + ", " + juce::String ((long long)std::nearbyint ((double)bytes / 1.0e6)) +
           " MB";
}

TEST_F (EngineSettingsCardTest, APreloadShowsItsMemoryForTheLoadedKitAndANewOneReloadsTheKitOnce)
{
    const auto folder = env.root().getChildFile ("long");
    // The samples must be longer than the "Large" preload of 65536 frames, or "Large" and "Full"
    // would need the same memory. With sixteen files of 100000 frames the four choices come to 1,
    // 2, 3 and 5 MB.
    const auto kit = writeLongKit (folder, 100000);
    auto made = makeProcessor (256);
    load (*made, kit);
    ASSERT_TRUE (settleKit (*made));
    openEditor (std::move (made));
    auto& shownCard = openSettings();

    auto& preload = row ("settings.ram-preload");
    const auto samples = folder.getChildFile ("Samples");
    const juce::StringArray expected{label ("Small", expectedHeadBytes (samples, 16384)),
                                     label ("Normal", expectedHeadBytes (samples, 32768)),
                                     label ("Large", expectedHeadBytes (samples, 65536)),
                                     label ("Full", expectedHeadBytes (samples, 0))};
    ASSERT_EQ (expected[0], "Small, 1 MB") << "16 samples of 16384 frames";
    EXPECT_EQ (preload.rowSpec().choices, expected);
    EXPECT_EQ (preload.currentChoice(), expected[1]) << "the factory preload is Normal";

    // The load made before the editor opened is already in the log, so the checks below compare
    // against this count and not against zero.
    const int loads = countLogged (*processor, "kit loaded: ");
    ASSERT_TRUE (choose ("settings.ram-preload", expected[0])) << menuPaths.joinIntoString (", ");
    EXPECT_EQ (processor->state_.defaultPreloadFrames.get(), 16384);
    // The choice writes the state at once, but the reload takes processor ticks to finish; the
    // kit's pool is read after that.
    ASSERT_TRUE (settleKit (*processor));
    EXPECT_EQ (countLogged (*processor, "kit loaded: "), loads + 1) << "one reload";
    EXPECT_EQ (processor->kitHost_.engineSettings().preloadFrames, 16384);
    EXPECT_EQ (processor->kitHost_.current()->pool->residentBytes(), expectedHeadBytes (samples, 16384))
        << "the reloaded kit holds heads of the chosen length";
    shownCard.refreshRows();
    EXPECT_EQ (preload.currentChoice(), expected[0]);

    ASSERT_TRUE (choose ("settings.ram-preload", expected[0]));
    // The condition is never true, so the processor is ticked for the full second. That gives an
    // unwanted reload the time to start and show up in the log.
    tickProcessorUntil (
        *processor, [] { return false; }, std::chrono::seconds (1));
    EXPECT_EQ (countLogged (*processor, "kit loaded: "), loads + 1) << "the same preload loads nothing";
}

TEST_F (EngineSettingsCardTest, MakeDefaultCarriesTheVoiceLimitToTheNextInstance)
{
    openOverKit();
    openSettings();
    ASSERT_TRUE (choose ("settings.voice-limit", "128"));
    // The state holds the index of the choice, here 1, while the engine settings checked at the
    // end hold the voice count itself, 128.
    EXPECT_EQ (processor->state_.voiceLimit.get(), 1);
    auto* link = row ("settings.voice-limit").link();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->shownText(), "Make default");
    click ("settings.voice-limit.makeDefault");
    EXPECT_EQ (processor->state_.defaultVoiceLimit.get(), 1);
    EXPECT_EQ (link->shownText(), "Default");

    // The editor refers to the processor, so it has to go first. With the old processor gone as
    // well, the new instance can take the value only from what was stored outside it.
    closeEditor();
    processor.reset();
    auto next = makeProcessor (256);
    EXPECT_EQ (next->state_.voiceLimit.get(), 1) << "the new instance starts with the default";
    EXPECT_EQ (next->kitHost_.engineSettings().voiceLimit, 128);
}

TEST_F (EngineSettingsCardTest, ResetDefaultsWritesTheSixteenFieldsAndLeavesTheSoloMode)
{
    openOverKit();
    auto& s = processor->state_;
    // Every field that the reset should change starts at a value other than the expected one, so a
    // field left out of the reset fails its check. The solo mode is set to true to show that it
    // survives.
    s.defaultPreloadFrames.set (65536);
    s.voiceLimit.set (0);
    s.playQuality.set (3);
    s.bounceQuality.set (1);
    s.midiChannel.set (9);
    s.defaultVoiceLimit.set (1);
    s.defaultPlayQuality.set (1);
    s.defaultBounceQuality.set (2);
    s.defaultMidiChannel.set (4);
    s.stopOnMiss.set (true);
    s.keyLights.set (false);
    s.defaultBothKits.set (false);
    s.showValues.set (false);
    s.welcomeVideo.set (false);
    s.defaultSkinScale.set (1.25f);
    s.defaultNaturalPitch.set (false);
    s.naturalPitch.set (false);
    s.soloLatch.set (true);
    s.skinScale.set (1.1f);
    // The changes above can still alter the window's layout, and a resize closes open menus, so
    // the editor comes to rest before the settings menu is used.
    settleEditor();

    auto& shownCard = openSettings();
    ASSERT_NE (shownCard.textActionButton(), nullptr);
    click ("settings.reset-defaults");
    EXPECT_EQ (s.defaultPreloadFrames.get(), 32768);
    EXPECT_EQ (s.voiceLimit.get(), 2);
    EXPECT_EQ (s.playQuality.get(), 2);
    EXPECT_EQ (s.bounceQuality.get(), 3);
    EXPECT_EQ (s.midiChannel.get(), 0);
    EXPECT_EQ (s.defaultVoiceLimit.get(), 2);
    EXPECT_EQ (s.defaultPlayQuality.get(), 2);
    EXPECT_EQ (s.defaultBounceQuality.get(), 3);
    EXPECT_EQ (s.defaultMidiChannel.get(), 0);
    EXPECT_FALSE (s.stopOnMiss.get());
    EXPECT_TRUE (s.keyLights.get());
    EXPECT_TRUE (s.defaultBothKits.get());
    EXPECT_TRUE (s.showValues.get());
    EXPECT_TRUE (s.welcomeVideo.get());
    EXPECT_FLOAT_EQ (s.defaultSkinScale.get(), 1.0f);
    EXPECT_TRUE (s.defaultNaturalPitch.get());
    // This field and the window's scale below are not among the sixteen; they change as a
    // consequence of the defaults being written.
    EXPECT_TRUE (s.naturalPitch.get()) << "the pitch method follows its reset default";
    EXPECT_TRUE (s.soloLatch.get()) << "the solo mode is not reset";
    EXPECT_FLOAT_EQ (s.skinScale.get(), 0.0f) << "the window follows the default scale again";
    // Comparing addresses shows that it is the same card, not one closed and opened again.
    EXPECT_EQ (card(), &shownCard) << "the card stays open";
    EXPECT_EQ (shown ("settings.midi-channel"), "All") << "the rows show the reset values";
}

TEST_F (EngineSettingsCardTest, TheDevicePageActionClosesTheCardAndThenShowsThePage)
{
    juce::Component* shownOver = nullptr;
    bool cardGone = false;
    // Set before the card opens, because the card has a footer button when a device page is
    // available. The second function notes whether the card had already gone at the moment the
    // page was asked for; a check made afterwards could not tell the order.
    audioMidiSetup() = {[] { return true; },
                        [&, this] (juce::Component& host)
                        {
                            shownOver = &host;
                            cardGone = card() == nullptr;
                            return true;
                        }};
    openOverKit();
    ASSERT_NE (openSettings().footerButton(), nullptr);
    click ("settings.audio-midi-setup");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return shownOver != nullptr; }));
    EXPECT_TRUE (cardGone);
    EXPECT_EQ (shownOver, &editor->dialogLayerComponent());
    // The setup is shared beyond this test, and its function refers to local variables here. Left
    // in place, it would outlive them and also give later cards a footer button.
    audioMidiSetup() = {};
}

TEST (EngineSettingRules, StoredPreloadsAndQualitiesShowTheNearestChoice)
{
    // Nearest is meant by ratio, not by difference. The border between 16384 and 32768 is 16384
    // times the square root of 2, about 23170.5, so 23170 gives 0 and 23171 gives 1; 24000 gives 1
    // although it is closer to 16384 by subtraction. Zero and negative values mean "Full", while a
    // very large count stays at "Large".
    const std::pair<int, int> preloads[] = {{23170, 0}, {23171, 1}, {46340, 1}, {46341, 2}, {24000, 1},
                                            {0, 3},     {-5, 3},    {16384, 0}, {1, 0},     {1000000, 2}};
    for (const auto& [frames, index] : preloads)
        EXPECT_EQ (preloadIndex (frames), index) << frames;
    EXPECT_EQ (preloadFramesOfChoice (0), 16384);
    EXPECT_EQ (preloadFramesOfChoice (3), 0);
    EXPECT_EQ (engineSettingTip ("makeDefault"), "New instances start with this setting.");
    EXPECT_EQ (engineSettingTip ("unknown"), "");
}
} // namespace
} // namespace halvek::drums::testing
