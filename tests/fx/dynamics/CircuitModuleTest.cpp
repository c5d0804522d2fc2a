// The circuit module template: parameter cells and settings refresh, the gain-reduction meter and
// its cell, bad input samples and blocks longer than the prepared maximum.
#include "fx/dynamics/CircuitModule.h"

#include "tests/fx/dynamics/CircuitFixture.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halvek::fx
{
namespace
{
constexpr double circuitModuleRate = 48000.0;

// Flat side chain and hard knee at -30 dB, ratio 4. The expected gain above the threshold is
// therefore -0.75 * (level + 30), which the tests below work out by hand.
CircuitSettings compressing()
{
    auto s = test::flatSettings();
    s.thresholdDb = -30.0;
    s.ratio = 4.0;
    return s;
}

TEST (CircuitModuleTest, GainReductionDbIsTheSameBeforeAndAfterPrepare)
{
    test::FixedCircuit circuit (compressing());
    // Asked before prepare, so the curve has to be available from the constructor's settings
    // alone. At -6 dB the level is 24 dB over the threshold, which gives -18 dB; the answer after
    // prepare must be identical to the bit.
    const float before = circuit.gainReductionDb (-6.0f);
    circuit.prepare (circuitModuleRate, 512);
    EXPECT_EQ (circuit.gainReductionDb (-6.0f), before);
    EXPECT_NEAR (before, -0.75 * 24.0, 1e-4);
}

TEST (CircuitModuleTest, MeterShowsTheBlockReductionAndTheCellKeepsTheLargest)
{
    test::FixedCircuit circuit (compressing());
    // The meter cell exists only once prepare has run, so a reader has to allow for null until
    // then. Index 1 stays null afterwards.
    EXPECT_EQ (circuit.meterBuffer (0), nullptr);
    circuit.prepare (circuitModuleRate, 512);
    ASSERT_NE (circuit.meterBuffer (0), nullptr);
    EXPECT_EQ (circuit.meterBuffer (1), nullptr);

    test::Signals loud{test::Signal (4800, 0.5f), test::Signal (4800, 0.5f)};
    // 4800 frames in blocks of 480 make the ten blocks counted below.
    test::runInBlocks ([&] (float* const* c, int n, int f) { circuit.process (c, n, f); }, loud, 480);
    const float loudMeter = circuit.meterValue (0);
    // meterValue is a negative gain in dB, here about -18, while the cell stores the same
    // reduction as a positive number; hence the changed sign in the comparison with held.
    EXPECT_NEAR (loudMeter, -0.75 * (20.0 * std::log10 (0.5) + 30.0), 0.05);
    EXPECT_EQ (circuit.meterValue (1), 0.0f);
    const float held = circuit.meterBuffer (0)->values[0].load();
    EXPECT_NEAR (held, -loudMeter, 0.05);
    const auto blocks = circuit.meterBlockCount();
    EXPECT_EQ (blocks, 10);

    // At -40 dB the input is under the threshold, and one second is twenty release times, so the
    // live meter returns to nearly 0.
    test::Signals quiet{test::Signal (48000, 0.01f), test::Signal (48000, 0.01f)};
    test::runInBlocks ([&] (float* const* c, int n, int f) { circuit.process (c, n, f); }, quiet, 480);
    EXPECT_GT (circuit.meterValue (0), -0.01f); // released
    // The cell keeps a maximum: a hundred quieter blocks do not lower it. Both of its channel
    // slots hold the same linked reading.
    EXPECT_EQ (circuit.meterBuffer (0)->values[0].load(), held);
    EXPECT_EQ (circuit.meterBuffer (0)->values[1].load(), held);
    EXPECT_EQ (circuit.meterBlockCount(), blocks + 100);

    // Bypass clears the live reading at once instead of letting it fall with the release.
    circuit.processBypassed();
    EXPECT_EQ (circuit.meterValue (0), 0.0f);
}

TEST (CircuitModuleTest, IndicesOutsideTheParameterListChangeNothing)
{
    test::FixedCircuit circuit (compressing());
    // The fixture has a single parameter, so 1 and -1 are the nearest indices on either side of
    // the valid range.
    circuit.setParam (1, 5.0f);
    circuit.setParam (-1, 5.0f);
    EXPECT_EQ (circuit.param (0), 0.0f);
    circuit.setParam (0, 2.5f);
    EXPECT_EQ (circuit.param (0), 2.5f);
}

TEST (CircuitModuleTest, FreezeHoldsPendingChangesUntilALaterBlock)
{
    test::FixedCircuit circuit (compressing());
    circuit.prepare (circuitModuleRate, 64);
    test::Signals x{test::Signal (64, 0.25f)};
    // The temporary vector of channel pointers lives until the end of the full expression, so its
    // data stays valid for the whole call.
    circuit.process (std::vector<float*>{x[0].data()}.data(), 1, 64);
    circuit.setParam (0, 1.0f);
    circuit.control.freeze = true;
    // A frozen block leaves the snapshot at the old value, but the change is not lost: the first
    // block after the freeze picks it up.
    circuit.process (std::vector<float*>{x[0].data()}.data(), 1, 64);
    EXPECT_EQ (circuit.snapshot()[0], 0.0f);
    circuit.control.freeze = false;
    circuit.process (std::vector<float*>{x[0].data()}.data(), 1, 64);
    EXPECT_EQ (circuit.snapshot()[0], 1.0f);
}

TEST (CircuitModuleTest, BadSamplesCountAsZeroAndLongBlocksMatchShortOnes)
{
    // Renders the same two tones with bad samples or, in the same places, with zeros. If bad
    // samples count as zero, the two renders must agree exactly.
    const auto render = [] (int blockSize, bool poison)
    {
        test::FixedCircuit circuit (compressing());
        circuit.prepare (circuitModuleRate, 64);
        test::Signals x{test::sine (2000, 440.0, circuitModuleRate, 0.6),
                        test::sine (2000, 660.0, circuitModuleRate, 0.3)};
        if (poison)
        {
            x[0][100] = std::numeric_limits<float>::quiet_NaN();
            x[1][700] = std::numeric_limits<float>::infinity();
            // These 64 samples run across the edge between two 64-sample blocks, at 960, so a bad
            // stretch is also carried from one block into the next.
            for (int i = 900; i < 964; ++i)
                x[0][(std::size_t)i] = -std::numeric_limits<float>::infinity();
        }
        else
        {
            x[0][100] = 0.0f;
            x[1][700] = 0.0f;
            for (int i = 900; i < 964; ++i)
                x[0][(std::size_t)i] = 0.0f;
        }
        test::runInBlocks ([&] (float* const* c, int n, int f) { circuit.process (c, n, f); }, x, blockSize);
        return x;
    };
    const auto reference = render (64, false);
    EXPECT_EQ (test::largestDifference (render (64, true), reference), 0.0);
    EXPECT_LT (test::largestDifference (render (1, false), reference), 1e-6);
    // 193 frames exceed the prepared maximum of 64 and are no multiple of it, so the last piece is
    // a single frame. Unlike the check for bad samples, a change of block size may cost a small
    // rounding difference.
    EXPECT_LT (test::largestDifference (render (3 * 64 + 1, false), reference), 1e-6);
}
} // namespace
} // namespace halvek::fx
