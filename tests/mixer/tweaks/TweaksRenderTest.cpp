// The tweaks heard through the engine, for plain voices and natural slots alike: a trigger's trim
// scales only that trigger's hits, a stem's polarity flips only that microphone, a stem's delay
// shifts it by whole frames at the running rate across any blocking and lets its tail out after the
// sound has ended, and none of it allocates while rendering.
#include "tests/mixer/tweaks/TweakKit.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace halvek::drums
{
namespace
{
using testing::TweakKit;

constexpr int hitAt = 100;
constexpr int segment = 40000; // one hit, its whole sound and a drained delay

double rms (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t f = from; f < to; ++f)
        sum += (double)x[f] * x[f];
    return std::sqrt (sum / (double)(to - from));
}

// The largest |a[from + k] + sign x b[from + k]|.
double largestDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from,
                          std::size_t count, double sign = -1.0)
{
    double worst = 0.0;
    for (std::size_t k = from; k < from + count; ++k)
        worst = std::max (worst, std::abs ((double)a[k] + sign * b[k]));
    return worst;
}

// Index of the last frame of [from, to) that is not zero, or -1.
long lastSounding (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    for (std::size_t f = to; f > from; --f)
        if (x[f - 1] != 0.0f)
            return (long)(f - 1 - from);
    return -1;
}

class TweaksRender : public ::testing::TestWithParam<bool> // natural slots or plain voices
{
protected:
    bool natural() const { return GetParam(); }

    // The hit went where the test means it to: a natural slot, or a plain voice.
    void expectPath (const TweakKit& kit) const
    {
        auto& engine = *kit.loaded->engine;
        const auto* piece = engine.livePieces[0];
        ASSERT_NE (piece, nullptr);
        EXPECT_EQ (engine.activeNaturalSlots (*piece) > 0, natural());
        EXPECT_EQ (engine.activeVoiceCount > 0, !natural());
    }

    halvek::test::TestEnvironment env;
};

TEST_P (TweaksRender, TriggerTrimScalesOnlyThatTriggersHits)
{
    for (const float db : {6.0f, -12.0f})
    {
        SCOPED_TRACE (db);
        TweakKit plain (env, 48000.0, natural(), false), trimmed (env, 48000.0, natural(), false);
        TweakSet set;
        set.trims["a"] = db;
        trimmed.applyTweaks (set);
        for (auto* kit : {&plain, &trimmed})
        {
            kit->render (hitAt + 64, 512, {{hitAt, TweakKit::noteA}});
            expectPath (*kit);
            kit->render (segment - hitAt - 64, 512);
            kit->render (segment, 512, {{hitAt, TweakKit::noteB}});
        }
        for (const int c : {TweakKit::closeChannel, TweakKit::ohChannel})
        {
            const auto& before = plain.channel (c);
            const auto& after = trimmed.channel (c);
            // Trigger a: every frame scaled by the trim.
            const double ratioDb = 20.0 * std::log10 (rms (after, 0, segment) / rms (before, 0, segment));
            EXPECT_NEAR (ratioDb, db, 0.01);
            const double gain = std::pow (10.0, db / 20.0);
            for (std::size_t f = 0; f < (std::size_t)segment; ++f)
                ASSERT_NEAR (after[f], gain * before[f], 1e-6 * std::max (1.0, gain)) << "frame " << f;
            // Trigger b: untouched, bit for bit.
            EXPECT_TRUE (std::equal (before.begin() + segment, before.end(), after.begin() + segment));
            EXPECT_GT (rms (before, segment, 2 * segment), 1e-3);
        }
    }
}

TEST_P (TweaksRender, InvertedStemCancelsItsTwinAndFlipsOnlyThatMicrophone)
{
    TweakSet inverted;
    inverted.stems["tom.close"].invert = true;

    // Each microphone on its own bus: the inverted one is the exact negative, the other unchanged.
    TweakKit apart (env, 48000.0, natural(), false), apartInverted (env, 48000.0, natural(), false);
    apartInverted.applyTweaks (inverted);
    for (auto* kit : {&apart, &apartInverted})
    {
        kit->render (hitAt + 64, 333, {{hitAt, TweakKit::noteA}});
        expectPath (*kit);
        kit->render (segment - hitAt - 64, 333);
    }
    const auto& close = apart.channel (TweakKit::closeChannel);
    ASSERT_GT (rms (close, 0, segment), 1e-2);
    // Summed with its uninverted twin: below -120 dBFS everywhere.
    EXPECT_LT (largestDifference (close, apartInverted.channel (TweakKit::closeChannel), 0, segment, 1.0),
               1e-6);
    EXPECT_EQ (apart.channel (TweakKit::ohChannel), apartInverted.channel (TweakKit::ohChannel));

    // Both microphones on one bus: the bus holds the oh microphone minus the close one, each taken
    // from the render with separate buses.
    TweakKit shared (env, 48000.0, natural(), true), sharedInverted (env, 48000.0, natural(), true);
    sharedInverted.applyTweaks (inverted);
    for (auto* kit : {&shared, &sharedInverted})
        kit->render (segment, 97, {{hitAt, TweakKit::noteA}});
    const auto& oh = apart.channel (TweakKit::ohChannel);
    const auto& both = shared.channel (TweakKit::closeChannel);
    const auto& flipped = sharedInverted.channel (TweakKit::closeChannel);
    double sumError = 0.0, flipError = 0.0;
    for (std::size_t f = 0; f < (std::size_t)segment; ++f)
    {
        sumError = std::max (sumError, std::abs ((double)both[f] - ((double)close[f] + oh[f])));
        flipError = std::max (flipError, std::abs ((double)flipped[f] - ((double)oh[f] - close[f])));
    }
    EXPECT_LT (sumError, 1e-6);
    EXPECT_LT (flipError, 1e-6);
}

TEST_P (TweaksRender, StemDelayShiftsByWholeFramesAcrossBlocksAndDrainsAfterTheSound)
{
    struct Case
    {
        float ms;
        int block;
    };
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE (rate);
        TweakKit kit (env, rate, natural(), false);
        kit.render (hitAt + 64, 512, {{hitAt, TweakKit::noteA}});
        expectPath (kit);
        kit.render (segment - hitAt - 64, 512);
        const auto& close = kit.channel (TweakKit::closeChannel);
        const auto& oh = kit.channel (TweakKit::ohChannel);
        const long soundEnd = lastSounding (close, 0, segment);
        ASSERT_GT (soundEnd, hitAt + 10000);
        ASSERT_EQ (close[(std::size_t)hitAt - 1], 0.0f);
        ASSERT_NE (close[(std::size_t)hitAt], 0.0f);

        int index = 1;
        for (const auto& c : {Case{0.7f, 97}, Case{7.3f, 333}, Case{10.0f, 511}, Case{14.0f, 509}})
        {
            SCOPED_TRACE (c.ms);
            // The oracle: the nearest whole frame to the delay, which is limited to 10 ms.
            const long d = std::lround (std::min (c.ms, 10.0f) * rate / 1000.0);
            TweakSet set;
            set.stems["tom.close"].delayMs = c.ms;
            kit.applyTweaks (set);
            kit.render (segment, c.block, {{hitAt, TweakKit::noteA}});
            const auto from = (std::size_t) (index++ * segment);
            const auto& delayed = kit.channel (TweakKit::closeChannel);
            for (long f = 0; f < hitAt + d; ++f)
                ASSERT_EQ (delayed[from + (std::size_t)f], 0.0f) << "frame " << f;
            EXPECT_NE (delayed[from + (std::size_t) (hitAt + d)], 0.0f);
            double worst = 0.0;
            for (std::size_t f = 0; f + (std::size_t)d < (std::size_t)segment; ++f)
                worst = std::max (worst, std::abs ((double)delayed[from + f + (std::size_t)d] - close[f]));
            EXPECT_LT (worst, 1e-7);
            // The tail after the sound ended comes out of the delay, whole.
            EXPECT_EQ (lastSounding (delayed, from, from + segment), soundEnd + d);
            // The other microphone keeps its time.
            EXPECT_TRUE (std::equal (oh.begin(), oh.begin() + segment,
                                     kit.channel (TweakKit::ohChannel).begin() + (long)from));
        }
    }
}

TEST_P (TweaksRender, RenderingWithDelaysInvertsAndTrimsAllocatesNothing)
{
    TweakKit kit (env, 44100.0, natural(), false);
    TweakSet set;
    set.trims["b"] = -4.5f;
    set.stems["tom.close"] = {0.0f, true, 3.3f};
    set.stems["tom.oh"].delayMs = 9.9f;
    kit.applyTweaks (set);
    kit.render (512, 512); // the first block sizes nothing further
    for (auto& channel : kit.captured)
        channel.reserve (channel.size() + 2 * segment);
    const std::vector<std::pair<int, int>> hits{
        {10, TweakKit::noteA}, {6000, TweakKit::noteB}, {6001, TweakKit::noteA}};
    const std::vector<std::pair<int, int>> none;
    halvek::test::AllocationCounter counter;
    counter.arm();
    kit.render (segment, 211, hits);
    kit.render (segment, 512, none);
    counter.disarm();
    EXPECT_EQ (counter.counted().total(), 0);
    EXPECT_GT (rms (kit.channel (TweakKit::closeChannel), 512, 512 + segment), 1e-3);
}

TEST_P (TweaksRender, TweaksAppliedWhileTheAudioThreadRendersReachItWhole)
{
    TweakKit kit (env, 48000.0, natural(), false);
    TweakSet first, second;
    first.trims["a"] = 3.0f;
    first.stems["tom.close"] = {0.0f, true, 2.0f};
    second.trims["b"] = -6.0f;
    second.stems["tom.oh"] = {-3.0f, true, 10.0f};
    std::atomic<bool> running{true};
    std::thread audio (
        [&]
        {
            const std::vector<std::pair<int, int>> hits{{7, TweakKit::noteA}, {300, TweakKit::noteB}};
            while (running.load())
            {
                // As the processor does before every block: the mixer's gains from the mix state.
                kit.loaded->engine->readMixSnapshot();
                kit.loaded->engine->applyTargets (sampler::BlockInstruction{1, 0, false, 0, 0}, false);
                kit.render (512, 512, hits);
                for (auto& channel : kit.captured)
                    channel.clear();
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        kit.tweaks.apply (i % 2 == 0 ? first : second, {});
        kit.tweaks.reload();
        kit.tweaks.applyTo (*kit.loaded);
    }
    running.store (false);
    audio.join();
    // The last set is the one in the tables.
    auto& engine = *kit.loaded->engine;
    EXPECT_EQ (engine.triggerState.triggerTrimDb[0].load(), 0.0f);
    EXPECT_EQ (engine.triggerState.triggerTrimDb[1].load(), -6.0f);
    EXPECT_EQ (engine.mixState.stemInvert[0].load(), 0);
    EXPECT_EQ (engine.mixState.stemInvert[1].load(), 1);
    EXPECT_EQ (engine.mixState.stemDelayMs[0].load(), 0.0f);
    EXPECT_EQ (engine.mixState.stemDelayMs[1].load(), 10.0f);
}

INSTANTIATE_TEST_SUITE_P (Voices, TweaksRender, ::testing::Values (false, true),
                          [] (const auto& info)
                          { return info.param ? std::string ("Natural") : std::string ("Plain"); });
} // namespace
} // namespace halvek::drums
