// The detector-linked compressor machinery: the static curve against the textbook soft knee, the
// stereo link, attack and two-state release from step responses, program dependence, gain and
// mix, the meter and its cell, and the settings refresh.
#include "fx/dynamics/LinkedComp.h"

#include "tests/fx/dynamics/LinkedFixture.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace halvek::fx
{
namespace
{
// Hands LinkedSettings records to a FixedLinked compressor and compares what it reports or does to
// audio with figures worked out separately in double. Curve tests only query gainReductionDb; the
// timing tests push level sequences through reductionOf, which reads the reduction back from the
// ratio of output to input. The compressor keeps its detector and release states between process
// calls, so consecutive runs on one object continue from the reduction the earlier run left.
// Changing the fixed record alone does not reach the audio path: a parameter change or a ramp mode
// has to trigger the refresh.
constexpr double linkedCompRate = 48000.0;

// Inverts slope = 1 - 1/ratio, so 0.75 gives 4:1 and 0.9 gives 10:1. A slope of 1 would divide by
// zero, so the cases stay below it.
double ratioOf (double slope)
{
    return 1.0 / (1.0 - slope);
}

TEST (LinkedCompTest, StaticCurveIsTheStandardSoftKneeWithCurvatureAndMixFolded)
{
    struct Case
    {
        const char* name;
        double threshold, slope, knee, curve, inputGain;
        float mix;
    };
    const Case cases[] = {{"defaults", -20.0, 0.75, 6.0, 0.0, 1.0, 1.0f},
                          {"hard knee", -30.0, 0.5, 0.0, 0.0, 1.0, 1.0f},
                          {"wide knee, curved", -18.0, 0.55, 18.0, -0.6, 1.0, 1.0f},
                          {"input gain", -18.0, 0.8, 4.0, 0.0, 2.0, 1.0f},
                          {"half mix", -24.0, 0.9, 10.0, 0.0, 1.0, 0.5f}};
    for (const auto& c : cases)
    {
        LinkedSettings s;
        s.thresholdDb = c.threshold;
        s.slope = c.slope;
        s.kneeDb = c.knee;
        s.kneeCurve = c.curve;
        s.inputGain = c.inputGain;
        s.mix = c.mix;
        s.outputGain = 3.0; // never part of the curve
        test::FixedLinked comp (s);
        // Quarter-dB steps are exact in float, so the cast below adds no error of its own.
        for (double level = -80.0; level <= 20.0; level += 0.25)
        {
            // The input gain counts twice: it raises the level the knee sees and is part of the
            // reported gain. With a gain of 2, a level far under the threshold reads +6.02 dB, not
            // 0.
            const double gIn = 20.0 * std::log10 (c.inputGain);
            double g = test::standardKneeGainDb (level + gIn, c.threshold, ratioOf (c.slope), c.knee);
            // The curvature term bends the reduction quadratically: with curve -0.6, g = -10
            // becomes -10 - 0.6 * 100 / 24 = -12.5 dB.
            g += c.curve * g * g / 24.0;
            // Mix blends linear gains, not decibels: at half mix a wet gain of -20 dB gives 0.5 *
            // 0.1 + 0.5 = 0.55, about -5.2 dB.
            const double expected =
                20.0 * std::log10 (c.mix * std::pow (10.0, (gIn + g) / 20.0) + (1.0 - c.mix));
            ASSERT_NEAR (comp.gainReductionDb ((float)level), expected, 2e-5) << c.name << " at " << level;
        }
    }
}

TEST (LinkedCompTest, DefaultSettingsGiveTheKneeFigures)
{
    test::FixedLinked comp{LinkedSettings{}};
    // At the threshold the knee formula gives -0.75 * 3^2 / (2 * 6) = -0.5625.
    EXPECT_NEAR (comp.gainReductionDb (-20.0f), -0.5625, 1e-6);
    // The lower knee edge, -20 - 6/2, still belongs to the untouched region, so the result is
    // exactly 0.
    EXPECT_EQ (comp.gainReductionDb (-23.0f), 0.0f);
    EXPECT_EQ (comp.gainReductionDb (-40.0f), 0.0f);
    // At the upper edge the knee meets the straight line: -0.75 * 6^2 / 12 and -0.75 * 3 are both
    // -2.25.
    EXPECT_NEAR (comp.gainReductionDb (-17.0f), -0.75 * 3.0, 1e-5);
    EXPECT_NEAR (comp.gainReductionDb (0.0f), -0.75 * 20.0, 1e-5);
    LinkedSettings hard;
    hard.kneeDb = 0.0;
    test::FixedLinked hardComp (hard);
    // Without a knee the threshold itself is still unreduced, and 1 dB above it loses 0.75 dB.
    EXPECT_EQ (hardComp.gainReductionDb (-20.0f), 0.0f);
    EXPECT_NEAR (hardComp.gainReductionDb (-19.0f), -0.75, 1e-6);
}

// Processes constant-magnitude blocks and returns the reduction per sample (dB) from the gain the
// left channel received.
std::vector<double> reductionOf (test::FixedLinked& comp, const std::vector<float>& levels)
{
    std::vector<double> gr;
    // The right channel is silent so the link follows the left one. The samples are copied because
    // process overwrites its buffers, while the original levels are still needed as divisors.
    std::vector<float> left (levels), right (levels.size(), 0.0f);
    float* channels[] = {left.data(), right.data()};
    comp.process (channels, 2, (int)left.size());
    // Any input gain, output gain or partial mix would show up here as reduction, so callers leave
    // those neutral, and a level of 0 would make the ratio meaningless.
    for (std::size_t i = 0; i < left.size(); ++i)
        gr.push_back (-20.0 * std::log10 ((double)left[i] / levels[i]));
    return gr;
}

TEST (LinkedCompTest, AttackAndTwoStateReleaseFollowTheirTimeConstantsToTheSample)
{
    struct Case
    {
        double attack, fast, slow, share;
    };
    for (const Case c :
         {Case{0.001, 0.1, 0.5, 1.0}, Case{0.004, 0.05, 0.9, 0.55}, Case{0.0002, 0.02, 0.3, 0.6}})
    {
        LinkedSettings s = test::transparentSideChain();
        s.thresholdDb = -40.0;
        s.slope = 0.5;
        s.kneeDb = 0.0;
        s.attack = c.attack;
        s.releaseFast = c.fast;
        s.releaseSlow = c.slow;
        s.fastShare = c.share;
        test::FixedLinked comp (s);
        // The maximum of 131072 frames holds either run below in a single block.
        comp.prepare (linkedCompRate, 1 << 17);
        const float loud = 0.1f; // -20 dB: a target of 10 dB
        // One second is 250 times the longest attack here, so the states have settled on their
        // shares of the target before the release starts.
        const auto attack = reductionOf (comp, std::vector<float> (48000, loud));
        const double target = 0.5 * (20.0 * std::log10 (loud) + 40.0);
        EXPECT_NEAR (attack.back(), target, 1e-4);
        const double measuredAttack = test::stepTimeConstant (attack, 0.0, target, linkedCompRate);
        // The tolerance is one sample period, about 21 microseconds; the shortest attack, 0.2 ms,
        // spans only 9.6 samples.
        EXPECT_NEAR (measuredAttack, c.attack, 1.0 / linkedCompRate) << c.attack;

        // Drop to a level far under the threshold: the target is 0 and each state decays alone.
        const float quiet = 1e-4f;
        const auto release = reductionOf (comp, std::vector<float> (96000, quiet));
        for (std::size_t n = 0; n < release.size(); n += 97)
        {
            // The first output sample has already decayed by one step, hence n + 1.
            const double t = (double)(n + 1) / linkedCompRate;
            // With share 0.55, times 0.05 and 0.9 s and 10 dB held, after 0.05 s this is 10 *
            // (0.55 * 0.368 + 0.45 * 0.946), about 6.3 dB.
            const double expected =
                attack.back() * (c.share * std::exp (-t / c.fast) + (1.0 - c.share) * std::exp (-t / c.slow));
            ASSERT_NEAR (release[n], expected, 2e-4) << n;
        }
    }
}

TEST (LinkedCompTest, ProgramDependenceScalesEachSamplesTimesByThePreviousReduction)
{
    LinkedSettings s = test::transparentSideChain();
    s.thresholdDb = -50.0;
    s.slope = 0.8;
    s.kneeDb = 0.0;
    s.attack = 0.01;
    s.releaseFast = 0.05;
    s.releaseSlow = 0.8;
    s.fastShare = 0.6;
    s.attackByGr = -1.0;
    s.releaseByGr = 0.4;
    test::FixedLinked comp (s);
    comp.prepare (linkedCompRate, 1 << 16);
    // Half a second at about -10.5 dB charges the states, then -100 dB, far under the threshold,
    // lets them release.
    std::vector<float> levels (24000, 0.3f);
    levels.resize (48000, 1e-5f);
    const auto measured = reductionOf (comp, levels);

    // The same recursion written out in double: each state moves towards its share of the target
    // with the coefficient of its time scaled by exp(byGr * GR_prev * 0.1).
    double fast = 0.0, slow = 0.0, previous = 0.0;
    for (std::size_t n = 0; n < levels.size(); ++n)
    {
        // The level is taken from the squared sample with a small floor, and halving the result
        // turns 20 log10 of a power into decibels.
        const double level = 20.0 * std::log10 ((double)levels[n] * levels[n] + 1e-12) / 2.0;
        const double target = std::max (0.0, 0.8 * (level + 50.0));
        double cFast, cSlow;
        // A target above the sum of both states puts both on the attack time. A previous reduction
        // of 10 dB shortens that time by exp(-1), from 10 ms to about 3.7 ms.
        if (target > fast + slow)
            cFast = cSlow = std::exp (-1.0 / linkedCompRate / (0.01 * std::exp (-1.0 * previous * 0.1)));
        else
        {
            // Here 10 dB of previous reduction stretches both release times by exp(0.4), about
            // 1.49, so 50 ms becomes about 75 ms.
            const double scale = std::exp (0.4 * previous * 0.1);
            cFast = std::exp (-1.0 / linkedCompRate / (0.05 * scale));
            cSlow = std::exp (-1.0 / linkedCompRate / (0.8 * scale));
        }
        fast = 0.6 * target + (fast - 0.6 * target) * cFast;
        slow = 0.4 * target + (slow - 0.4 * target) * cSlow;
        // Updated only after both states have moved, so each sample's times depend on the
        // reduction of the sample before.
        previous = fast + slow;
        ASSERT_NEAR (measured[n], previous, 2e-3) << n;
    }
    // The loud half settles near 0.8 * 39.5 = 31.6 dB; this confirms the run went deep enough for
    // the scaling to matter.
    EXPECT_GT (measured[23999], 30.0);
}

TEST (LinkedCompTest, LinkTakesTheLouderChannelAndTheLeftOnATie)
{
    // A strong side-chain high-pass makes the detector hear the sign of each linked sample.
    LinkedSettings s;
    s.scHighPassHz = 4000.0;
    s.thresholdDb = -40.0;
    s.detectorTime = 0.0002;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
    std::vector<float> left (4096), right (4096), linked (4096);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = unit (random);
        // Every third sample is a tie of opposite signs, where picking the wrong channel would
        // feed the high-pass a flipped sample.
        right[i] = i % 3 == 0 ? -left[i] : unit (random);
        // The strict comparison keeps the left sample on a tie.
        linked[i] = std::abs (right[i]) > std::abs (left[i]) ? right[i] : left[i];
    }
    test::FixedLinked stereo (s), mono (s);
    stereo.prepare (linkedCompRate, 4096);
    mono.prepare (linkedCompRate, 4096);
    auto l = left, r = right, m = linked;
    float* both[] = {l.data(), r.data()};
    float* one[] = {m.data()};
    stereo.process (both, 2, 4096);
    mono.process (one, 1, 4096);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // Both channels must receive the very gain a mono run computes from the linked signal,
        // which keeps the stereo image in place.
        ASSERT_FLOAT_EQ (l[i] / left[i], m[i] / linked[i]) << i;
        ASSERT_FLOAT_EQ (r[i] / right[i], m[i] / linked[i]) << i;
    }
}

TEST (LinkedCompTest, MixZeroIsBitExactAndMixOneAppliesTheWholeGain)
{
    LinkedSettings s = test::transparentSideChain();
    s.thresholdDb = -30.0;
    s.kneeDb = 0.0;
    s.inputGain = 2.0;
    s.outputGain = 0.5;
    s.attack = s.releaseFast = s.releaseSlow = 1e-9; // the reduction is the target at once
    auto x = test::sine (4800, 440.0, linkedCompRate, 0.5);
    {
        // The input and output gains are deliberately not 1 here: at mix 0 neither may touch the
        // samples, not even by rounding.
        s.mix = 0.0f;
        test::FixedLinked comp (s);
        comp.prepare (linkedCompRate, 512);
        auto y = x;
        test::Signals both{y, y};
        test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, both, 512);
        EXPECT_EQ (both[0], x);
        EXPECT_EQ (both[1], x);
        EXPECT_LT (comp.meterValue (0), -1.0f); // the detector still runs
    }
    s.mix = 1.0f;
    test::FixedLinked comp (s);
    comp.prepare (linkedCompRate, 4800);
    test::Signals both{x, x};
    float* channels[] = {both[0].data(), both[1].data()};
    comp.process (channels, 2, 4800);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // The small offset keeps the logarithm finite where the sine crosses zero.
        const double level = 20.0 * std::log10 (std::abs (x[i] * 2.0) + 1e-30);
        const double gr = std::max (0.0, 0.75 * (level + 30.0));
        // Input gain 2 and output gain 0.5 cancel in the audio, but the detector still sees the
        // doubled level: a 0.5 peak reads 0 dB and is reduced by 22.5 dB.
        ASSERT_NEAR (both[0][i], x[i] * std::pow (10.0, -gr / 20.0) * 2.0 * 0.5, 1e-6) << i;
    }
}

TEST (LinkedCompTest, MeterShowsTheLargestReductionOfTheBlockAndItsCellKeepsTheLargestSeen)
{
    LinkedSettings s = test::transparentSideChain();
    s.thresholdDb = -30.0;
    s.kneeDb = 0.0;
    s.releaseFast = 0.01;
    test::FixedLinked comp (s);
    EXPECT_EQ (comp.meterBuffer (0), nullptr);
    comp.prepare (linkedCompRate, 256);
    ASSERT_NE (comp.meterBuffer (0), nullptr);
    EXPECT_EQ (comp.meterBuffer (1), nullptr);

    // Silence: a meter of -0, the cell unchanged, and each block counted.
    test::Signals silence{test::Signal (256, 0.0f), test::Signal (256, 0.0f)};
    for (int i = 0; i < 4; ++i)
        test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, silence, 256);
    EXPECT_EQ (comp.meterValue (0), 0.0f);
    // Negative zero compares equal to 0.0f, so the sign needs its own check.
    EXPECT_TRUE (std::signbit (comp.meterValue (0)));
    EXPECT_EQ (comp.meterBuffer (0)->values[1].load(), 0.0f);
    EXPECT_EQ (comp.meterBlockCount(), 4);
    // A block of no frames still counts as a block and leaves the meter at -0.
    comp.process (std::vector<float*>{silence[0].data(), silence[1].data()}.data(), 2, 0);
    EXPECT_EQ (comp.meterBlockCount(), 5);
    EXPECT_TRUE (std::signbit (comp.meterValue (0)));

    // A burst at the start of a block longer than the prepared maximum: its pieces share one meter.
    test::Signals x{test::Signal (3 * 256 + 1, 0.0f), test::Signal (3 * 256 + 1, 0.0f)};
    for (int i = 0; i < 100; ++i)
        x[1][(std::size_t)i] = 0.5f;
    float* channels[] = {x[0].data(), x[1].data()};
    // 769 frames make pieces of 256, 256, 256 and 1. A meter restarted per piece would show only
    // the decayed tail, and the block count must rise by one, not four.
    comp.process (channels, 2, 3 * 256 + 1);
    double largest = 0.0;
    for (int i = 0; i < 100; ++i)
        largest = std::max (largest, -20.0 * std::log10 (x[1][(std::size_t)i] / 0.5));
    EXPECT_NEAR (comp.meterValue (0), -largest, 1e-4);
    EXPECT_GT (largest, 10.0);
    // The cell holds the reduction as a positive figure, the meter as a negative one.
    EXPECT_FLOAT_EQ (comp.meterBuffer (0)->values[0].load(), -comp.meterValue (0));
    EXPECT_EQ (comp.meterBlockCount(), 6);

    // The burst was processed in place, so it is refilled before the next run.
    for (int i = 0; i < 100; ++i)
        x[1][(std::size_t)i] = 0.5f;
    comp.process (channels, 2, 100);
    // A clearly non-zero meter first, so that the reset by processBypassed is visible.
    EXPECT_LT (comp.meterValue (0), -5.0f);
    comp.processBypassed();
    EXPECT_EQ (comp.meterValue (0), 0.0f);
    EXPECT_EQ (comp.meterValue (1), 0.0f);
}

TEST (LinkedCompTest, SettingsRefreshOnAParameterChangeOrARampModeAndWaitWhileFrozen)
{
    LinkedSettings s;
    test::FixedLinked comp (s);
    comp.prepare (linkedCompRate, 64);
    test::Signals x{test::Signal (64, 0.1f)};
    const auto run = [&]
    { test::runInBlocks ([&] (float* const* c, int n, int f) { comp.process (c, n, f); }, x, 64); };
    run();
    EXPECT_EQ (comp.settings().thresholdDb, -20.0);

    comp.fixed.thresholdDb = -30.0; // no parameter change: nothing refreshes
    run();
    EXPECT_EQ (comp.settings().thresholdDb, -20.0);
    // A non-zero ramp mode refreshes the settings even though no parameter moved.
    comp.control.rampMode = 1;
    run();
    EXPECT_EQ (comp.settings().thresholdDb, -30.0);
    comp.control.rampMode = 0;

    comp.fixed.thresholdDb = -10.0;
    comp.control.freeze = true;
    // The change made while frozen must stay pending: settings and snapshot hold their old values,
    // then both catch up on the first block after the thaw.
    comp.setParam (0, 1.0f);
    run();
    EXPECT_EQ (comp.settings().thresholdDb, -30.0);
    EXPECT_EQ (comp.snapshot()[0], 0.0f);
    comp.control.freeze = false;
    run();
    EXPECT_EQ (comp.settings().thresholdDb, -10.0);
    EXPECT_EQ (comp.snapshot()[0], 1.0f);

    // The only valid index is 0; writes on either side of it are ignored.
    comp.setParam (1, 7.0f);
    comp.setParam (-1, 7.0f);
    EXPECT_EQ (comp.param (0), 1.0f);
}

TEST (LinkedCompTest, AStepAboveTheStatesMovesBothWithTheAttackEvenWhenTheFastOneCarriesAll)
{
    // The slow state only ever moves towards its share: 0 here. Charged by an earlier setting with
    // a share of 0, it must decay with the attack time once the new target rises.
    LinkedSettings s = test::transparentSideChain();
    s.thresholdDb = -40.0;
    s.kneeDb = 0.0;
    s.slope = 0.5;
    s.attack = 0.002;
    // If the slow state wrongly used this release, it would still hold about 9.9 dB after 0.1 s
    // and the sum would end near 30 dB instead of 20.
    s.releaseSlow = 10.0;
    s.fastShare = 0.0;
    test::FixedLinked comp (s);
    comp.prepare (linkedCompRate, 48000);
    reductionOf (comp, std::vector<float> (48000, 0.1f)); // slow state holds 10 dB
    comp.fixed.fastShare = 1.0;
    // Replacing the fixed record is not noticed by itself; this parameter change makes the next
    // block pick up the new share.
    comp.setParam (0, 1.0f);
    const auto gr = reductionOf (comp, std::vector<float> (4800, 1.0f)); // target 20 dB
    // fast: 20 (1 - c^n); slow: 10 c^n; sum 20 - 10 c^n with the attack coefficient c.
    for (int n = 0; n < 4800; n += 37)
        ASSERT_NEAR (gr[(std::size_t)n], 20.0 - 10.0 * std::exp (-(n + 1) / linkedCompRate / 0.002), 2e-4)
            << n;
}
} // namespace
} // namespace halvek::fx
