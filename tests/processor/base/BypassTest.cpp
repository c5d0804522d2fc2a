// The host-bypassed path: latency-matched delay lines, their crossfade when the latency changes,
// and the bypassed block before any prepare.
#include "tests/processor/base/TestProcessor.h"

#include "tests/support/ResidentPages.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvek::test
{
namespace
{
// A signal whose every sample tells where it came from: sample g of the stream is g % 97 + 1.
float source (long g)
{
    return g < 0 ? 0.0f : (float)(g % 97 + 1);
}

// Feeds `numSamples` samples of the stream, starting at sample `first`, through the bypassed path
// on every channel of a buffer, and returns the buffer.
juce::AudioBuffer<float> bypassed (TestProcessor& p, long first, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < numSamples; ++j)
            buffer.setSample (c, j, source (first + j));
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
    return buffer;
}
} // namespace

TEST (HostBypass, WithNoLatencyTheInputPassesUnchanged)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    for (long block = 0; block < 3; ++block)
    {
        const auto out = bypassed (p, block * 512, 512);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 512; ++j)
                ASSERT_EQ (out.getSample (c, j), source (block * 512 + j));
    }
}

TEST (HostBypass, FirstBlockAfterPrepareJumpsToTheReportedLatency)
{
    TestProcessor p;
    p.setLatencySamples (100);
    p.prepareToPlay (48000.0, 512);
    const auto out = bypassed (p, 0, 512);
    for (int j = 0; j < 512; ++j)
        ASSERT_EQ (out.getSample (1, j), source (j - 100)) << j;
}

TEST (HostBypass, LatencyChangeWhilePrimedCrossfadesOver256Samples)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    bypassed (p, 0, 512);

    p.setLatencySamples (100);
    const auto out = bypassed (p, 512, 512);
    for (int j = 0; j < 512; ++j)
    {
        const long g = 512 + j;
        const float progress = j < 256 ? (float)j / 256.0f : 1.0f;
        const float expected = (1.0f - progress) * source (g) + progress * source (g - 100);
        ASSERT_NEAR (out.getSample (0, j), expected, 1.0e-4f) << j;
    }

    // Once faded the line stays at the new delay.
    const auto next = bypassed (p, 1024, 64);
    for (int j = 0; j < 64; ++j)
        ASSERT_EQ (next.getSample (0, j), source (1024 + j - 100));
}

TEST (HostBypass, LatencyChangeDuringAFadeRestartsFromTheOldTarget)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    bypassed (p, 0, 512);
    p.setLatencySamples (100);
    bypassed (p, 512, 128); // half-way through the fade to 100

    p.setLatencySamples (40);
    const auto out = bypassed (p, 640, 256);
    for (int j = 0; j < 256; ++j)
    {
        const long g = 640 + j;
        const float progress = (float)j / 256.0f;
        const float expected = (1.0f - progress) * source (g - 100) + progress * source (g - 40);
        ASSERT_NEAR (out.getSample (0, j), expected, 1.0e-4f) << j;
    }
}

TEST (HostBypass, LatencyLongerThanTheLineIsLimitedToIt)
{
    TestProcessor p;
    p.setLatencySamples (5000);
    p.prepareToPlay (1000.0, 64); // the lines hold one second: 1001 samples
    const auto out = bypassed (p, 0, 1100, 1);
    for (int j = 0; j < 1100; ++j)
        ASSERT_EQ (out.getSample (0, j), source (j - 1000)) << j;
}

TEST (HostBypass, ChannelsBeyondTheLinesPassThroughUntouched)
{
    TestProcessor p; // one stereo output: two lines
    p.setLatencySamples (10);
    p.prepareToPlay (48000.0, 64);
    const auto out = bypassed (p, 0, 64, 3);
    for (int j = 0; j < 64; ++j)
    {
        ASSERT_EQ (out.getSample (0, j), source (j - 10));
        ASSERT_EQ (out.getSample (2, j), source (j));
    }
}

TEST (HostBypass, BlocksBeforeAnyPrepareAllocateNothingAndKeepTheirDelay)
{
    TestProcessor p;
    p.setLatencySamples (10);
    ASSERT_FALSE (p.isPrepared());

    std::vector<juce::AudioBuffer<float>> buffers (2, juce::AudioBuffer<float> (2, 64));
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 64; ++j)
                buffers[(size_t)b].setSample (c, j, source (b * 64 + j));
    juce::MidiBuffer midi;

    const auto count = countAllocations (
        [&]
        {
            for (auto& buffer : buffers)
                p.processBlockBypassed (buffer, midi);
        });
    EXPECT_EQ (count.total(), 0);

    // The second block continues the first block's delayed signal.
    for (int b = 0; b < 2; ++b)
        for (int j = 0; j < 64; ++j)
            ASSERT_EQ (buffers[(size_t)b].getSample (0, j), source (b * 64 + j - 10)) << b << ":" << j;
}

TEST (HostBypass, PreparedBypassedBlocksAllocateNothingThroughALatencyChange)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    auto count = countAllocations ([&] { p.processBlockBypassed (buffer, midi); });
    p.setLatencySamples (300); // the host hears of it on the message thread
    count.allocations += countAllocations (
                             [&]
                             {
                                 p.processBlockBypassed (buffer, midi);
                                 p.processBlockBypassed (buffer, midi);
                             })
                             .total();
    EXPECT_EQ (count.total(), 0);
}

// Live, a line's pages are present for the ring its latency needs (the audio thread must not fault
// them in), not for the whole second it could hold.
// The standalone application's player never bypasses: there the lines stay untouched zero pages.
TEST (HostBypass, LiveLinesArePresentForTheRingTheLatencyNeeds)
{
    ASSERT_EQ (::sysconf (_SC_PAGESIZE), 4096);
    const auto pagesOf = [] (const ProcessorBase::BypassLine& line)
    { return residentWholePages (line.buffer.data(), line.buffer.size() * sizeof (float)); };
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        std::size_t shortest, longest; // pages for a 4096-sample ring and for 30001 samples
    };
    const Case cases[] = {{juce::AudioProcessor::wrapperType_VST3, 4, 30},
                          {juce::AudioProcessor::wrapperType_Standalone, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.wrapper));
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        TestProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        p.prepareToPlay (48000.0, 512);
        ASSERT_EQ (p.bypassLineSet().size(), 2u);
        for (const auto& line : p.bypassLineSet())
            EXPECT_EQ (pagesOf (line), c.shortest);
        p.prepareBypassLatency (30000);
        for (const auto& line : p.bypassLineSet())
            EXPECT_EQ (pagesOf (line), c.longest);
        p.prepareBypassLatency (100); // a shorter latency keeps the longer ring
        p.setNonRealtime (true);
        p.setNonRealtime (false);
        for (const auto& line : p.bypassLineSet())
            EXPECT_EQ (pagesOf (line), c.longest);
        if (c.longest > 0)
        {
            bypassed (p, 0, 512); // writes within the ring made present
            for (const auto& line : p.bypassLineSet())
                EXPECT_EQ (pagesOf (line), c.longest);
        }
    }
}

// A latency longer than the ring: the ring grows where it would wrap, and the delay fades to the
// latency once the ring holds that much history, with every sample before, during and after the
// fade the stream delayed as it should be. With the pages made present first (the processor's own
// report) or not (a latency set straight on the base), at an even and an odd block size, without
// allocating.
TEST (HostBypass, ALatencyBeyondTheRingGrowsItAndTheDelayFollowsWithNothingLost)
{
    constexpr int latency = 10000;
    for (const bool presentFirst : {true, false})
        for (const int blockSize : {512, 37})
        {
            SCOPED_TRACE (::testing::Message()
                          << "present first " << presentFirst << ", block " << blockSize);
            TestProcessor p;
            p.prepareToPlay (48000.0, 512);
            constexpr long changeAt = 6000; // past the first wrap of the 4096-sample ring
            constexpr long total = 48000;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            std::vector<float> out;
            out.reserve ((std::size_t) (total + blockSize));
            long g = 0;
            const auto counted = countAllocations (
                [&]
                {
                    while (g < total)
                    {
                        if (g <= changeAt && changeAt < g + blockSize)
                        {
                            if (presentFirst)
                                p.prepareBypassLatency (latency);
                            p.setLatencySamples (latency);
                        }
                        for (int c = 0; c < 2; ++c)
                            for (int j = 0; j < blockSize; ++j)
                                buffer.setSample (c, j, source (g + j));
                        p.processBlockBypassed (buffer, midi);
                        for (int j = 0; j < blockSize; ++j)
                            out.push_back (buffer.getSample (1, j));
                        g += blockSize;
                    }
                });
            if (presentFirst)
                EXPECT_EQ (counted.total(), 0);

            // The output first leaves the undelayed stream one sample into the fade.
            long start = 0;
            while (start < (long)out.size() && out[(std::size_t)start] == source (start))
                ++start;
            --start;
            ASSERT_GE (start, changeAt - blockSize);
            // The ring first grows at a wrap (within 4096 samples), then holds the latency's
            // history within its new length again.
            ASSERT_LE (start, changeAt + 4096 + 2 * latency);
            for (long k = start; k < (long)out.size(); ++k)
            {
                const float progress = std::min ((float)(k - start) / 256.0f, 1.0f);
                const float expected = (1.0f - progress) * source (k) + progress * source (k - latency);
                ASSERT_NEAR (out[(std::size_t)k], expected, 1.0e-3f) << k;
            }
        }
}
} // namespace halvek::test
