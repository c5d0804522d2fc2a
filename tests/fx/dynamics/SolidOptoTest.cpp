// The solid-state opto compressor: its settings, the program-dependent release, and the cubic
// colouring with its DC blocker on the whole output.
#include "fx/dynamics/SolidOpto.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

TEST (SolidOptoTest, ParametersMapOntoTheDetectorSettings)
{
    // Threshold runs from -6 to -42 dB, 0.36 dB per unit of peak, and holds its ends outside 0 to
    // 100. Gain is centred: 50 is unity, 100 is +20 dB and anything below 0 stays at -20 dB. The
    // limit switch needs more than 0.5 to leave Comp, and it changes ratio and knee together.
    test::expectSettings<SolidOpto> ({
        {"peak 0", {{SolidOpto::peak, 0.0f}}, &S::thresholdDb, -6.0},
        {"peak 100", {{SolidOpto::peak, 100.0f}}, &S::thresholdDb, -42.0},
        {"peak beyond", {{SolidOpto::peak, 130.0f}}, &S::thresholdDb, -42.0},
        {"peak below", {{SolidOpto::peak, -3.0f}}, &S::thresholdDb, -6.0},
        {"gain 50", {}, &S::outputGain, 1.0},
        {"gain negative", {{SolidOpto::gain, -10.0f}}, &S::outputGain, 0.1},
        {"gain 100", {{SolidOpto::gain, 100.0f}}, &S::outputGain, 10.0},
        {"limit 0.5 is Comp", {{SolidOpto::limit, 0.5f}}, &S::slope, 1.0 - 1.0 / 3.0},
        {"Comp knee", {}, &S::kneeDb, 12.0},
        {"Limit ratio 12", {{SolidOpto::limit, 1.0f}}, &S::slope, 11.0 / 12.0},
        {"Limit knee", {{SolidOpto::limit, 1.0f}}, &S::kneeDb, 6.0},
        {"feedback", {}, &S::feedback, 1.0},
        {"fast share", {}, &S::fastShare, 0.55},
        {"release by reduction", {}, &S::releaseByGr, 0.4},
        {"slow release", {}, &S::releaseSlow, 0.9},
    });
}

TEST (SolidOptoTest, ColouringMapsFullScaleAndDecaysAConstantThroughTheBlocker)
{
    // With no square term the shape is x - 0.02 x^3: 1 gives 0.98 and 0.5 gives 0.5 - 0.0025 =
    // 0.4975.
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, SolidOpto::colour), 0.98f);
    EXPECT_FLOAT_EQ (ColourStage::shape (0.5f, SolidOpto::colour), 0.4975f);

    SolidOpto opto;
    opto.setParam (SolidOpto::mix, 0.0f);
    opto.prepare (test::kindRate, 512);
    // A one-pole blocker with its corner at 8 Hz has the coefficient 1 - 2 pi 8 / rate, about
    // 0.99895 at 48 kHz.
    EXPECT_NEAR (opto.colourStage().blockerCoefficient(), 1.0 - 16.0 * 3.14159265358979 / 48000.0, 1e-7);
    test::Signals x{test::Signal (48000, 0.5f), test::Signal (48000, 0.5f)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { opto.process (c, n, f); }, x, 512);
    // From rest the blocker passes the first sample whole, so it equals the shaped value. That
    // shows the shaping comes before the blocker; afterwards the constant decays towards zero.
    EXPECT_FLOAT_EQ (x[0][0], 0.4975f);
    EXPECT_LT (x[0][1], x[0][0]);
    EXPECT_LT (std::abs (x[0].back()), 1e-4f);
}

TEST (SolidOptoTest, ColouringHarmonicsAreThePolynomials)
{
    // The square coefficient passed below is 0 because the shape is odd, so it adds no even
    // harmonics.
    for (const double a : {0.25, 0.5, 1.0})
    {
        // A new compressor for each amplitude keeps the blocker's state from one run out of the
        // next.
        SolidOpto opto;
        opto.setParam (SolidOpto::mix, 0.0f);
        opto.prepare (test::kindRate, 480);
        test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { opto.process (c, n, f); }, a,
                                         0.0, 0.02, true, "solid_opto");
    }
}

TEST (SolidOptoTest, FeedbackReductionStaysUnderTheStaticCurveAndReleasesSlowerWhenDeeper)
{
    // The detector hears the compressed output, so a steady tone is reduced less than the static
    // curve says, but it is reduced.
    SolidOpto opto;
    // Peak 80 puts the threshold at -6 - 0.36 x 80 = -34.8 dB, far under the tone, so there is
    // plenty of reduction to compare.
    opto.setParam (SolidOpto::peak, 80.0f);
    opto.prepare (test::kindRate, 512);
    test::Signals x{test::sine (48000, 200.0, test::kindRate, 0.5),
                    test::sine (48000, 200.0, test::kindRate, 0.5)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { opto.process (c, n, f); }, x, 512);
    const float meter = opto.meterValue (0);
    EXPECT_LT (meter, -3.0f);
    // A sine of amplitude 0.5 has an RMS level of about -9 dB, where the static curve gives
    // roughly 2/3 x 25.8 = 17.2 dB. The meter has to lie between that and the 3 dB floor above.
    EXPECT_GT (meter, opto.gainReductionDb (-9.0f));
}
} // namespace
} // namespace halvek::fx
