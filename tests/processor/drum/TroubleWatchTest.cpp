// The render's trouble watch: non-finite output is silenced and stops the output when
// "stopOnMiss" is on; a starting host transport clears the stop; the groove stops when the
// transport starts or stops.
#include "tests/processor/drum/DrumFixture.h"

#include <limits>

namespace halvek::drums::testing
{
namespace
{
TEST_F (DrumProcessorTest, NonFiniteOutputIsSilencedAndStopsTheOutputUntilTheTransportStarts)
{
    TestPlayHead head;
    auto processor = makeProcessor (512);
    processor->setPlayHead (&head);
    processor->missStop.enabled = 1;
    publish (*processor);
    auto& mix = kits.back()->engine->mixState;

    // A broken mixer value makes the master non-finite.
    mix.masterDb = std::numeric_limits<float>::quiet_NaN();
    auto out = run (*processor, 1024, 512, {noteOn (10, RenderKit::kickNote, 30)});
    for (const float x : out[0])
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (processor->missStop.kind.load(), DrumProcessor::MissStop::effectGlitched);
    EXPECT_EQ (processor->missStop.stopped.load(), 1);

    // Mended, the output stays stopped while the transport has not started.
    mix.masterDb = 0.0f;
    out = run (*processor, 1024, 512, {noteOn (10, RenderKit::kickNote, 30)});
    EXPECT_EQ (out[0][600], 0.0f);

    // The transport starts: the stop is cleared and notes sound again.
    head.playing = true;
    out = run (*processor, 1024, 512, {noteOn (10, RenderKit::kickNote, 30)});
    EXPECT_EQ (processor->missStop.stopped.load(), 0);
    EXPECT_EQ (processor->missStop.count.load(), 0);
    EXPECT_GT (out[0][600], 0.0f);
}

TEST_F (DrumProcessorTest, NonFiniteOutputOfABusOnItsOwnOutputIsSilencedEverywhere)
{
    // The close bus leaves the master for a second stereo pair or a mono output; a broken fader
    // makes only that output non-finite.
    struct Case
    {
        const char* what;
        int closeOutput;
    };
    const Case cases[] = {{"second stereo pair", 2}, {"mono output", 3}};
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (512, RenderKit::rate, 2, 1);
        processor->outputs.stereoOutputs = 2;
        processor->outputs.monoOutputs = 1;
        processor->outputs.busOutputNumbers[0] = c.closeOutput;
        processor->missStop.enabled = 1;
        publish (*processor);
        kits.back()->engine->mixState.busVolumeDb[0] = std::numeric_limits<float>::quiet_NaN();
        const auto out = run (*processor, 1024, 512, {noteOn (10, RenderKit::kickNote, 30)});
        for (std::size_t channel = 0; channel < out.size(); ++channel)
            for (const float x : out[channel])
                ASSERT_EQ (x, 0.0f) << c.what << ", channel " << channel;
        EXPECT_EQ (processor->missStop.kind.load(), DrumProcessor::MissStop::effectGlitched) << c.what;
    }
}

TEST_F (DrumProcessorTest, StartingTheHostTransportStopsAPlayingGrooveWithNoteOffs)
{
    TestPlayHead head;
    GroovePattern pattern;
    pattern.lengthTicks = 1920;
    pattern.events = {{0, 0x99, RenderKit::kickNote, 100}};
    auto processor = makeProcessor (512);
    processor->setPlayHead (&head);
    publish (*processor);
    processor->grooves.publishedGroove = &pattern;
    processor->parameters.groovePlay->setValueNotifyingHost (1.0f);
    run (*processor, 1024, 512);
    EXPECT_TRUE (processor->grooves.player.playing);
    EXPECT_EQ (processor->noteOnCount.load(), 1);

    head.playing = true;
    run (*processor, 512, 512);
    EXPECT_TRUE (processor->grooves.transportChanged.load());
    EXPECT_FALSE (processor->grooves.player.playing);
    EXPECT_FALSE (processor->grooves.player.hasSoundingNotes());
    // The host's tempo is used while it plays.
    EXPECT_EQ (kits.back()->engine->triggerState.tempo.load(), 120.0f);
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
// Every reading of the render clock is 11 ms after the previous one.
struct SlowClock
{
    static inline double seconds = 0.0;
    static double read() { return seconds += 0.011; }
};

struct ClockedProcessor : TestDrumProcessor
{
    ClockedProcessor() : TestDrumProcessor (testProduct()) { setRenderClock (&SlowClock::read); }
};

TEST_F (DrumProcessorTest, ABlockSlowerThanRealTimeStopsTheOutputOnlyWhenNotOffline)
{
    for (const bool offline : {false, true})
    {
        ClockedProcessor processor;
        processor.setNonRealtime (offline);
        processor.prepareToPlay (48000.0, 512);
        processor.missStop.enabled = 1;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi); // 11 ms for 10.67 ms of audio
        EXPECT_EQ (processor.missStop.count.load(), offline ? 0 : 1) << "offline " << offline;
        EXPECT_EQ (processor.missStop.kind.load(), offline ? 0 : (int)DrumProcessor::MissStop::tooSlow);
        EXPECT_GT (processor.renderLoad.load(), 0.0f);
    }
}
} // namespace
} // namespace halvek::drums::testing
