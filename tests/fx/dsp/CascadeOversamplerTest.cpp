// The cascade oversampler at factors 2, 4 and 8: up then down is symmetric about exactly 25
// base-rate samples with unity DC gain, the passband comes back unchanged, images of the up path
// and components above the base band in the down path are rejected, and a cleared instance is
// silent. Measured on the samples here, in double.
#include "fx/dsp/CascadeOversampler.h"

#include "tests/fx/support/Measure.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;
constexpr double cascadeOversamplerRate = 48000.0;

CascadeOversampler make (int factor)
{
    CascadeOversampler os;
    os.setFactor (factor, CascadeOversampler::padFor (factor));
    os.clear();
    return os;
}

// Amplitude of the component at `hz` of x sampled at `fs`, over a whole number of its periods.
double amplitude (const std::vector<double>& x, std::size_t from, double hz, double fs)
{
    std::complex<double> sum;
    const std::size_t count = x.size() - from;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -2.0 * pi * hz * (double)n / fs);
    return 2.0 * std::abs (sum) / (double)count;
}

class CascadeFactorTest : public ::testing::TestWithParam<int>
{
};

TEST_P (CascadeFactorTest, ImpulseUpAndDownIsSymmetricAboutExactlyTwentyFiveSamplesWithUnityDcGain)
{
    const int factor = GetParam();
    auto os = make (factor);
    EXPECT_EQ (os.factor(), factor);
    std::vector<double> response;
    double up[CascadeOversampler::maxFactor];
    for (int i = 0; i < 80; ++i)
    {
        os.up (i == 0 ? 1.0 : 0.0, up);
        response.push_back (os.down (up));
    }
    EXPECT_EQ (test::symmetryCentre (response, 1e-14), CascadeOversampler::latency);
    EXPECT_EQ (std::max_element (response.begin(), response.end()) - response.begin(), 25);
    // The stages' polyphase halves sum to a half only within the windowing: 0.002 dB.
    EXPECT_NEAR (std::accumulate (response.begin(), response.end(), 0.0), 1.0, 2.5e-4);
}

TEST_P (CascadeFactorTest, PassbandSineComesBackDelayedAndUnchanged)
{
    const int factor = GetParam();
    auto os = make (factor);
    const auto x = test::sine (4800, 7000.0, cascadeOversamplerRate, 0.5);
    double up[CascadeOversampler::maxFactor];
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        os.up (x[i], up);
        const double y = os.down (up);
        if (i >= 200)
            worst = std::max (worst, std::abs (y - x[i - 25]));
    }
    EXPECT_LT (worst, 0.5 * 0.005); // within 0.5 % of the amplitude
}

TEST_P (CascadeFactorTest, ImagesOfTheUpPathAreRejected)
{
    const int factor = GetParam();
    auto os = make (factor);
    const double hz = 9000.0, fs = cascadeOversamplerRate * factor;
    std::vector<double> raised;
    double up[CascadeOversampler::maxFactor];
    for (int i = 0; i < 9600; ++i)
    {
        os.up (std::sin (2.0 * pi * hz * i / cascadeOversamplerRate), up);
        raised.insert (raised.end(), up, up + factor);
    }
    const std::size_t from = 200 * (std::size_t)factor;
    EXPECT_NEAR (20.0 * std::log10 (amplitude (raised, from, hz, fs)), 0.0, 0.05);
    for (int k = 1; k < factor; ++k)
        for (const double image : {k * cascadeOversamplerRate - hz, k * cascadeOversamplerRate + hz})
            if (image < fs / 2)
            {
                EXPECT_LT (20.0 * std::log10 (amplitude (raised, from, image, fs)), -39.0) << image;
            }
}

TEST_P (CascadeFactorTest, ContentAboveTheBaseBandIsRejectedOnTheWayDown)
{
    const int factor = GetParam();
    auto os = make (factor);
    const double fs = cascadeOversamplerRate * factor;
    for (const double hz : {0.62 * cascadeOversamplerRate, 0.9 * cascadeOversamplerRate, 0.45 * fs})
    {
        os.clear();
        std::vector<double> lowered;
        double block[CascadeOversampler::maxFactor];
        for (int i = 0; i < 9600; ++i)
        {
            for (int j = 0; j < factor; ++j)
                block[j] = std::sin (2.0 * pi * hz * (i * factor + j) / fs);
            lowered.push_back (os.down (block));
        }
        // Whatever folds back lands at |hz - m rate|: the whole residue counts.
        double energy = 0.0;
        for (std::size_t i = 200; i < lowered.size(); ++i)
            energy += lowered[i] * lowered[i];
        const double residueDb = 10.0 * std::log10 (energy / (double)(lowered.size() - 200) / 0.5);
        EXPECT_LT (residueDb, -39.0) << hz;
    }
}

TEST_P (CascadeFactorTest, ClearedInstanceIsExactlySilentForSilentInput)
{
    auto os = make (GetParam());
    double up[CascadeOversampler::maxFactor];
    for (int i = 0; i < 50; ++i)
    {
        os.up (0.7 * std::sin (i), up);
        os.down (up);
    }
    os.clear();
    const auto count = halvek::test::countAllocations (
        [&]
        {
            for (int i = 0; i < 100; ++i)
            {
                os.up (0.0, up);
                for (int j = 0; j < GetParam(); ++j)
                    ASSERT_EQ (up[j], 0.0);
                ASSERT_EQ (os.down (up), 0.0);
            }
        });
    EXPECT_EQ (count.total(), 0);
}

INSTANTIATE_TEST_SUITE_P (Factors, CascadeFactorTest, ::testing::Values (2, 4, 8));

TEST (CascadeOversamplerTest, PadsMakeUpWhatEachCascadeLacks)
{
    EXPECT_EQ (CascadeOversampler::padFor (2), 8);
    EXPECT_EQ (CascadeOversampler::padFor (4), 6);
    EXPECT_EQ (CascadeOversampler::padFor (8), 6);
    CascadeOversampler fresh;
    EXPECT_EQ (fresh.factor(), 4);
    EXPECT_EQ (fresh.pad(), 6);
}
} // namespace
} // namespace halvek::fx
