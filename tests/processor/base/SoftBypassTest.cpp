// The optional soft-bypass stage: its engage test, the ramp to silence or to the latency-matched
// dry input, and its hand-over to the output guard when the processor has one.
#include "processor/base/SoftBypass.h"
#include "tests/processor/base/TestProcessor.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvek::test
{
namespace
{
// As a signed number this is negative with the 63 lower bits clear, so it is engaged and yet
// satisfies no mask except 0.
constexpr std::int64_t engaged = std::numeric_limits<std::int64_t>::min(); // top bit only

ProcessorBase::BusSpec stereoInOut()
{
    return ProcessorBase::BusSpec { { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() } };
}

// Values run from 1 to 31, so silence is never mistaken for signal, and the period of 31 is longer
// than the 10-sample delay tested below, so a wrong delay cannot match by chance. Small whole
// numbers are exact in float, which allows equality checks.
float source (int g)
{
    return g < 0 ? 0.0f : (float) (g % 31 + 1);
}

// Channel c is scaled by c + 1, so the second channel carries twice the first and swapped channels
// would show.
juce::AudioBuffer<float> inputBlock (int first, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < numSamples; ++j)
            buffer.setSample (c, j, source (first + j) * (float) (c + 1));
    return buffer;
}
} // namespace

struct EngageCase
{
    std::int64_t word;
    std::uint32_t mask;
    bool wet;
};

class SoftBypassEngage : public ::testing::TestWithParam<EngageCase>
{
};

// Wet needs two things at once: the top bit of the word and every bit of the mask.
TEST_P (SoftBypassEngage, WetOnlyWhileEngagedWithEveryMaskBit)
{
    const auto c = GetParam();
    // The stage keeps a pointer to this atomic, so the word is declared first and outlives the
    // stage.
    std::atomic<std::int64_t> word { c.word };
    SoftBypass stage;
    stage.engage = &word;
    stage.mask = c.mask;
    EXPECT_EQ (stage.targetIsWet(), c.wet) << c.word << " / " << c.mask;
}

// With mask 0b11, the word engaged | 0b10 lacks bit 0 and is dry, and a plain 0b11 has both mask
// bits but no top bit, so it is dry too. The word -1 has every bit set.
INSTANTIATE_TEST_SUITE_P (Words, SoftBypassEngage,
                          ::testing::Values (EngageCase { -1, 0, true }, EngageCase { 0, 0, false },
                                             EngageCase { engaged, 0, true }, EngageCase { engaged, 0b1, false },
                                             EngageCase { engaged | 0b11, 0b01, true },
                                             EngageCase { engaged | 0b10, 0b11, false },
                                             EngageCase { 0b11, 0b11, false }));

TEST (SoftBypass, WithoutAnEngageWordTheStageStaysWet)
{
    SoftBypass stage;
    EXPECT_TRUE (stage.targetIsWet());
}

// The mode is left at its default here. The ramp then works on the audio itself, even though
// TestProcessor has set a flags word.
TEST (SoftBypass, BypassWithoutADryPathRampsToSilenceAndBack)
{
    std::atomic<std::int64_t> word { engaged };
    SoftBypass stage;
    stage.engage = &word;
    TestProcessor p;
    p.softBypass = &stage;
    p.prepareToPlay (1000.0, 32); // 20 ms at 1 kHz: a step of 0.05 per sample
    EXPECT_EQ (stage.gain, 1.0f);
    // The render rewrites 1.0 in every block, so each output sample equals the gain applied to it.
    p.renderFill = 1.0f;

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 31), 1.0f); // wet and at full gain: untouched

    word = 0;
    p.processBlock (buffer, midi);
    // The gain steps before it is applied: sample 0 is already 0.95, sample 19 reaches 0, and the
    // remaining 12 samples stay there.
    for (int j = 0; j < 32; ++j)
        ASSERT_NEAR (buffer.getSample (1, j), std::max (1.0f - 0.05f * (float) (j + 1), 0.0f), 1e-5f) << j;

    word = engaged;
    p.processBlock (buffer, midi);
    for (int j = 0; j < 32; ++j)
        ASSERT_NEAR (buffer.getSample (0, j), std::min (0.05f * (float) (j + 1), 1.0f), 1e-5f) << j;
}

TEST (SoftBypass, BypassedProcessorOutputsItsInputThroughTheDryPath)
{
    std::atomic<std::int64_t> word { 0 };
    SoftBypass stage;
    stage.engage = &word;
    stage.mode = SoftBypass::latencyMatchedDry;
    TestProcessor p (stereoInOut());
    // With a flags word the stage would only raise its flag, as a later test shows, and leave the
    // audio alone.
    p.hostFlags = nullptr; // no output guard to delegate to
    p.softBypass = &stage;
    p.prepareToPlay (48000.0, 64);
    EXPECT_EQ (stage.gain, 0.0f); // prepared while bypassed: dry at once

    p.renderFill = 0.0f; // the processor itself outputs silence
    auto buffer = inputBlock (0, 64);
    // A copy taken before the call, because processBlock overwrites the buffer in place.
    const auto input = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 64; ++j)
            ASSERT_EQ (buffer.getSample (c, j), input.getSample (c, j));
}

TEST (SoftBypass, DelayedChannelsTakeTheInputLateByTheLatency)
{
    std::atomic<std::int64_t> word { 0 };
    SoftBypass stage;
    stage.engage = &word;
    stage.mode = SoftBypass::latencyMatchedDry;
    stage.delayedChannels = 1;
    // The 10 is the latency in samples. It is shorter than the 48-sample block, so the ring wraps
    // several times within each block.
    stage.prepare (48, 2, 20, 10, 48000.0);

    for (int block = 0; block < 3; ++block)
    {
        auto buffer = inputBlock (block * 48, 48);
        // The capture has to come before the render, which replaces the input in the same buffer;
        // applyBypassRamp then mixes the captured input back in.
        stage.captureBypassInput (buffer, 2);
        buffer.clear();
        // JUCE marks a cleared buffer as such, and writing one sample removes the mark, so the
        // stage meets the buffer as a real render would leave it.
        buffer.setSample (0, 0, 0.0f); // the render wrote silence
        stage.applyBypassRamp (buffer);
        for (int j = 0; j < 48; ++j)
        {
            const int g = block * 48 + j;
            // The delay runs across block borders: sample 48, the first of the second block, is
            // source (38) from the first block. The first 10 samples are silence.
            ASSERT_EQ (buffer.getSample (0, j), source (g - 10)) << g;
            // Only one channel is delayed, so this one takes the input of the same moment; the
            // factor 2 comes from inputBlock.
            ASSERT_EQ (buffer.getSample (1, j), source (g) * 2.0f) << g;
        }
    }
    // 144 samples modulo a ring of 10 leaves 4: the position advances once per sample, not once
    // per channel.
    EXPECT_EQ (stage.ringWritePos.load(), (3 * 48) % 10);
}

TEST (SoftBypass, WithAGuardTheStageOnlyRaisesItsFlag)
{
    std::atomic<std::int64_t> word { engaged };
    SoftBypass stage;
    stage.engage = &word;
    stage.mode = SoftBypass::latencyMatchedDry;
    TestProcessor p (stereoInOut());
    p.softBypass = &stage;
    p.prepareToPlay (48000.0, 64);

    auto buffer = inputBlock (0, 64);
    const auto input = buffer;
    juce::MidiBuffer midi;
    word = 0;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.flags & 4u, 4u);
    // The render writes nothing as renderFill is empty, so a ramp applied by the stage would show
    // up as a difference.
    for (int j = 0; j < 64; ++j)
        ASSERT_EQ (buffer.getSample (0, j), input.getSample (0, j)); // no audio touched

    word = engaged;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.flags & 4u, 0u);
}

// A 20 ms ramp at 48 kHz lasts 960 samples. Four blocks of 256 make 1024, so both directions run
// to their end inside the counted region.
TEST (SoftBypass, RampingThroughTheCallbackAllocatesNothing)
{
    std::atomic<std::int64_t> word { engaged };
    SoftBypass stage;
    stage.engage = &word;
    stage.mode = SoftBypass::latencyMatchedDry;
    stage.delayedChannels = 2;
    TestProcessor p (stereoInOut());
    p.hostFlags = nullptr;
    p.softBypass = &stage;
    p.prepareToPlay (48000.0, 256);
    p.renderFill = 0.5f;

    auto buffer = inputBlock (0, 256);
    juce::MidiBuffer midi;
    const auto count = countAllocations ([&] {
        for (int block = 0; block < 8; ++block)
        {
            word = block < 4 ? 0 : engaged;
            p.processBlock (buffer, midi);
        }
    });
    EXPECT_EQ (count.total(), 0);
}
} // namespace halvek::test
