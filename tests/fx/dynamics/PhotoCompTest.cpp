// The photo compressor: knob scales, the default curve's figures, the feedback share and the
// clamped colouring.
#include "fx/dynamics/PhotoComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
using S = LinkedSettings;

// The figures fit a quadratic knee 10 dB wide around the threshold. It opens 5 dB below, at -24.6,
// where the reduction is exactly 0; at the threshold it gives 0.687863 x 10 / 8 = 0.859829, and 10
// dB above, past the knee, 10 x 0.687863. Reductions are negative dB.
TEST (PhotoCompTest, DefaultCurveGivesItsFigures)
{
    PhotoComp photo;
    const auto s = photo.settingsNow();
    EXPECT_NEAR (s.thresholdDb, -19.6, 1e-12);
    EXPECT_NEAR (s.slope, 0.687863, 1e-6);
    EXPECT_EQ (photo.gainReductionDb (-24.6f), 0.0f);
    EXPECT_NEAR (photo.gainReductionDb (-19.6f), -0.859829, 1e-5);
    EXPECT_NEAR (photo.gainReductionDb (-9.6f), -6.87863, 1e-5);
}

TEST (PhotoCompTest, KnobsMapOntoTheDetectorSettings)
{
    // A row names the parameters to set, the settings field to read and its value; an empty list
    // checks a default. Slope is 1 - 1/ratio, so 1/3 means 1.5:1 and 0.9 means 10:1. Knob values
    // past either end hold the end figure.
    test::expectSettings<PhotoComp> ({
        {"compression 0", {{PhotoComp::compression, 0.0f}}, &S::thresholdDb, -6.0},
        {"compression 10", {{PhotoComp::compression, 10.0f}}, &S::thresholdDb, -40.0},
        {"slope 0", {{PhotoComp::slope, 0.0f}}, &S::slope, 1.0 / 3.0},
        {"slope 10", {{PhotoComp::slope, 10.0f}}, &S::slope, 0.9},
        {"slope beyond", {{PhotoComp::slope, 14.0f}}, &S::slope, 0.9},
        {"slope below", {{PhotoComp::slope, -1.0f}}, &S::slope, 1.0 / 3.0},
        {"attack 0", {{PhotoComp::attack, 0.0f}}, &S::attack, 0.0005},
        {"attack 10", {{PhotoComp::attack, 10.0f}}, &S::attack, 0.02},
        {"release 0 fast", {{PhotoComp::release, 0.0f}}, &S::releaseFast, 0.015},
        {"release 0 slow", {{PhotoComp::release, 0.0f}}, &S::releaseSlow, 0.2},
        {"release 10 fast", {{PhotoComp::release, 10.0f}}, &S::releaseFast, 0.6},
        {"release 10 slow", {{PhotoComp::release, 10.0f}}, &S::releaseSlow, 8.0},
        {"feedback", {}, &S::feedback, 0.2},
        {"release by reduction", {}, &S::releaseByGr, 0.25},
        {"gain 20", {{PhotoComp::gain, 20.0f}}, &S::outputGain, 10.0},
    });
}

TEST (PhotoCompTest, ColouringMapsItsFiguresAndItsHarmonicsAreThePolynomials)
{
    // The shape is x + 0.035 x^2 - 0.03 x^3, so 0.5 gives 0.5 + 0.00875 - 0.00375. Input is
    // clamped to 1.6 first, which is why 2.0 gives 1.6 + 0.0896 - 0.12288 = 1.56672.
    EXPECT_FLOAT_EQ (ColourStage::shape (0.5f, PhotoComp::colour), 0.505f);
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, PhotoComp::colour), 1.005f);
    EXPECT_FLOAT_EQ (ColourStage::shape (2.0f, PhotoComp::colour), 1.56672f);
    // The largest amplitude stays under the 1.6 clamp; beyond it the output would no longer be the
    // plain polynomial.
    for (const double a : {0.25, 0.5, 1.0, 1.5})
    {
        PhotoComp photo;
        // Mix 0 takes the gain reduction out of the output but leaves the colouring in.
        photo.setParam (PhotoComp::mix, 0.0f);
        photo.prepare (test::kindRate, 480);
        test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { photo.process (c, n, f); }, a,
                                         0.035, 0.03, true, "photo_comp");
    }
}

TEST (PhotoCompTest, FeedbackShareReducesLessThanTheStaticCurve)
{
    PhotoComp photo;
    photo.setParam (PhotoComp::attack, 0.0f);
    photo.prepare (test::kindRate, 512);
    test::Signals x{test::Signal (48000), test::Signal (48000)};
    // Four samples per sign keep the magnitude at 0.5 throughout, so the detector sees a steady
    // level.
    for (std::size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = (i / 4) % 2 == 0 ? 0.5f : -0.5f;
    test::runInBlocks ([&] (float* const* c, int n, int f) { photo.process (c, n, f); }, x, 512);
    const float curve = photo.gainReductionDb ((float)test::toDb (0.5));
    EXPECT_LT (photo.meterValue (0), -2.0f);
    // The static curve gives about (-6.02 + 19.6) x 0.688 = 9.3 dB here. Hearing a fifth of the
    // reduced output, the detector must settle at less, which is a greater negative number.
    EXPECT_GT (photo.meterValue (0), curve);
}
} // namespace
} // namespace halvek::fx
