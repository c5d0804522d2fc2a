// The main render through processBlock: notes sound from their frame inside the block, every block
// size gives the same output, the host MIDI filters, the output level, a new sample rate, and what
// happens with no kit published; nothing allocates on the way.
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
constexpr int kick = RenderKit::kickNote;

TEST_F (DrumProcessorTest, NoteIsSilentBeforeItsFrameAndSoundsFromItInsideTheBlock)
{
    struct Case
    {
        int blockSize;
        std::int64_t frame;
    };
    // 1200-frame blocks are rendered as chunks of 512, 512 and 176: frame 600 is in the second.
    for (const auto c : { Case { 512, 300 }, Case { 512, 812 }, Case { 1200, 600 }, Case { 64, 1000 } })
    {
        auto processor = makeProcessor (c.blockSize);
        publish (*processor);
        const auto out = run (*processor, 4096, c.blockSize, { noteOn (c.frame, kick, 30) });
        const auto& left = out[0];
        for (std::int64_t f = 0; f < c.frame; ++f)
            ASSERT_EQ (left[(std::size_t) f], 0.0f) << "block " << c.blockSize << " frame " << f;
        EXPECT_FLOAT_EQ (left[(std::size_t) c.frame], kickLevel (0, 0)) << "block " << c.blockSize;
        EXPECT_FLOAT_EQ (left[(std::size_t) c.frame + 1500], kickLevel (0, 0)) << "block " << c.blockSize;
    }
}

TEST_F (DrumProcessorTest, BlockSizesOneToFourThousandGiveTheSameOutput)
{
    const std::vector<HostEvent> events { noteOn (100, kick, 30), noteOn (5000, kick, 120), noteOn (5001, RenderKit::crashNote, 90),
                                          noteOn (20000, RenderKit::chokeNote, 100) };
    constexpr int frames = 36000; // past the kick's streamed tail
    std::vector<std::vector<float>> reference;
    for (const int blockSize : { 512, 1, 64, 4096 })
    {
        auto processor = makeProcessor (blockSize);
        publish (*processor);
        const auto out = run (*processor, frames, blockSize, events);
        if (reference.empty())
        {
            reference = out;
            EXPECT_NE (reference[0][6000], 0.0f);
            continue;
        }
        for (std::size_t c = 0; c < out.size(); ++c)
            for (std::size_t f = 0; f < (std::size_t) frames; ++f)
                ASSERT_NEAR (out[c][f], reference[c][f], 1e-6f) << "block " << blockSize << " channel " << c << " frame " << f;
    }
}

TEST_F (DrumProcessorTest, HostMidiPassesTheChannelFilterAndBypassKeepsOnlyNoteOnsOut)
{
    struct Case
    {
        const char* what;
        int midiChannel;
        HostEvent event;
        bool bypass;
        bool sounds;
    };
    const Case cases[] = {
        { "channel 10 on channel 10", 10, { 100, 0x99, kick, 30 }, false, true },
        { "channel 1 on channel 10", 10, { 100, 0x90, kick, 30 }, false, false },
        { "any channel", 0, { 100, 0x95, kick, 30 }, false, true },
        { "note-on while bypassed", 0, { 100, 0x90, kick, 30 }, true, false },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (512);
        publish (*processor);
        processor->midiChannel = c.midiChannel;
        if (c.bypass)
            processor->parameters.bypass->setValueNotifyingHost (1.0f);
        run (*processor, 1024, 512, { c.event });
        EXPECT_EQ (processor->noteOnCount.load(), c.sounds ? 1 : 0) << c.what;
        EXPECT_EQ (processor->voiceCount.load() > 0, c.sounds) << c.what;
    }
}

TEST_F (DrumProcessorTest, KeysStripNotesPlayAtTheStartOfTheNextBlockAndCountTheirKey)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    run (*processor, 512, 512);
    processor->injectNoteOn (kick, 30);
    const auto out = run (*processor, 512, 512);
    EXPECT_FLOAT_EQ (out[0][0], kickLevel (0, 0));
    EXPECT_EQ (processor->keyNoteOns[(std::size_t) kick].load(), 1);
}

TEST_F (DrumProcessorTest, OutputLevelSilencesAtMinusSixtyAndLeavesZeroDecibelsUntouched)
{
    struct Case
    {
        float db;
        float gain;
    };
    for (const auto c : { Case { 0.0f, 1.0f }, Case { -6.0f, 0.5011872f }, Case { -60.0f, 0.0f } })
    {
        auto processor = makeProcessor (512);
        publish (*processor);
        processor->parameters.output->setValueNotifyingHost (processor->parameters.output->convertTo0to1 (c.db));
        processor->tick(); // the move reaches the host's "master", which drives "output" from now on
        const auto out = run (*processor, 2048, 512, { noteOn (600, kick, 30) });
        EXPECT_NEAR (out[0][1000], kickLevel (0, 0) * c.gain, 1e-6f) << c.db << " dB";
        EXPECT_GE (processor->meterPeaks[0].load(), out[0][1000] - 1e-6f);
    }
}

TEST_F (DrumProcessorTest, ABlockTheRenderAddedNothingToLeavesTheBufferMarkedClear)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    const int channels = processor->getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    // One block on a buffer the host left full of old samples (and so not marked clear); whether
    // the block ends marked clear, and whether every channel holds only zeros.
    const auto block = [&] (int note)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 512);
        midi.clear();
        if (note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
        processor->processBlock (buffer, midi);
        bool silent = true;
        for (int c = 0; c < channels; ++c)
            silent = silent && juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), 512) ==
                                   juce::Range<float>();
        return std::make_pair (buffer.hasBeenCleared(), silent);
    };

    EXPECT_EQ (block (kick), std::make_pair (false, false)) << "the kick's first block";
    // The kick and the mixer's tails ring out; from the first block the render adds nothing to,
    // the buffer is marked clear.
    int restingFrom = -1;
    for (int b = 0; b < 400 && restingFrom < 0; ++b)
    {
        const auto [clear, silent] = block (-1);
        if (clear)
        {
            EXPECT_TRUE (silent) << "block " << b << " is marked clear but holds samples";
            restingFrom = b;
        }
    }
    ASSERT_GT (restingFrom, 0) << "no block after the kick was marked clear";
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (block (-1), std::make_pair (true, true)) << "block " << b << " at rest";
    EXPECT_EQ (block (kick), std::make_pair (false, false)) << "a kick after the rest";
}

TEST_F (DrumProcessorTest, NoKitPlaysNothingAndANoteReportsTheKitStillLoading)
{
    auto processor = makeProcessor (512);
    processor->missStop.enabled = 1;
    const auto out = run (*processor, 1024, 512, { noteOn (10, kick, 100) });
    for (const float x : out[0])
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (processor->missStop.count.load(), 1);
    EXPECT_EQ (processor->missStop.kind.load(), DrumProcessor::MissStop::kitStillLoading);
    EXPECT_EQ (processor->missStop.stopped.load(), 1);

    // While the kit is away on purpose, a note is expected to find no kit.
    auto waiting = makeProcessor (512);
    waiting->missStop.enabled = 1;
    waiting->kitAwayAudio = true;
    run (*waiting, 512, 512, { noteOn (10, kick, 100) });
    EXPECT_EQ (waiting->missStop.count.load(), 0);
}

TEST_F (DrumProcessorTest, ANewSampleRateRescalesTheGuardFadeAndKeepsNotesOnTheirFrames)
{
    auto processor = makeProcessor (512, 48000.0);
    publish (*processor, 48000.0);
    run (*processor, 1024, 512, { noteOn (100, kick, 30) });
    EXPECT_EQ (processor->guard.channels[0].rampSamples, 480);

    // The kit host reloads the kit at the new rate and publishes it.
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor->currentSampleRate.load(), 44100.0);
    EXPECT_EQ (processor->guard.channels[0].rampSamples, 441);
    publish (*processor, 44100.0);
    const auto out = run (*processor, 2048, 512, { noteOn (700, kick, 30) });
    // The samples are resampled from 48 kHz now: the onset keeps its frame within the kernel.
    EXPECT_NEAR (out[0][600], 0.0f, 1e-3f);
    EXPECT_NEAR (out[0][1000], kickLevel (0, 0), 1e-3f); // the new engine's takes start again
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
TEST_F (DrumProcessorTest, LearnTapsControllersAndNoteOnsButNeverShortMessages)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    processor->surface.drumMaps.toggleControllerLearn();
    run (*processor, 512, 512,
         { { 5, 0xB0, 4, 90 }, { 6, 0x90, 38, 0 }, { 7, 0x99, 38, 100 }, { 8, 0xC0, 3, 0 }, { 9, 0x80, 38, 0 } });
    std::vector<int> taps;
    for (std::uint16_t tap = 0; processor->readLearnedMidi (tap);)
        taps.push_back (tap);
    EXPECT_EQ (taps, (std::vector<int> { 0xB0 | (4 << 8), 0x99 | (38 << 8) }));
    EXPECT_EQ (processor->lastHihatValue.load(), 90);
    EXPECT_EQ (processor->noteOnCount.load(), 1);
}

TEST (KitPublication, AReplacedKitStaysAnnouncedUntilTheBlockEnds)
{
    KitPublication kits;
    EXPECT_EQ (kits.acquire(), nullptr);
    kits.release();
    auto* a = reinterpret_cast<LoadedKit*> (0x1000);
    auto* b = reinterpret_cast<LoadedKit*> (0x2000);
    kits.publish (a);
    EXPECT_EQ (kits.acquire(), a);
    kits.publish (b);
    EXPECT_TRUE (kits.isInUse (a)); // the kit host must not free it yet
    kits.release();
    EXPECT_FALSE (kits.isInUse (a));
    EXPECT_EQ (kits.acquire(), b);
    EXPECT_TRUE (kits.isInUse (b));
    kits.release();
}
} // namespace
} // namespace halvek::drums::testing
