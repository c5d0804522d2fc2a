// The transient shaper: unity at neutral settings, no attack from a settled sine, detector
// envelope times per voicing, mode rounding, and what a voicing change clears.
#include "fx/tone/Transient.h"
#include "fx/tone/TransientVoicings.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace halvek::fx
{
namespace
{
// Runs the transient shaper on noise hits, steady sines, a step and silence, and compares either
// its output or the envelopes of its detector, reached by casting the created module to Transient.
// Detector state carries over from one runModule call to the next, so tests can step a single
// frame at a time and read it in between.
constexpr double transientRate = 48000.0;
using T = Transient::Param;

// The fixed seed makes repeated calls return identical signals, which the exact comparisons
// between separate renders rely on.
test::Signals hits (int frames)
{
    std::mt19937 random (21);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    test::Signals x{test::Signal ((std::size_t)frames), test::Signal ((std::size_t)frames)};
    for (int i = 0; i < frames; ++i)
    {
        const double t = (i % 12000) / transientRate; // a hit every 250 ms
        // The burst starts at 0.6 and has fallen by exp(-4.5), to about 0.007, when the next one
        // restarts t.
        const float level = (float)(0.6 * std::exp (-t * 18.0));
        x[0][(std::size_t)i] = level * noise (random);
        x[1][(std::size_t)i] = 0.7f * level * noise (random);
    }
    return x;
}

TEST (TransientTest, NeutralSettingsAreUnityTimesOutputInBothModes)
{
    for (const float voicing : {1.0f, 2.0f})
        for (const float mode : {0.0f, 1.0f})
            for (const float output : {0.0f, 6.0f})
            {
                // Attack and sustain are not set, so this also requires their defaults to be
                // neutral.
                auto module = test::createKind (
                    "transient", {{T::voicing, voicing}, {T::mode, mode}, {T::output, output}});
                const auto dry = hits (48000);
                auto x = dry;
                test::runKind (*module, x, 512);
                const double gain = std::pow (10.0, output / 20.0);
                for (std::size_t c = 0; c < 2; ++c)
                    for (std::size_t i = 0; i < dry[c].size(); ++i)
                        ASSERT_NEAR (x[c][i], dry[c][i] * gain, 1e-7 * gain)
                            << "voicing " << voicing << " mode " << mode << " at " << i;
            }
}

TEST (TransientTest, ASettledSineRaisesNoAttack)
{
    for (const float voicing : {0.0f, 1.0f, 2.0f})
    {
        auto module = test::createKind ("transient", {{T::voicing, voicing}, {T::attack, 100}});
        const auto& detector = dynamic_cast<const Transient&> (*module).detector();
        test::Signals x{test::sine (96000, 1000.0, transientRate, 0.5),
                        test::sine (96000, 1000.0, transientRate, 0.25)};
        double largest = -1.0;
        int frame = 0;
        test::runInBlocks (
            [&] (float* const* ch, int, int n)
            {
                runModule (*module, {}, ch[0], ch[1], n);
                // With blocks of one frame the detector is read after each sample. The first
                // second is skipped because the envelopes are still rising from zero there, which
                // is a genuine attack.
                if (++frame > 48000)
                    largest = std::max (largest, detector.attack());
            },
            x, 1);
        EXPECT_LE (largest, 1e-6) << "voicing " << voicing;
    }
}

TEST (TransientTest, EachEnvelopeReachesOneMinusOneOverEOfAStepAfterItsTime)
{
    for (int voicing = 0; voicing < 3; ++voicing)
    {
        const auto& v = transientVoicing (voicing);
        // The fourth envelope has a time of its own only where v[20] is positive; otherwise it
        // shares v[6] with the third.
        const double times[4] = {v[2], v[3], v[6], v[20] > 0.0f ? v[20] : v[6]};
        auto module = test::createKind ("transient", {{T::voicing, (float)voicing}});
        const auto& detector = dynamic_cast<const Transient&> (*module).detector();
        // -1 means not reached yet. An envelope that never arrives within 20000 frames keeps it
        // and fails the lower bound below.
        int reached[4] = {-1, -1, -1, -1};
        float one[2] = {1.0f, 1.0f};
        for (int n = 1; n <= 20000; ++n)
        {
            // runModule works in place, so the step has to be written again before each frame.
            one[0] = one[1] = 1.0f;
            runModule (*module, {}, one, one + 1, 1);
            for (int k = 0; k < 4; ++k)
                if (reached[k] < 0 && detector.envelope (k) >= 1.0 - std::exp (-1.0))
                    reached[k] = n;
        }
        for (int k = 0; k < 4; ++k)
        {
            // Times are floored at 0.05 ms, which is 2.4 samples here. The crossing must fall on
            // the first whole sample at or after that, so 3 passes, while 2 and 4 fail.
            const double samples = std::max (times[k], 0.05) * transientRate / 1000.0;
            EXPECT_GE (reached[k], samples - 1e-6) << "voicing " << voicing << " envelope " << k + 1;
            EXPECT_LT (reached[k], samples + 1.0 + 1e-6) << "voicing " << voicing << " envelope " << k + 1;
        }
    }
}

TEST (TransientTest, ModeRoundsToTheNearestChoice)
{
    const auto render = [] (float mode)
    {
        auto module = test::createKind ("transient", {{T::mode, mode}, {T::attack, 60}, {T::sustain, -40}});
        auto x = hits (24000);
        test::runKind (*module, x, 256);
        return x;
    };
    const auto differential = render (0.0f), classic = render (1.0f);
    // Without this difference the two rounding checks below would pass whatever mode was chosen.
    EXPECT_NE (differential, classic);
    EXPECT_EQ (render (0.4f), differential);
    EXPECT_EQ (render (0.6f), classic);
}

TEST (TransientTest, AVoicingChangeClearsTheDetectorAndAnAttackChangeDoesNot)
{
    auto module = test::createKind ("transient", {{T::attack, 50}});
    const auto& transient = dynamic_cast<const Transient&> (*module);
    auto x = hits (6000);
    test::runKind (*module, x, 512);
    // No voicing was given, so this pins the default at 1 and makes the later switch to 2 a real
    // change.
    ASSERT_EQ (transient.loadedVoicing(), 1);
    const double before = transient.detector().envelope (3);
    ASSERT_GT (before, 0.0);

    module->setParam (T::attack, -50.0f);
    float silence[2] = {0.0f, 0.0f};
    // A new parameter value is taken up while processing, so one frame is run before looking. A
    // single frame of decay leaves most of the envelope, whereas a cleared detector would read 0.
    runModule (*module, {}, silence, silence + 1, 1);
    EXPECT_GT (transient.detector().envelope (3), 0.5 * before);

    module->setParam (T::voicing, 2.0f);
    runModule (*module, {}, silence, silence + 1, 1);
    EXPECT_EQ (transient.loadedVoicing(), 2);
    EXPECT_EQ (transient.detector().envelope (3), 0.0);
}
} // namespace
} // namespace halvek::fx
