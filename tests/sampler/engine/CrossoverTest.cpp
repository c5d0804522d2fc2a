// The band crossover: design limits, and bands that add up to an all-pass of the input.
#include "sampler/dsp/Crossover.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace halvek::sampler
{
namespace
{
TEST (CrossoverTest, SplitFrequenciesAreLimitedTo10HzAnd045OfTheRate)
{
    EXPECT_EQ (Crossover::designFrequency (5.0f, 48000.0f), 10.0f);
    EXPECT_EQ (Crossover::designFrequency (30000.0f, 48000.0f), 21600.0f);
    Crossover c;
    const std::array<float, 3> splits { 500, 2000, 8000 };
    c.prepare (splits.data(), 3, 48000);
    ASSERT_EQ (c.splits.size(), 3u);
    EXPECT_EQ (c.allpasses[0].size(), 2u);
    EXPECT_EQ (c.allpasses[2].size(), 0u);
    EXPECT_EQ (c.allpasses[0][1].frequency, 8000.0f);
}

TEST (CrossoverTest, EachSineLandsInItsBandAndTheBandsSumToItsLevel)
{
    const std::array<float, 3> splits { 500, 2000, 8000 };
    const struct
    {
        double frequency;
        int band;
    } cases[] = { { 100, 0 }, { 1000, 1 }, { 4000, 2 }, { 15000, 3 } };
    for (const auto& c : cases)
    {
        Crossover crossover;
        crossover.prepare (splits.data(), 3, 48000);
        std::array<double, 4> energy {};
        double sumEnergy = 0.0;
        const int frames = 48000;
        for (int i = 0; i < frames; ++i)
        {
            std::array<float, 4> bands {};
            crossover.process ((float) std::sin (2.0 * 3.14159265358979323846 * c.frequency * i / 48000.0), bands.data());
            if (i < frames / 2)
                continue;
            double sum = 0.0;
            for (std::size_t b = 0; b < 4; ++b)
            {
                energy[b] += bands[b] * bands[b];
                sum += bands[b];
            }
            sumEnergy += sum * sum;
        }
        const auto strongest = std::max_element (energy.begin(), energy.end()) - energy.begin();
        EXPECT_EQ (strongest, c.band) << c.frequency;
        // A sine has mean square 0.5; the summed bands keep it (an all-pass response).
        EXPECT_NEAR (sumEnergy / (frames / 2), 0.5, 0.01) << c.frequency;
    }
}
} // namespace
} // namespace halvek::sampler
