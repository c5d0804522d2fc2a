// The vari-mu compressor: the curving knee's figures, the time table, settling onto the curve,
// and the colouring at the level before the output gain.
#include "fx/dynamics/VariMu.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

// The knee opens 9 dB under the -18 dB threshold, and at or below -27 the result is exactly 0.
// Above it the curve keeps steepening: from -18 to -9 the reduction grows by 4.29 dB, from -9 to 0
// by 6.79 dB, so no straight line can replace it.
TEST (VariMuTest, DefaultCurveGivesItsFigures)
{
    VariMu mu;
    EXPECT_EQ (mu.gainReductionDb (-27.0f), 0.0f);
    EXPECT_EQ (mu.gainReductionDb (-40.0f), 0.0f);
    EXPECT_NEAR (mu.gainReductionDb (-18.0f), -1.275785, 1e-5);
    EXPECT_NEAR (mu.gainReductionDb (-9.0f), -5.562563, 1e-5);
    EXPECT_NEAR (mu.gainReductionDb (0.0f), -12.35025, 1e-5);
}

TEST (VariMuTest, ParametersMapOntoTheDetectorSettings)
{
    // Threshold falls 3 dB per unit from -6. Time picks the nearest row, with 2.5 going up to row
    // 3 and values outside 0 to 5 taking the end rows. Input and output are in dB, and an input of
    // -30 is held at -10 dB.
    test::expectSettings<VariMu> ({
        {"threshold 0", {{VariMu::threshold, 0.0f}}, &S::thresholdDb, -6.0},
        {"threshold 4", {}, &S::thresholdDb, -18.0},
        {"threshold 10", {{VariMu::threshold, 10.0f}}, &S::thresholdDb, -36.0},
        {"time 2.4 is row 2", {{VariMu::time, 2.4f}}, &S::releaseFast, 2.0},
        {"time 2.5 is row 3", {{VariMu::time, 2.5f}}, &S::releaseFast, 5.0},
        {"time below 0", {{VariMu::time, -2.0f}}, &S::releaseFast, 0.3},
        {"time above 5", {{VariMu::time, 9.0f}}, &S::fastShare, 0.5},
        {"row 4 share", {{VariMu::time, 4.0f}}, &S::fastShare, 0.6},
        {"row 4 slow", {{VariMu::time, 4.0f}}, &S::releaseSlow, 10.0},
        {"row 3 attack", {{VariMu::time, 3.0f}}, &S::attack, 0.0008},
        {"input 20", {{VariMu::input, 20.0f}}, &S::inputGain, 10.0},
        {"input below", {{VariMu::input, -30.0f}}, &S::inputGain, std::pow (10.0, -0.5)},
        {"output 10", {{VariMu::output, 10.0f}}, &S::outputGain, std::pow (10.0, 0.5)},
        {"knee curve", {}, &S::kneeCurve, -0.6},
    });
}

TEST (VariMuTest, ColouringShapesAtTheLevelBeforeTheOutputGain)
{
    const auto unity = VariMu::colourAt (1.0f);
    // At unity the shape is x + 0.06 x^2 - 0.03 x^3, so 0.5 gives 0.5 + 0.015 - 0.00375. Input 2.0
    // is clamped to 1.6 first and gives 1.63072.
    EXPECT_FLOAT_EQ (ColourStage::shape (0.5f, unity), 0.51125f);
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, unity), 1.03f);
    EXPECT_FLOAT_EQ (ColourStage::shape (2.0f, unity), 1.63072f);
    const float h = (float)std::pow (10.0, 0.5);
    // The level is divided by the output gain h before shaping and multiplied back after. An input
    // of h is therefore shaped as 1 and gives 3.16228 x 1.03 = 3.25715.
    EXPECT_NEAR (ColourStage::shape (3.16228f, VariMu::colourAt (h)), 3.25715f, 1e-4f);
}

TEST (VariMuTest, ColouringHarmonicsAreThePolynomials)
{
    for (const double outputDb : {0.0, 10.0, -12.0})
        for (const double a : {0.25, 0.5, 1.0})
        {
            VariMu mu;
            mu.setParam (VariMu::mix, 0.0f);
            mu.setParam (VariMu::output, (float)outputDb);
            mu.prepare (test::kindRate, 480);
            // At mix 0 the dry sample meets h (r + e r^2 - k r^3) with r = x / h.
            const double h = std::pow (10.0, outputDb / 20.0);
            // Past 1.6 the clamp acts and the polynomial no longer describes the output. At -12 dB
            // h is about 0.251, so amplitude 0.25 runs at r = 0.995 but 0.5 is skipped at r =
            // 1.99.
            if (a / h > 1.6)
                continue;
            // Multiplying out h (r + e r^2 - k r^3) in terms of x leaves x unchanged and divides e
            // by h and k by h^2.
            test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { mu.process (c, n, f); }, a,
                                             0.06 / h, 0.03 / (h * h), true,
                                             "vari_mu output " + std::to_string (outputDb));
        }
}

TEST (VariMuTest, SquaresSettleOnTheStaticCurveColouringIncluded)
{
    for (const float output : {0.0f, 6.0f})
    {
        const double h = std::pow (10.0, output / 20.0);
        test::expectSquaresSettleOnTheCurve<VariMu> (
            {{VariMu::output, output}, {VariMu::time, 0.0f}},
            [h] (double v)
            {
                // The expected value repeats the order of the colouring: back to the level before
                // the output gain, clamp, then shape. Leaving out h would be right only for the 0
                // dB case; at 6 dB it is about 1.995.
                const double r = std::clamp (v / h, -1.6, 1.6);
                return test::oddPartOfColour (r, 0.06, 0.03, h);
            },
            "vari_mu");
    }
}
} // namespace
} // namespace halvek::fx
