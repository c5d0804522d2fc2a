// Message-thread hand-overs while an audio thread processes: new responses and set rebuilds reach
// the audio thread by exchange and are freed only on the message thread. Run under TSan and ASan.
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/IrReverb.h"
#include "tests/fx/reverb/ConvolutionOracle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace halvek::fx
{
namespace
{
// Runs `processBlock` on an audio thread until `messageWork` has run `rounds` times here.
template <typename Process, typename Message>
bool runBeside (Process processBlock, Message messageWork, int rounds)
{
    // These flags and the counter are all that the two threads share here. Anything else the two
    // callables touch is shared through the reverb under test.
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            std::vector<float> left (256), right (256);
            std::uint32_t seed = 1;
            while (!stop.load (std::memory_order_acquire))
            {
                for (std::size_t i = 0; i < left.size(); ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    // The top 24 bits of the seed fit a float exactly, so the noise lies in -0.5
                    // up to but not including 0.5. The seed is unsigned and wraps by definition.
                    left[i] = right[i] = (float)(seed >> 8) / 16777216.0f - 0.5f;
                }
                float* channels[] = {left.data(), right.data()};
                processBlock (channels);
                for (float v : left)
                    if (!std::isfinite (v))
                        finite.store (false);
                blocks.fetch_add (1, std::memory_order_relaxed);
            }
        });
    for (int round = 0; round < rounds; ++round)
    {
        messageWork (round);
        const int seen = blocks.load();
        // A block may already be running when the count is read, so waiting for three finished
        // blocks ensures that at least two began after this round's work.
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
    }
    stop.store (true, std::memory_order_release);
    // Joining before the return means the caller's final collectGarbage runs with no audio thread
    // left.
    audio.join();
    return finite.load();
}

TEST (ReverbThreads, IrReverbTakesNewResponsesWhileProcessing)
{
    IrReverb reverb;
    reverb.prepare (48000.0, 256, 2);
    const bool finite = runBeside (
        [&] (float* const* channels) { reverb.process (channels, 2, 256); },
        [&] (int round)
        {
            // Rounds 3, 10, 17 and so on install an empty response. The others cycle through
            // lengths of 2000 to 4000 samples, so both replacement and removal happen during
            // processing.
            if (round % 7 == 3)
                reverb.setResponse ({});
            else
                reverb.setResponse ({test::decayingNoise (2000 + 500 * (round % 5), (std::uint32_t)round)});
            reverb.setParam (IrReverb::mix, (float)(round % 3) / 2.0f);
            reverb.collectGarbage();
        },
        60);
    EXPECT_TRUE (finite);
    reverb.collectGarbage();
}

TEST (ReverbThreads, FdnReverbRebuildsItsSetsWhileProcessing)
{
    FdnReverb reverb;
    reverb.prepare (48000.0, 256, 2);
    const bool finite =
        runBeside ([&] (float* const* channels) { reverb.process (channels, 2, 256); },
                   [&] (int round)
                   {
                       // The scale repeats after 8 rounds and the size after 9, so no pair of the
                       // two recurs within the 25 rounds. The mode is 1 only in rounds 9 and 19,
                       // each time for a single round.
                       reverb.setParam (FdnReverb::shortScaleMin, 0.3f + 0.05f * (float)(round % 8));
                       reverb.setParam (FdnReverb::size, (float)(round % 9) / 8.0f);
                       reverb.setParam (FdnReverb::mode, round % 10 == 9 ? 1.0f : 0.0f);
                       reverb.collectGarbage();
                   },
                   25);
    EXPECT_TRUE (finite);
    reverb.collectGarbage();
}
} // namespace
} // namespace halvek::fx
