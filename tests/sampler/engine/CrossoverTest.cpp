// The band crossover: design limits, and bands that add up to an all-pass of the input.
#include "sampler/dsp/Crossover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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
// Run processing of band offsets gives, bit for bit, the per-sample split and the weighted sum, and
// leaves the splitter in the same state, for three splits and for fewer.
TEST (CrossoverTest, BandOffsetsOverARunMatchSampleBySampleSplitting)
{
    const std::array<float, 3> splits { 500, 2000, 8000 };
    for (const int count : { 3, 2, 1 })
    {
        Crossover run, single;
        run.prepare (splits.data(), count, 48000);
        single.prepare (splits.data(), count, 48000);
        std::vector<float> x (700), expected (700);
        std::uint32_t noise = 5;
        for (auto& v : x)
        {
            noise = noise * 1664525u + 1013904223u;
            v = (float) (noise >> 8) / 8388608.0f - 1.0f;
        }
        const std::array<float, 4> offsets { -0.5f, 0.25f, -0.125f, 0.75f };
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            float bands[4] = {};
            single.process (x[i], bands);
            expected[i] = x[i] + (bands[0] * offsets[0] + bands[1] * offsets[1] + bands[2] * offsets[2] + bands[3] * offsets[3]);
        }
        // Runs of uneven length: the states carry across them.
        for (std::size_t from = 0; from < x.size();)
        {
            const int n = std::min ((int) (x.size() - from), 1 + (int) (from % 97));
            run.addBandOffsets (x.data() + from, n, offsets);
            from += (std::size_t) n;
        }
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], expected[i]) << count << " splits, sample " << i;
        for (std::size_t k = 0; k < run.splits.size(); ++k)
            EXPECT_EQ (run.splits[k].state, single.splits[k].state);
    }
}
} // namespace
} // namespace halvek::sampler
