// Every detector-linked kind's gainReductionDb over -80..+20 dB against the textbook soft knee
// of its settings, with knee curvature, input gain and mix folded in as the kinds' curves do.
#include "tests/fx/dynamics/LinkedFixture.h"
#include "tests/fx/dynamics/LinkedKindCases.h"
#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
// Recomputes a kind's static curve from its own settings record and sweeps the kind's reported
// curve against it. Since the settings come from settingsNow, these tests check how the curve is
// evaluated, not how parameters map to settings. expectCurve does this for kinds with a single
// curve, while the diode test chains the same oracle twice, once per stage.
double expectedCurveDb (const LinkedSettings& s, double level)
{
    // The floor of 1e-9, or -180 dB, keeps the logarithm finite for an input gain of 0.
    const double gIn = 20.0 * std::log10 (std::max (1e-9, s.inputGain));
    // A slope of 1 or more has no finite positive ratio, so it is kept away from the division and
    // contributes no knee reduction.
    double g = s.slope >= 1.0
                   ? 0.0
                   : test::standardKneeGainDb (level + gIn, s.thresholdDb, 1.0 / (1.0 - s.slope), s.kneeDb);
    g += s.kneeCurve * g * g / 24.0;
    const double mix = s.mix;
    return 20.0 * std::log10 (mix * std::pow (10.0, (gIn + g) / 20.0) + (1.0 - mix));
}

// Uses a fresh kind without prepare: the curve and settings must follow from the parameters alone.
template <typename Kind> void expectCurve (const test::Edits& edits, const std::string& name)
{
    Kind kind;
    test::applyEdits (kind, edits);
    const auto s = kind.settingsNow();
    for (double level = -80.0; level <= 20.0; level += 0.5)
        ASSERT_NEAR (kind.gainReductionDb ((float)level), expectedCurveDb (s, level), 5e-5)
            << name << " at " << level;
}

TEST (LinkedKindsCurveTest, EachKindsCurveIsTheStandardSoftKneeOfItsSettings)
{
    expectCurve<VcaComp> ({}, "vca_160");
    expectCurve<VcaComp> ({{VcaComp::overeasy, 1.0f}, {VcaComp::ratio, 10.0f}, {VcaComp::mix, 0.6f}},
                          "vca_160 soft");
    expectCurve<SolidOpto> ({}, "solid_opto");
    expectCurve<SolidOpto> ({{SolidOpto::limit, 1.0f}, {SolidOpto::peak, 90.0f}}, "solid_opto limit");
    expectCurve<DistComp> ({}, "dist_comp");
    expectCurve<DistComp> ({{DistComp::input, 35.0f}, {DistComp::ratio, 7.0f}}, "dist_comp nuke");
    expectCurve<BroadcastComp> ({{BroadcastComp::ratio, 4.0f}}, "broadcast_comp");
    expectCurve<DynaComp> ({{DynaComp::ratio, 8.0f}}, "dyna_430 comp");
    expectCurve<DynaComp> ({{DynaComp::mode, 1.0f}}, "dyna_430 limit");
    expectCurve<ThrustComp> ({{ThrustComp::knee, 2.0f}}, "thrust_comp");
    expectCurve<VariMu> ({}, "vari_mu");
    expectCurve<VariMu> ({{VariMu::input, 12.0f}, {VariMu::mix, 0.5f}}, "vari_mu driven");
    expectCurve<PhotoComp> ({}, "photo_comp");
    expectCurve<PhotoComp> ({{PhotoComp::slope, 10.0f}, {PhotoComp::compression, 10.0f}}, "photo_comp steep");

    // Expand mode is checked at one level only, 0 dB, where it must leave the signal alone,
    // instead of against the soft-knee oracle.
    DynaComp expand;
    expand.setParam (DynaComp::mode, 2.0f);
    EXPECT_EQ (expand.gainReductionDb (0.0f), 0.0f);
}

TEST (LinkedKindsCurveTest, DiodeCurveIsTheCompressorThenTheLimiterAtTheLevelItLeaves)
{
    DiodeComp diode;
    diode.setParam (DiodeComp::limitThreshold, 6.0f);
    diode.setParam (DiodeComp::ratio, 4.0f);
    const auto comp = diode.compressor().settingsNow();
    const auto limit = diode.limiter().settingsNow();
    for (double level = -80.0; level <= 20.0; level += 0.5)
    {
        const double gc = expectedCurveDb (comp, level);
        // The limiter's curve is read at the level the compressor leaves, and the two gains add in
        // dB: at level 10 with gc = -4 the limiter is evaluated at 6.
        ASSERT_NEAR (diode.gainReductionDb ((float)level), gc + expectedCurveDb (limit, level + gc), 1e-4)
            << level;
    }
}
} // namespace
} // namespace halvek::fx
