// The whole-frame delay against a plain model: every frame comes out `delay` frames later (capped
// at the ring's length minus one and at 16384), whatever the ring size, the block sizes and where
// the ring's write position stands, and a delay below 1 only records.
#include "sampler/engine/DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
TEST (DelayLineTest, EveryFrameComesOutTheCappedDelayLater)
{
    struct Case
    {
        int ringSize, delay;
    };
    const Case cases[] = { { 2, 1 }, { 3, 2 }, { 7, 3 }, { 100, 1 }, { 100, 50 }, { 100, 99 }, { 100, 250 },
                           { 1000, 64 }, { 1000, 65 }, { 1000, 937 }, { 20000, 17000 } };
    std::mt19937 random (7);
    for (const auto c : cases)
    {
        DelayLine line;
        line.ring.assign ((std::size_t) c.ringSize, 0.0f);
        const int effective = std::min (c.delay, std::min (16384, c.ringSize - 1));

        std::vector<float> input;
        std::vector<float> output;
        for (int block = 0; block < 60; ++block)
        {
            // Block sizes from one frame to beyond the ring, so both positions wrap inside blocks.
            const int frames = 1 + (int) (random() % (unsigned) (2 * c.ringSize + 130));
            std::vector<float> buffer ((std::size_t) frames);
            for (auto& x : buffer)
                x = (float) input.size() + 1.0f, input.push_back ((float) input.size() + 1.0f);
            DelayLine::process (line, buffer.data(), frames, c.delay);
            output.insert (output.end(), buffer.begin(), buffer.end());
        }
        for (std::size_t i = 0; i < output.size(); ++i)
        {
            const float expected = i < (std::size_t) effective ? 0.0f : input[i - (std::size_t) effective];
            ASSERT_EQ (output[i], expected) << "ring " << c.ringSize << ", delay " << c.delay << ", frame " << i;
        }
    }
}

TEST (DelayLineTest, ADelayBelowOneRecordsForALaterDelay)
{
    DelayLine line;
    line.ring.assign (10, 0.0f);
    std::vector<float> recorded { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
    auto untouched = recorded;
    DelayLine::process (line, recorded.data(), (int) recorded.size(), 0);
    EXPECT_EQ (recorded, untouched);

    // The ring holds the last ten frames: 4 ... 13, so a delay of 4 next gives 10, 11, 12, 13.
    std::vector<float> next { 20, 21, 22, 23, 24, 25 };
    DelayLine::process (line, next.data(), (int) next.size(), 4);
    EXPECT_EQ (next, (std::vector<float> { 10, 11, 12, 13, 20, 21 }));
}
} // namespace
} // namespace halvek::sampler
