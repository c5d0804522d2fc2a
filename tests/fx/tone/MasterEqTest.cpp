// The master equaliser: zero knobs pass every voicing unchanged, the "Kontakt" peak figure, the
// "Graphic" solution against its normal equations built here, and the "API" bands' Q and glide.
#include "fx/tone/MasterEq.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace halvek::fx
{
namespace
{
// Plays noise or an impulse through freshly created equaliser modules and compares the output, or
// the band state read back through a cast to MasterEq, with values worked out here. Signals are
// processed in place, so a test that needs the input afterwards keeps its own copy. The graphic
// solver is called directly instead, and its gains are judged by the band model in graphicBandDb.
// No module outlives its test, so the tests can run in any order.
constexpr double masterEqRate = 48000.0;
using M = MasterEq::Param;

test::Signals noise (int frames, unsigned seed)
{
    // The fixed seed repeats the same samples on every run, and one generator fills both channels
    // in turn, so left and right differ.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    test::Signals x{test::Signal ((std::size_t)frames), test::Signal ((std::size_t)frames)};
    for (auto& c : x)
        for (auto& v : c)
            v = u (random);
    return x;
}

TEST (MasterEqTest, EveryVoicingPassesZeroKnobsUnchanged)
{
    for (const float voicing : {0.0f, 1.0f, 2.0f})
    {
        auto eq = test::createKind ("master_eq", {{M::voicing, voicing}});
        const auto dry = noise (9600, 4);
        auto x = dry;
        test::runKind (*eq, x, 512);
        // Exact comparison, not a tolerance: a band at 0 dB must not even add rounding error.
        EXPECT_EQ (x, dry) << voicing;
    }
}

TEST (MasterEqTest, KontaktSixDecibelsOnBandOnePeaksNearThreePointSevenEight)
{
    for (const float knob : {6.0f, -6.0f})
    {
        auto eq = test::createKind ("master_eq", {{M::voicing, 1}, {M::g250, knob}});
        constexpr int length = 1 << 15;
        test::Signals x{test::Signal (length), test::Signal (length)};
        // A unit impulse makes the output the impulse response, whose transform gives the level at
        // any frequency.
        x[0][0] = x[1][0] = 1.0f;
        test::runKind (*eq, x, 512);
        const std::vector<double> h (x[0].begin(), x[0].end());
        double extreme = 0.0;
        // Steps of 0.2 % find the peak wherever it falls; comparing absolute levels but storing
        // the signed one lets the same loop serve boost and cut.
        for (double f = 100.0; f <= 700.0; f *= 1.002)
        {
            const double level = test::dB (test::dft (h, f, masterEqRate));
            if (std::abs (level) > std::abs (extreme))
                extreme = level;
        }
        EXPECT_NEAR (extreme, std::copysign (3.78, knob), 0.01) << knob;
        EXPECT_NEAR (test::dB (test::dft (h, 0.0, masterEqRate)), 0.0, 0.01); // a bell: unity at DC
    }
    // Its Q is very broad: about 0.233.
    const auto p = MasterEq::kontaktPrototype (1, 6.0);
    // The bell's gain splits evenly between its zero and pole Q, so their geometric mean gives the
    // Q without it.
    EXPECT_NEAR (std::sqrt (p.zeroQ * p.poleQ), 0.233, 0.001);
}

// The graphic bands' analog responses in dB, from their definitions, for a band at `gainDb`.
double graphicBandDb (int band, double gainDb, double f)
{
    const double centres[] = {60, 250, 600, 2000, 5000, 12000};
    const double a = std::pow (10.0, gainDb / 40.0);
    double fz, qz, fp, qp, k = 1.0;
    if (band == 0 || band == 5)
    {
        const double corner = band == 0 ? 130.0 : 8000.0;
        // Spreads zero and pole corners around the nominal one by a ratio of a, which is worth
        // gainDb at the shelf's end. At 6 dB, a is 1.41, so the low shelf has zeros near 154.5 Hz
        // and poles near 109.4 Hz.
        const double up = band == 0 ? std::sqrt (a) : 1.0 / std::sqrt (a);
        fz = corner * up;
        fp = corner / up;
        qz = qp = 1.0 / std::sqrt (2.0);
        // The high shelf's zeros lie below its poles, which alone would cut the bottom; a squared
        // lifts that back to 0 dB and leaves gainDb at the top.
        k = band == 5 ? a * a : 1.0;
    }
    else
    {
        // The bell's width follows the distance between its neighbours, which is why the end
        // bands, having only one, are shelves. For band 1 the ratio 600 / 60 gives r of 2.99 and q
        // of 0.70.
        const double r = std::pow (centres[band + 1] / centres[band - 1], 0.475);
        const double q = 0.8 * std::sqrt (r) / (r - 1.0);
        fz = fp = centres[band];
        qz = q / a;
        qp = q * a;
    }
    const double num = k * k * (std::pow (fz * fz - f * f, 2) + std::pow (f * fz / qz, 2));
    const double den = std::pow (fp * fp - f * f, 2) + std::pow (f * fp / qp, 2);
    return 10.0 * std::log10 (num / den);
}

TEST (MasterEqTest, GraphicSolutionSatisfiesItsNormalEquations)
{
    // A single knob, mixed signs, all knobs equal, and gains small enough to reach the 0.5 dB
    // fallback below.
    const MasterEq::Gains cases[] = {
        {0, 0, 5, 0, 0, 0}, {-5, 2.5, 0, 4, -1, 5}, {5, 5, 5, 5, 5, 5}, {0.3, -0.2, 0, 0, 0.1, 0}};
    for (const auto& t : cases)
    {
        // The result for 3 is checked against band shapes taken at the result for 2, because a
        // band's shape in dB changes with its gain.
        const auto before = MasterEq::solveGraphic (t, 2);
        const auto g = MasterEq::solveGraphic (t, 3);
        const auto& f = MasterEq::graphicFrequencies();
        // The target curve: flat to 60 Hz, linear in dB between centres, flat above 12 kHz.
        const double centres[] = {60, 250, 600, 2000, 5000, 12000};
        std::vector<double> target;
        for (const double fj : f)
        {
            if (fj <= 60.0)
                target.push_back (t[0]);
            else if (fj >= 12000.0)
                target.push_back (t[5]);
            else
            {
                int i = 0;
                while (fj > centres[i + 1] * (1.0 + 1e-12))
                    ++i;
                // Interpolates over log frequency: in the first case, 1095 Hz is halfway from 600
                // to 2000 Hz, so its target is halfway from 5 to 0, or 2.5 dB.
                const double fraction = std::log (fj / centres[i]) / std::log (centres[i + 1] / centres[i]);
                target.push_back (t[(std::size_t)i] + (t[(std::size_t)i + 1] - t[(std::size_t)i]) * fraction);
            }
        }
        std::vector<std::array<double, 6>> b (f.size());
        for (int i = 0; i < 6; ++i)
        {
            // Dividing by a gain near 0 would be ill-conditioned, so such a band takes its shape
            // from 1 dB.
            const double reference = std::abs (before[(std::size_t)i]) > 0.5 ? before[(std::size_t)i] : 1.0;
            for (std::size_t j = 0; j < f.size(); ++j)
                b[j][(std::size_t)i] = graphicBandDb (i, reference, f[j]) / reference;
        }
        for (std::size_t i = 0; i < 6; ++i)
        {
            double gradient = 0.0;
            for (std::size_t j = 0; j < f.size(); ++j)
            {
                double fitted = 0.0;
                for (std::size_t k = 0; k < 6; ++k)
                    fitted += b[j][k] * g[k];
                // At the least-squares minimum the error is orthogonal to each band's shape, so
                // this sum must vanish for every band.
                gradient += b[j][i] * (fitted - target[j]);
            }
            EXPECT_NEAR (gradient, 0.0, 1e-9) << "band " << i;
        }
    }
}

TEST (MasterEqTest, GraphicWithOneKnobEnablesItsNeighboursToo)
{
    auto eq = test::createKind ("master_eq", {{M::voicing, 2}, {M::g600, 6}});
    auto x = noise (512, 2);
    test::runKind (*eq, x, 512);
    const auto& master = dynamic_cast<const MasterEq&> (*eq);
    EXPECT_TRUE (master.direct (2).enabled);
    // The fit spreads one knob over overlapping bands, so neighbours whose own knobs are at 0 must
    // run too.
    EXPECT_TRUE (master.direct (1).enabled);
    EXPECT_TRUE (master.direct (3).enabled);
}

TEST (MasterEqTest, ApiBellQFollowsTheGainAndBandsGlideEvenWhenTheHostAsksToJump)
{
    auto eq = test::createKind ("master_eq", {{M::g600, 3}, {M::g2k, -3}});
    const auto& master = dynamic_cast<const MasterEq&> (*eq);
    auto x = noise (512, 3);
    test::runKind (*eq, x, 512);
    // Boost and cut of 3 dB give the same Q, while the untouched band 1 rests at 0.5.
    EXPECT_FLOAT_EQ (master.band (2).targets().q.current, 1.0f);
    EXPECT_FLOAT_EQ (master.band (3).targets().q.current, 1.0f);
    EXPECT_FLOAT_EQ (master.band (1).targets().q.current, 0.5f);

    eq->setParam (M::g250, 6.0f);
    BlockContext jump;
    jump.rampMode = 1;
    // The block must stay shorter than the glide, or the ramp would be over before it is checked.
    auto y = noise (64, 4);
    test::runKind (*eq, y, 64, jump);
    EXPECT_TRUE (master.band (1).targets().gainRamping());
    EXPECT_LT (master.band (1).targets().gainDb.current, 6.0f);
}
} // namespace
} // namespace halvek::fx
