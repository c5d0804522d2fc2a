// Lanes run together through their crossovers equal, to the bit, each lane split sample by sample.
#include "sampler/dsp/CrossoverLanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace halvek::sampler
{
namespace
{
struct LanesCase
{
    int lanes;
    int frames;
    int longestRun;   // runs of 1 .. longestRun frames, varying, carry the states across calls
    bool mixedSplits; // every third lane splits at two points only, every lane at its own frequencies
};

std::vector<float> noise (std::size_t count, std::uint32_t seed)
{
    std::vector<float> x (count);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float)(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

class CrossoverLanesTest : public ::testing::TestWithParam<LanesCase>
{
};

TEST_P (CrossoverLanesTest, LanesTogetherEqualEachLaneSplitSampleBySample)
{
    const auto& t = GetParam();
    const auto lanes = (std::size_t)t.lanes;
    std::vector<Crossover> together (lanes), single (lanes);
    std::vector<std::vector<float>> x (lanes), expected (lanes);
    std::vector<std::array<float, 4>> offsets (lanes);
    for (std::size_t l = 0; l < lanes; ++l)
    {
        const float shift = t.mixedSplits ? 1.0f + 0.1f * (float)l : 1.0f;
        const std::array<float, 3> splits{500 * shift, 2000 * shift, 8000 * shift};
        const int count = t.mixedSplits && l % 3 == 2 ? 2 : 3;
        together[l].prepare (splits.data(), count, 48000);
        single[l].prepare (splits.data(), count, 48000);
        x[l] = noise ((std::size_t)t.frames, 11u + (std::uint32_t)l);
        offsets[l] = {-0.5f + 0.1f * (float)l, 0.25f, -0.125f * (float)l, 0.75f - 0.2f * (float)l};
        expected[l].resize (x[l].size());
        for (std::size_t i = 0; i < x[l].size(); ++i)
        {
            float bands[4] = {};
            single[l].process (x[l][i], bands);
            const auto& o = offsets[l];
            expected[l][i] =
                x[l][i] + (bands[0] * o[0] + bands[1] * o[1] + bands[2] * o[2] + bands[3] * o[3]);
        }
    }

    std::vector<Crossover*> splitters;
    for (auto& c : together)
        splitters.push_back (&c);
    std::vector<float*> at (lanes);
    for (int from = 0, call = 0; from < t.frames; ++call)
    {
        const int n = std::min (t.frames - from, 1 + (call * 37 + 5) % t.longestRun);
        for (std::size_t l = 0; l < lanes; ++l)
            at[l] = x[l].data() + from;
        addBandOffsetsTogether (splitters.data(), at.data(), t.lanes, n, offsets.data());
        from += n;
    }

    for (std::size_t l = 0; l < lanes; ++l)
    {
        for (std::size_t i = 0; i < x[l].size(); ++i)
            ASSERT_EQ (x[l][i], expected[l][i]) << "lane " << l << ", sample " << i;
        for (std::size_t k = 0; k < single[l].splits.size(); ++k)
            EXPECT_EQ (together[l].splits[k].state, single[l].splits[k].state)
                << "lane " << l << ", split " << k;
        for (std::size_t k = 0; k < single[l].allpasses.size(); ++k)
            for (std::size_t j = 0; j < single[l].allpasses[k].size(); ++j)
                EXPECT_EQ (together[l].allpasses[k][j].state, single[l].allpasses[k][j].state)
                    << "lane " << l;
    }
}

INSTANTIATE_TEST_SUITE_P (LaneCountsAndRuns, CrossoverLanesTest,
                          ::testing::Values (LanesCase{1, 300, 31, false}, LanesCase{2, 700, 32, false},
                                             LanesCase{3, 257, 97, false}, LanesCase{4, 2048, 2048, false},
                                             LanesCase{5, 700, 64, false}, LanesCase{6, 1000, 65, false},
                                             LanesCase{8, 513, 7, false}, LanesCase{8, 700, 130, true},
                                             LanesCase{6, 400, 32, true}, LanesCase{4, 1, 1, false}));

// Runs of no frames leave lanes and states alone.
TEST (CrossoverLanesEmptyRun, LeavesLanesAndStatesAlone)
{
    const std::array<float, 3> splits{500, 2000, 8000};
    std::array<Crossover, 2> c;
    for (auto& s : c)
    {
        s.prepare (splits.data(), 3, 48000);
        s.splits[1].state[2] = 0.5f;
    }
    std::array<Crossover*, 2> splitters{&c[0], &c[1]};
    float a = 1.0f, b = 2.0f;
    std::array<float*, 2> lanes{&a, &b};
    const std::array<std::array<float, 4>, 2> offsets{};
    addBandOffsetsTogether (splitters.data(), lanes.data(), 2, 0, offsets.data());
    EXPECT_EQ (a, 1.0f);
    EXPECT_EQ (b, 2.0f);
    EXPECT_EQ (c[1].splits[1].state[2], 0.5f);
}
} // namespace
} // namespace halvek::sampler
