// The kit surface's bindings into the processor as the skin would call them: routing texts,
// automation slots, host gestures and indices, output availability, the on-screen note queue and
// the groove's source map; and the output buses a product's counts give.
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
// Gesture begins and ends of the parameters it listens to, in order.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // The log registers itself for exactly its own lifetime. The parameter keeps a bare pointer to
    // it, so the destructor has to unregister, and the processor that owns the parameter must
    // outlive the log.
    explicit GestureLog (juce::AudioProcessorParameter& watched) : parameter (watched)
    {
        parameter.addListener (this);
    }
    ~GestureLog() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // One entry per event, true for a begin and false for an end, so one complete gesture reads
    // {true, false}.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting); }
    juce::AudioProcessorParameter& parameter;
    std::vector<bool> events;
};
} // namespace

using SurfaceBindingsTest = DrumProcessorTest;

// Applying a text changes this instance's routing, while making a default writes a separate
// setting. The last check reads the first setting again to show that the second call did not touch
// it.
TEST_F (SurfaceBindingsTest, RoutingTextsGoToTheirSettings)
{
    auto processor = makeProcessor (256);
    auto& state = processor->state_;
    auto& surface = processor->surface;

    surface.routing.apply ("bus:1.output=2");
    EXPECT_EQ (state.outputs.get(), "bus:1.output=2");
    EXPECT_EQ (surface.routing.currentText(), "bus:1.output=2");

    surface.routing.makeDefault ("bus:1.output=3");
    EXPECT_EQ (state.defaultOutputs.get(), "bus:1.output=3");
    EXPECT_EQ (state.outputs.get(), "bus:1.output=2") << "the default leaves this instance's routing";
}

TEST_F (SurfaceBindingsTest, AutomationSlotsAnswerByIdAndSlotNumbersOutsideTheTableAnswerNothing)
{
    auto processor = makeProcessor (256);
    publish (*processor);
    auto& hooks = processor->surface.automationHooks;

    EXPECT_EQ (hooks.slotOf (""), -1) << "an empty id is in no slot, though free slots have empty targets";
    EXPECT_EQ (hooks.slotOf ("bus:close.volume"), -1);

    hooks.assign ("bus:close.volume", 3);
    EXPECT_EQ (hooks.slotOf ("bus:close.volume"), 3);
    EXPECT_FALSE (hooks.labelOf (3).isEmpty());
    EXPECT_TRUE (processor->state_.undoLabels().contains ("Automation"));

    // Each slot has a host index whether or not a target is assigned to it; here only slot 3 was
    // given one.
    for (int slot = 0; slot < AutomationParameter::slotCount; ++slot)
        EXPECT_EQ (hooks.slotHostIndex (slot),
                   processor->parameters.automation[(std::size_t)slot]->getParameterIndex());
    // Numbers a skin may hand over unchecked.
    for (const int slot : {-1, 32, 1000, std::numeric_limits<int>::min()})
    {
        // The literal 32 has to lie past the last slot. If slotCount grew beyond 32, the loop
        // above would expect a real parameter index for it and this line -1.
        EXPECT_EQ (hooks.slotHostIndex (slot), -1) << slot;
        EXPECT_TRUE (hooks.labelOf (slot).isEmpty()) << slot;
    }

    // The relayed "output" is driven by the host's "master"; a parameter nothing relays has none.
    EXPECT_EQ (hooks.hostIndexOf (*processor->parameters.output),
               processor->parameters.master->getParameterIndex());
    EXPECT_EQ (hooks.hostIndexOf (*processor->parameters.doubleKickSpeed), -1);
}

TEST_F (SurfaceBindingsTest, RepeatedGestureBeginsAndEndsReachTheHostOnce)
{
    auto processor = makeProcessor (256);
    publish (*processor);
    auto& hooks = processor->surface.automationHooks;
    hooks.assign ("bus:close.volume", 5);
    // Targets are resolved here by hand so that slot 5 is bound before the first gesture. The
    // assertion below stops the test if it is not, since the log would then have nothing to hear.
    processor->automation_->resolve();
    ASSERT_EQ (processor->automation_->binding (5).boundTarget, "bus:close.volume");

    GestureLog log (*processor->parameters.automation[5]);
    // Of these six calls two reach slot 5's parameter: the first begin and the first end. The
    // second begin finds the gesture already open, and the second end finds none open. The log
    // listens to slot 5 alone, so the unbound and empty ids are shown only not to land there.
    hooks.gesture ("bus:close.volume", true);
    hooks.gesture ("bus:close.volume", true);
    hooks.gesture ("bus:oh.volume", true); // bound nowhere
    hooks.gesture ("", true);
    hooks.gesture ("bus:close.volume", false);
    hooks.gesture ("bus:close.volume", false);
    EXPECT_EQ (log.events, (std::vector<bool>{true, false}));
}

TEST_F (SurfaceBindingsTest, OutputAvailabilityFollowsTheDevicesChannelsOrTheHostsBuses)
{
    struct Case
    {
        // The counts include the main output among the stereo buses, so {3, 0} gives buses 0 to 2
        // and index 3 is already past the end.
        int stereo, mono, channels;  // channels < 0: no standalone device names
        std::vector<bool> available; // for buses 0, 1, ...
    };
    // Device channels are counted from bus 1, leaving out the main output. Stereo bus 2 therefore
    // takes channels 2 and 3: four channels are enough and three are not. With one stereo and two
    // mono buses, bus 2 sits on channel 1, so a device with a single channel leaves it
    // unavailable.
    const Case cases[] = {
        {1, 0, -1, {true, false}},            // the main output needs no device
        {3, 0, 4, {true, true, true, false}}, // 2 * 2 <= 4
        {3, 0, 3, {true, true, false, false}},
        {1, 2, 2, {true, true, true, false}}, // mono buses on device channels 0 and 1
        {1, 2, 1, {true, true, false, false}},
        {1, 1, 8, {true, true, false, false, false}}, // buses past the processor's own do not exist
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (256, RenderKit::rate, c.stereo, c.mono, false);
        if (c.channels >= 0)
        {
            juce::StringArray names;
            for (int k = 0; k < c.channels; ++k)
                names.add ("Output " + juce::String (k + 1));
            // The names are captured by value because the local array is gone by the time
            // availability is asked. The hook is set before the refresh so that the refresh can
            // pick up this case's names.
            processor->standaloneOutputNames = [names] { return std::optional<juce::StringArray> (names); };
            processor->refreshOutputNames();
        }
        for (std::size_t bus = 0; bus < c.available.size(); ++bus)
            EXPECT_EQ (processor->surface.outputAvailable ((int)bus), c.available[bus])
                << c.stereo << " stereo, " << c.mono << " mono, " << c.channels << " channels, bus " << bus;
        // Both ends of the int range must answer false. Doubling the largest int would overflow,
        // so the index has to be checked before any channel arithmetic.
        EXPECT_FALSE (processor->surface.outputAvailable (-1));
        EXPECT_FALSE (processor->surface.outputAvailable (std::numeric_limits<int>::max()));
    }

    // In a host: an enabled bus of its own width is available; a mono bus made stereo is not.
    auto hosted = makeProcessor (256, RenderKit::rate, 2, 1, false);
    EXPECT_FALSE (hosted->surface.outputAvailable (1)) << "disabled until the host enables it";
    hosted->enableAllBuses();
    EXPECT_TRUE (hosted->surface.outputAvailable (1));
    EXPECT_TRUE (hosted->surface.outputAvailable (2));
    auto layout = hosted->getBusesLayout();
    // Two stereo buses come first, so index 2 is the mono bus. This edits a copy of the layout;
    // the processor sees it with the next call.
    layout.outputBuses.getReference (2) = juce::AudioChannelSet::stereo();
    hosted->setBusesLayoutWithoutEnabling (layout);
    // The processor may refuse the wider layout. The bus then stays mono and the expectation would
    // not apply, so it is checked only if the change took effect.
    if (hosted->getBus (false, 2)->getNumberOfChannels() == 2)
    {
        EXPECT_FALSE (hosted->surface.outputAvailable (2));
    }
}

TEST_F (SurfaceBindingsTest, TheNoteQueueHolds255NotesAndDropsNumbersOutsideMidi)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    for (int i = 0; i < 256; ++i)
        processor->surface.playNote (RenderKit::kickNote, 100);
    // Outside 0..127 these would fold onto notes 36 and 0 or velocity 0: all dropped instead.
    processor->surface.playNote (RenderKit::kickNote + 128, 100);
    // Masked to seven bits, -1 would become note 127; clamped, it would become note 0. Both
    // counters are therefore checked below.
    processor->surface.playNote (-1, 100);
    processor->injectNoteOn (RenderKit::kickNote, 128);
    processor->injectNoteOn (RenderKit::kickNote, -100);

    // Nothing was rendered while the notes were queued, so this single block has to drain them
    // all.
    run (*processor, 512, 512);
    EXPECT_EQ (processor->noteOnCount.load(), 255) << "the 256th note found the queue full";
    EXPECT_EQ (processor->keyNoteOns[(std::size_t)RenderKit::kickNote].load(), 255);
    EXPECT_EQ (processor->keyNoteOns[0].load(), 0);
    EXPECT_EQ (processor->keyNoteOns[127].load(), 0);

    // Once drained, the queue takes notes again; the out-of-range ones never arrive.
    processor->injectNoteOn (200, 100);
    // This note is the only addition to the count, 255 + 1 = 256. The note 200 before it met a
    // queue with room, so it was dropped for its number and not for lack of space.
    processor->surface.playNote (RenderKit::crashNote, 90);
    run (*processor, 512, 512);
    EXPECT_EQ (processor->noteOnCount.load(), 256);
    EXPECT_EQ (processor->keyNoteOns[(std::size_t)RenderKit::crashNote].load(), 1);
}

TEST_F (SurfaceBindingsTest, SavedSourceMapsReloadTheGrooveOnlyWhenItsMapChanged)
{
    auto processor = makeProcessor (256);
    auto& state = processor->state_;
    // No groove: its source map is the loaded groove's (none), so nothing is written.
    state.grooveMap.set ("kept");
    processor->surface.onSourceMapsSaved();
    EXPECT_EQ (state.grooveMap.get(), "kept");

    // A groove whose source now names another map: the map is written for the reload.
    processor->surface.sourceMaps.setFile (env.root().getChildFile ("source-maps.txt"));
    // A line holds a folder, a tab and a map name. The groove set below lies in that folder and so
    // gets the folder's map.
    ASSERT_TRUE (
        env.root().getChildFile ("source-maps.txt").replaceWithText ("User Grooves/Beats\tMy Map\n"));
    state.groove.set ("User Grooves/Beats/beat.mid");
    const auto map = processor->surface.sourceMapOf ("User Grooves/Beats/beat.mid");
    // Checking the looked-up name first keeps the final comparison from passing on two empty
    // texts. The test creates no beat.mid, so it judges the written map name and not a loaded
    // groove.
    ASSERT_EQ (map, "My Map");
    processor->surface.onSourceMapsSaved();
    EXPECT_EQ (state.grooveMap.get().toStdString(), map);
}

//==================================================================================================
TEST (ProcessorBuses, TheProductsCountsGiveMainOutStereo1To17AndMono1To18AllButTheMainOff)
{
    halvek::test::TestEnvironment env;
    TestDrumProcessor processor (testProduct (18, 18));
    ASSERT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 36);
    for (int bus = 0; bus < 36; ++bus)
    {
        const auto* output = processor.getBus (false, bus);
        // The main output is one of the 18 stereo buses, so the numbered ones end at bus 17,
        // "Stereo 17". Mono numbering starts over: bus 18 gives 18 - 17 = 1, and bus 35 gives
        // "Mono 18".
        const auto name = bus == 0   ? juce::String ("Main Out")
                          : bus < 18 ? "Stereo " + juce::String (bus)
                                     : "Mono " + juce::String (bus - 17);
        EXPECT_EQ (output->getName(), name) << bus;
        EXPECT_EQ (output->getDefaultLayout(),
                   bus < 18 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono())
            << bus;
        EXPECT_EQ (output->isEnabledByDefault(), bus == 0) << bus;
        EXPECT_EQ (output->isEnabled(), bus == 0) << bus;
    }
    EXPECT_EQ (processor.outputs.stereoOutputs.load(), 18);
    EXPECT_EQ (processor.outputs.monoOutputs.load(), 18);

    // The Audio Unit wrapper's names count channel pairs.
    const auto spec = DrumProcessor::busSpecFor (testProduct (18, 18), true);
    EXPECT_EQ (spec.outputName, "Out 1-2");
    // The main output is named apart, which leaves 36 - 1 = 35. Entry k is bus k + 1, so entry 16
    // is the last stereo pair, channels 35 and 36, and entry 17 the first mono bus.
    ASSERT_EQ (spec.extraOutputs.size(), 35u);
    EXPECT_EQ (spec.extraOutputs[0].name, "Out 3-4");
    EXPECT_EQ (spec.extraOutputs[16].name, "Out 35-36");
    EXPECT_EQ (spec.extraOutputs[17].name, "Mono 1");
}

TEST (ProcessorBuses, CountsAreClampedToSixtyFourOutputsStereoFirst)
{
    halvek::test::TestEnvironment env;
    struct Case
    {
        int stereo, mono, wantStereo, wantMono;
    };
    // Stereo is held to 1..64 first, and mono gets at most what remains. 60 and 10 leave 64 - 60 =
    // 4 mono; 80 and 5 fill all 64 with stereo and leave none. Zero or negative counts still give
    // the one main output.
    for (const auto& c :
         {Case{0, 0, 1, 0}, Case{-3, -2, 1, 0}, Case{80, 5, 64, 0}, Case{60, 10, 60, 4}, Case{1, 70, 1, 63}})
    {
        TestDrumProcessor processor (testProduct (c.stereo, c.mono));
        EXPECT_EQ (processor.getBusCount (false), c.wantStereo + c.wantMono) << c.stereo << "/" << c.mono;
        EXPECT_EQ (processor.outputs.stereoOutputs.load(), c.wantStereo);
        EXPECT_EQ (processor.outputs.monoOutputs.load(), c.wantMono);
        const int last = processor.getBusCount (false) - 1;
        // Mono buses follow the stereo ones, so the last bus is one channel wide as soon as there
        // is any mono bus.
        EXPECT_EQ (processor.getBus (false, last)->getDefaultLayout().size(), c.wantMono > 0 ? 1 : 2);
        EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    }
}
} // namespace halvek::drums::testing
