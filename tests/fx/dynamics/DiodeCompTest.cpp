// The diode compressor: its two stages' settings, the limiter switch, the reading-dependent
// colouring, a limiter switched off leaving no old reading, and bypass clearing both readings.
#include "fx/dynamics/DiodeComp.h"

#include "tests/fx/dynamics/LinkedKindChecks.h"

#include <gtest/gtest.h>

namespace halvek::fx
{
namespace
{
// Processes the signal in place, block by block. Afterwards the meters hold the reading of the
// last block, which the tests rely on.
void run (DiodeComp& comp, test::Signals& x, int block = 480)
{
    test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, x, block);
}

// A square wave with a period of eight samples, equal in both channels. Its constant magnitude
// gives the detectors a steady level.
test::Signals square (int frames, float amplitude)
{
    test::Signals x{test::Signal ((std::size_t)frames), test::Signal ((std::size_t)frames)};
    for (std::size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = (i / 4) % 2 == 0 ? amplitude : -amplitude;
    return x;
}

TEST (DiodeCompTest, StagesTakeTheirSettingsFromTheOwnersParameters)
{
    struct Case
    {
        const char* name;
        test::Edits edits;
        bool limiterStage;
        // A pointer to member lets one loop check any double field of the settings.
        double LinkedSettings::*field;
        double expected;
    };
    using S = LinkedSettings;
    // Thresholds are the parameter minus 18 dB: -20 gives -38 and 10 gives -8. The limiter's
    // parameter is first held between 4 and 15, so 15.9 gives -3 and 1 gives -14. A slope is 1 - 1
    // / ratio, so 5/6 stands for 6:1.
    const Case cases[] = {
        {"comp threshold default", {}, false, &S::thresholdDb, -24.0},
        {"comp threshold -20", {{DiodeComp::compThreshold, -20.0f}}, false, &S::thresholdDb, -38.0},
        {"comp threshold 10", {{DiodeComp::compThreshold, 10.0f}}, false, &S::thresholdDb, -8.0},
        {"ratio default", {}, false, &S::slope, 2.0 / 3.0},
        {"ratio 0", {{DiodeComp::ratio, 0.0f}}, false, &S::slope, 1.0 / 3.0},
        {"ratio 4", {{DiodeComp::ratio, 4.0f}}, false, &S::slope, 5.0 / 6.0},
        {"ratio 2.5", {{DiodeComp::ratio, 2.5f}}, false, &S::slope, 0.75},
        {"comp recovery A1 share", {{DiodeComp::compRecovery, 4.0f}}, false, &S::fastShare, 0.6},
        {"comp recovery A2 slow", {{DiodeComp::compRecovery, 5.0f}}, false, &S::releaseSlow, 5.0},
        {"comp recovery 0", {{DiodeComp::compRecovery, 0.0f}}, false, &S::releaseFast, 0.1},
        {"comp knee", {}, false, &S::kneeDb, 6.0},
        {"comp attack", {}, false, &S::attack, 0.003},
        {"limit threshold 15.9", {{DiodeComp::limitThreshold, 15.9f}}, true, &S::thresholdDb, -3.0},
        {"limit threshold 4", {{DiodeComp::limitThreshold, 4.0f}}, true, &S::thresholdDb, -14.0},
        {"limit threshold below", {{DiodeComp::limitThreshold, 1.0f}}, true, &S::thresholdDb, -14.0},
        {"limit slope", {}, true, &S::slope, 0.98},
        {"limit knee", {}, true, &S::kneeDb, 1.0},
        {"limit recovery 3", {{DiodeComp::limitRecovery, 3.0f}}, true, &S::releaseFast, 0.8},
        {"limit recovery 0", {{DiodeComp::limitRecovery, -2.0f}}, true, &S::releaseSlow, 0.05},
        {"rectifier", {}, true, &S::detectorPower, 1.0},
    };
    for (const auto& c : cases)
    {
        DiodeComp comp;
        test::applyEdits (comp, c.edits);
        // The edits go to the owner, and the stage works its settings out from the owner's
        // parameters, so this also checks the link between the two.
        const auto s = (c.limiterStage ? comp.limiter() : comp.compressor()).settingsNow();
        EXPECT_NEAR (s.*c.field, c.expected, 1e-12) << c.name;
    }
    DiodeComp comp;
    comp.setParam (DiodeComp::mix, 0.25f);
    // Mix belongs to the compressor stage; the limiter stays fully wet whatever its value.
    EXPECT_EQ (comp.compressor().settingsNow().mix, 0.25f);
    EXPECT_EQ (comp.limiter().settingsNow().mix, 1.0f);
}

TEST (DiodeCompTest, LimiterRunsOnlyBelowTheTopOfItsRange)
{
    EXPECT_FALSE (DiodeComp::limiterSwitchedOn (16.0f));
    // The switching point lies between 15.9 and 15.99, slightly under the top of the range, so a
    // value that just misses 16 still counts as off.
    EXPECT_FALSE (DiodeComp::limiterSwitchedOn (15.99f));
    EXPECT_TRUE (DiodeComp::limiterSwitchedOn (15.9f));
    EXPECT_TRUE (DiodeComp::limiterSwitchedOn (4.0f));

    DiodeComp comp;
    // At its default the limiter is switched off, so the combined curve is the compressor's alone.
    EXPECT_FLOAT_EQ (comp.gainReductionDb (0.0f), comp.compressor().gainReductionDb (0.0f));
    comp.setParam (DiodeComp::limitThreshold, 4.0f);
    const float gc = comp.compressor().gainReductionDb (10.0f);
    // The stages work in series: the limiter sees the level after the compressor, 10 + gc, and the
    // two gains add in dB. Evaluating the limiter at 10 would overstate its share.
    EXPECT_FLOAT_EQ (comp.gainReductionDb (10.0f), gc + comp.limiter().gainReductionDb (10.0f + gc));
    EXPECT_LT (comp.limiter().gainReductionDb (10.0f + gc), -1.0f);
}

TEST (DiodeCompTest, ColouringGrowsWithTheCombinedReading)
{
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, DiodeComp::colourFor (0.0f, 1.0f)), 1.002f);
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, DiodeComp::colourFor (-18.0f, 1.0f)), 1.017f);
    // The same result as at -18 dB: the colouring has reached its full amount there and does not
    // grow with deeper reduction.
    EXPECT_FLOAT_EQ (ColourStage::shape (1.0f, DiodeComp::colourFor (-40.0f, 1.0f)), 1.017f);
    // The gain of 10 drives 0.2 to 2 and, in the next check, 5 to 50. Both exceed the shaper's
    // input limit of 1.6 and so give the same output.
    EXPECT_NEAR (ColourStage::shape (0.2f, DiodeComp::colourFor (0.0f, 10.0f)), 1.598976f, 1e-6f);
    EXPECT_NEAR (ColourStage::shape (5.0f, DiodeComp::colourFor (0.0f, 10.0f)), 1.598976f, 1e-6f);
}

TEST (DiodeCompTest, HarmonicsFollowThePolynomialOfTheReading)
{
    for (const float threshold : {10.0f, -6.0f, -20.0f})
        for (const double a : {0.25, 0.5})
        {
            // The reading of a steady tone in whole-period blocks, from a first run.
            const auto make = [threshold]
            {
                // Mix 0 lets the dry signal through the compressor while its detector still reads
                // a reduction. The harmonics then come from the colouring alone, whose amount
                // follows that reading.
                auto comp = std::make_unique<DiodeComp>();
                comp->setParam (DiodeComp::mix, 0.0f);
                comp->setParam (DiodeComp::compThreshold, threshold);
                comp->prepare (test::kindRate, 480);
                return comp;
            };
            auto first = make();
            test::Signals x{test::sine (96000, 1000.0, test::kindRate, a),
                            test::sine (96000, 1000.0, test::kindRate, a)};
            run (*first, x);
            const float reading = first->meterValue (0);
            const auto shape = DiodeComp::colourFor (reading, 1.0f);
            // The coefficients depend on a reading known only after a run, so a second, identical
            // compressor is measured against the values the first one gave.
            auto comp = make();
            test::expectPolynomialHarmonics ([&] (float* const* c, int n, int f) { comp->process (c, n, f); },
                                             a, shape.e, shape.k, true,
                                             "diode_609 reading " + std::to_string (reading));
            if (threshold < 0.0f)
            {
                // With the lower thresholds the tone must really be compressed, otherwise the case
                // would repeat the colouring of an idle compressor.
                EXPECT_LT (reading, -1.0f);
            }
        }
}

TEST (DiodeCompTest, SquaresSettleOnTheStaticCurveColouringIncluded)
{
    // 16 leaves the limiter off and 6 switches it on, so the curve is checked with one stage and
    // with two.
    for (const float limit : {16.0f, 6.0f})
        for (const double levelDb : {-40.0, -20.0, -6.0, 0.0})
        {
            DiodeComp comp;
            comp.setParam (DiodeComp::limitThreshold, limit);
            comp.setParam (DiodeComp::gain, 3.0f);
            comp.prepare (test::kindRate, 512);
            const double a = std::pow (10.0, levelDb / 20.0);
            const double odd = test::settledSquareOddPart (
                [&] (float* const* c, int n, int f) { comp.process (c, n, f); }, a, 512);
            // Has to come after the run, because the colouring depends on the settled meter
            // reading. Its second argument is a linear gain, so the 3 dB are converted to about
            // 1.41.
            const auto shape = DiodeComp::colourFor (comp.meterValue (0), (float)std::pow (10.0, 3.0 / 20.0));
            // Rebuilds the level at the shaper: input, static gain of the stages, then drive, held
            // at the shaper's limit of 1.6. The polynomial's odd part of this value is what the
            // settled square should show.
            const double v = std::min (
                1.6, a * std::pow (10.0, comp.gainReductionDb ((float)levelDb) / 20.0) * shape.drive);
            EXPECT_NEAR (test::toDb (odd / a), test::toDb (test::oddPartOfColour (v, shape.e, shape.k) / a),
                         0.1)
                << limit << " at " << levelDb;
        }
}

TEST (DiodeCompTest, ALimiterSwitchedOffReadsZeroAndBypassClearsBothReadings)
{
    DiodeComp comp;
    comp.setParam (DiodeComp::limitThreshold, 4.0f);
    comp.setParam (DiodeComp::compThreshold, 10.0f);
    comp.prepare (test::kindRate, 480);
    auto x = square (9600, 0.9f);
    run (comp, x);
    const float both = comp.meterValue (0);
    const float limiterReading = comp.limiter().meterValue (0);
    EXPECT_LT (limiterReading, -1.0f);
    // The combined meter is the sum of both stages' readings in dB.
    EXPECT_FLOAT_EQ (both, comp.compressor().meterValue (0) + limiterReading);

    comp.setParam (DiodeComp::limitThreshold, 16.0f);
    // The buffer was processed in place, so a fresh square is needed. One block is enough for the
    // switched-off limiter to drop its old reading; a leftover would keep adding to the combined
    // meter and the colouring.
    x = square (480, 0.9f);
    run (comp, x);
    EXPECT_FALSE (comp.limiterRunning());
    EXPECT_EQ (comp.limiter().meterValue (0), 0.0f);
    EXPECT_EQ (comp.meterValue (0), comp.compressor().meterValue (0));
    // The colouring's amount follows the compressor alone.
    const auto shape = DiodeComp::colourFor (comp.compressor().meterValue (0), 1.0f);
    EXPECT_FLOAT_EQ (shape.e, DiodeComp::colourFor (comp.meterValue (0), 1.0f).e);

    // Switched on again so that the limiter has a reading for bypass to clear.
    comp.setParam (DiodeComp::limitThreshold, 4.0f);
    x = square (9600, 0.9f);
    run (comp, x);
    EXPECT_LT (comp.limiter().meterValue (0), -1.0f);
    comp.processBypassed();
    EXPECT_EQ (comp.meterValue (0), 0.0f);
    EXPECT_EQ (comp.limiter().meterValue (0), 0.0f);
    // Even after prepare the compressor offers no meter cell of its own; its reading comes from
    // meterValue.
    EXPECT_EQ (comp.meterBuffer (0), nullptr);
}

TEST (DiodeCompTest, MixZeroPassesTheCompressorButTheRestStillActs)
{
    DiodeComp comp;
    comp.setParam (DiodeComp::mix, 0.0f);
    comp.prepare (test::kindRate, 480);
    auto x = square (4800, 0.02f); // -34 dB: under the compressor's knee, so the reading is 0
    const float in = x[0][0];
    run (comp, x);
    // With no reduction and the limiter off by default, what remains is the colouring at its
    // smallest amount.
    EXPECT_FLOAT_EQ (x[0][0], ColourStage::shape (in, DiodeComp::colourFor (0.0f, 1.0f)));

    // Loud: the compressor reads a reduction but passes the dry signal; the colouring grows.
    DiodeComp loud;
    loud.setParam (DiodeComp::mix, 0.0f);
    // Puts the stage's threshold at -38 dB, some 32 dB under this square, so a deep reading is
    // certain although the dry signal passes.
    loud.setParam (DiodeComp::compThreshold, -20.0f);
    loud.prepare (test::kindRate, 480);
    auto y = square (4800, 0.5f);
    run (loud, y);
    EXPECT_LT (loud.meterValue (0), -5.0f);
    const auto shape = DiodeComp::colourFor (loud.meterValue (0), 1.0f);
    // Frame 4792 starts the last positive half and 4796 the last negative one. Half their
    // difference cancels any offset and the polynomial's even part, leaving the odd part to
    // compare.
    const double odd = (y[0][4792] - y[0][4796]) / 2.0;
    EXPECT_NEAR (odd, test::oddPartOfColour (0.5, shape.e, shape.k), 2e-3);
}

TEST (DiodeCompTest, EveryParameterCallMakesBothStagesRefresh)
{
    DiodeComp comp;
    comp.prepare (test::kindRate, 64);
    test::Signals x{test::Signal (64, 0.0f), test::Signal (64, 0.0f)};
    run (comp, x, 64);
    comp.setParam (DiodeComp::limitThreshold, 10.0f);
    // A stage's parameter 0 goes up by one with each call on the owner, valid index or not. Two
    // calls therefore leave 2 in both snapshots, and that change is what makes the stages refresh.
    comp.setParam (7, 3.0f); // no parameter, still a refresh of both stages
    run (comp, x, 64);
    EXPECT_EQ (comp.compressor().snapshot()[0], 2.0f);
    EXPECT_EQ (comp.limiter().snapshot()[0], 2.0f);
    // The new limiter threshold has arrived too: 10 - 18 = -8 dB.
    EXPECT_EQ (comp.limiter().settings().thresholdDb, -8.0);
    EXPECT_EQ (comp.latencySamples(), 0);
}
} // namespace
} // namespace halvek::fx
