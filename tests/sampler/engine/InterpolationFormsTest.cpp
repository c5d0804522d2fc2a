// The forms of the interpolating read a processor may take (512-bit, 256-bit with fused
// multiply-adds, SSE) at every table of every quality: each against the interpolation computed in
// double precision, and against each other.
#include "sampler/dsp/CpuFeatures.h"
#include "sampler/engine/ResampleAvx512.h"
#include "sampler/engine/SampleCursor.h"
#include "sampler/engine/SincTable.h"

#include "tests/sampler/engine/FloatSamples.h"
#include "tests/sampler/engine/InterpolationOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace halvek::sampler
{
namespace
{
using testing::floatSample;
using testing::interpolationOracle;
using testing::noise;

struct Form
{
    const char* name;
    bool avx512;
    bool wide;
};

// Only the forms this processor runs: a form it lacks falls back to a narrower one.
std::vector<Form> formsHere()
{
    std::vector<Form> forms{{"SSE", false, false}};
    if (cpuFeatures().avx2 && cpuFeatures().fma)
        forms.push_back ({"256-bit", false, true});
    if (cpuFeatures().avx512)
        forms.push_back ({"512-bit", true, true});
    return forms;
}

// The number of phase rows the frames [0, count) of a read from `position` at `speed` fall in.
int phaseRowsMet (double position, double speed, int count)
{
    std::vector<bool> seen (SincTable::phases);
    for (int g = 0; g < count; ++g)
        seen[(std::size_t)testing::phaseRowOf (position, speed, g)] = true;
    return (int)std::count (seen.begin(), seen.end(), true);
}

// A speed ratio the chooser gives table `index` of a windowed-sinc set for (a little below the top
// of the index's quarter semitone, the first 13, or semitone; below 1 for the first), moved up in
// small steps until `count` frames from `position` meet every phase row.
double speedOfTable (int index, double position, int count)
{
    double speed =
        index == 0 ? 0.7713 : std::pow (2.0, (index <= 12 ? index / 4.0 - 0.07 : index - 9 - 0.3) / 12.0);
    while (phaseRowsMet (position, speed, count) < SincTable::phases)
        speed *= 1.0000373;
    return speed;
}

// `count` frames of every channel from `position` at `speed`, read in calls of `pieces` frames;
// each output is followed by guard floats, which must stay NaN.
constexpr int guard = 16;
std::vector<std::vector<float>> readInPieces (const SampleData& sample, const SincTable& table,
                                              double position, double speed, int count, int pieces)
{
    SampleCursor cursor{&sample, &table, speed, position};
    std::vector<std::vector<float>> out (sample.channels.size(),
                                         std::vector<float> ((std::size_t) (count + guard), NAN));
    for (int done = 0; done < count;)
    {
        const int n = std::min (pieces, count - done);
        std::vector<float> scratch ((std::size_t)resampleScratchFloats (cursor, n), NAN);
        std::vector<float*> outputs;
        for (auto& o : out)
            outputs.push_back (o.data() + done);
        renderResampled (cursor, outputs.data(), n, scratch.data(), nullptr);
        done += n;
    }
    return out;
}

class InterpolationFormsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        allowAvx512Reads (true);
        allowWideReads (true);
    }
};

TEST_F (InterpolationFormsTest, EveryFormMatchesTheDoublePrecisionInterpolationAtEveryTableAndPhase)
{
    // Three channels: rows of a read share each kernel. Long enough for 6000 frames four times
    // faster than the source.
    constexpr int count = 6000;
    const auto sample = floatSample ({noise (26000, 11), noise (26000, 12), noise (26000, 13)});
    const auto forms = formsHere();
    double worstOracle = 0.0, worstBetween = 0.0;
    for (int quality = 0; quality < resamplingQualities; ++quality)
    {
        const auto& set = sincTableSet (quality);
        for (int index = 0; index < (int)set.size(); ++index)
        {
            // The start before the sample: its first frames read silence before frame 0.
            const double position = -20.3 + 0.011 * index;
            const double speed = speedOfTable (quality == 0 ? 5 : index, position, count);
            const SincTable& table = *set[(std::size_t)index];
            ASSERT_EQ (chooseSincTable (set, speed), &table) << "quality " << quality << " table " << index;

            std::vector<std::vector<std::vector<float>>> outputs;
            for (const Form& form : forms)
            {
                allowAvx512Reads (form.avx512);
                allowWideReads (form.wide);
                // 509 frames a call: every call ends in a run of 13 frames.
                outputs.push_back (readInPieces (sample, table, position, speed, count, 509));
            }
            for (std::size_t c = 0; c < sample.channels.size(); ++c)
                for (int g = 0; g < count + guard; ++g)
                {
                    const double expected =
                        interpolationOracle (sample.channels[c].floats, table, position, speed, g);
                    for (std::size_t f = 0; f < forms.size(); ++f)
                    {
                        const float got = outputs[f][c][(std::size_t)g];
                        if (g >= count)
                        {
                            ASSERT_TRUE (std::isnan (got)) << forms[f].name << " wrote past the read";
                            continue;
                        }
                        worstOracle = std::max (worstOracle, std::fabs (got - expected));
                        ASSERT_NEAR (got, expected, 5e-7)
                            << forms[f].name << " quality " << quality << " table " << index << " channel "
                            << c << " frame " << g;
                        const float first = outputs[0][c][(std::size_t)g];
                        worstBetween = std::max (worstBetween, (double)std::fabs (got - first));
                    }
                }
        }
    }
    // Sums of up to 64 products of noise within +-0.5: the forms part by a few roundings of their
    // larger partial sums, below -120 dBFS.
    EXPECT_LT (worstBetween, 1e-6);
    std::printf ("worst against the oracle %.3g, between the forms %.3g\n", worstOracle, worstBetween);
}
} // namespace
} // namespace halvek::sampler
