// The 512-bit form of the interpolating read: against the interpolation computed in double
// precision from the same table rows, against the 256-bit form it stands in for, and the same
// floats wherever its scratch lies and however its frames are split into reads.
#include "sampler/engine/ResampleAvx512.h"
#include "sampler/dsp/CpuFeatures.h"
#include "sampler/engine/SampleCursor.h"
#include "sampler/engine/SincTable.h"

#include "tests/sampler/engine/FloatSamples.h"
#include "tests/sampler/engine/InterpolationOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace halvek::sampler
{
namespace
{
using testing::floatSample;
using testing::interpolationOracle;
using testing::noise;

// Reads `count` frames of every channel in calls of `pieces` frames, with the scratch `skew`
// floats into its buffer.
std::vector<std::vector<float>> read (const SampleData& sample, const SincTable& table, double position,
                                      double speed, int count, int pieces, int skew)
{
    SampleCursor cursor{&sample, &table, speed, position};
    const auto channels = sample.channels.size();
    std::vector<std::vector<float>> out (channels, std::vector<float> ((std::size_t)count));
    for (int done = 0; done < count;)
    {
        const int n = std::min (pieces, count - done);
        std::vector<float> scratch ((std::size_t) (resampleScratchFloats (cursor, n) + skew), NAN);
        std::vector<float*> outputs;
        for (auto& o : out)
            outputs.push_back (o.data() + done);
        renderResampled (cursor, outputs.data(), n, scratch.data() + skew, nullptr);
        done += n;
    }
    return out;
}

class ResampleAvx512Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!cpuFeatures().avx512)
            GTEST_SKIP() << "no AVX-512 on this processor";
    }
    void TearDown() override { allowAvx512Reads (true); }
};

TEST_F (ResampleAvx512Test, ReadsMatchTheDoublePrecisionInterpolationAndTheNarrowForm)
{
    const auto sample = floatSample ({noise (6000, 3), noise (6000, 5)});
    double worstOracle = 0.0, worstNarrow = 0.0;
    for (const int quality : {2, 3})
        for (const double speed : {0.77, 1.189207115, 2.9, 13.3, 21.7})
            for (const double position : {-40.3, 0.0, 517.41})
            {
                const auto* table = chooseSincTable (sincTableSet (quality), speed);
                ASSERT_TRUE (avx512Reads (table->width()));
                const int count = std::min (512, (int)((6000.0 - position) / speed) - 40);
                allowAvx512Reads (true);
                const auto wide = read (sample, *table, position, speed, count, count, 0);
                allowAvx512Reads (false);
                const auto narrow = read (sample, *table, position, speed, count, count, 0);
                allowAvx512Reads (true);
                for (std::size_t c = 0; c < 2; ++c)
                    for (int g = 0; g < count; ++g)
                    {
                        const double expected =
                            interpolationOracle (sample.channels[c].floats, *table, position, speed, g);
                        worstOracle = std::max (worstOracle, std::fabs (wide[c][(std::size_t)g] - expected));
                        worstNarrow = std::max (worstNarrow, (double)std::fabs (wide[c][(std::size_t)g] -
                                                                                narrow[c][(std::size_t)g]));
                        ASSERT_NEAR (wide[c][(std::size_t)g], expected, 5e-7)
                            << "quality " << quality << " speed " << speed << " position " << position
                            << " frame " << g;
                    }
            }
    // Sums of 32 or 64 products of noise within +-0.5: a few float roundings of the larger partial
    // sums, far below the 1e-6 the render allows.
    EXPECT_LT (worstNarrow, 1e-6);
    EXPECT_GT (worstOracle, 0.0);
    std::printf ("worst against the oracle %.3g, against the 256-bit form %.3g\n", worstOracle, worstNarrow);
}

TEST_F (ResampleAvx512Test, FramesDoNotDependOnTheScratchOrOnHowTheReadIsSplit)
{
    const auto sample = floatSample ({noise (4000, 9)});
    for (const int quality : {2, 3})
        // Speeds and a start of few binary digits: every position is exact however the read is split.
        for (const double speed : {0.625, 1.1875, 3.75})
        {
            const auto* table = chooseSincTable (sincTableSet (quality), speed);
            const int count = 700;
            const auto whole = read (sample, *table, 100.3125, speed, count, count, 0);
            for (const int skew : {1, 5, 13})
                EXPECT_EQ (read (sample, *table, 100.3125, speed, count, count, skew), whole)
                    << "quality " << quality << " speed " << speed << " skew " << skew;
            for (const int pieces : {1, 3, 17, 64, 333})
                EXPECT_EQ (read (sample, *table, 100.3125, speed, count, pieces, pieces % 7), whole)
                    << "quality " << quality << " speed " << speed << " pieces " << pieces;
        }
}
} // namespace
} // namespace halvek::sampler
