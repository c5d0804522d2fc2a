// Masking of natural voices through the engine: a quiet tom hit followed by louder hits of the same
// tom. Once the louder hit has played the minimum age, the older slot is masked: its low and high
// parts fade to the cut depth over the mask fade, linearly in dB. It ends by the attenuation rule
// only when the second later hit's damp of its pitch band has run; one later hit is not enough.
// Oracles: the mask and damp timings from the bank's settings in seconds, and the older slot's own
// sound, isolated as the master with it less the master of the same louder hits without it.
#include "tests/sampler/render/NaturalKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
constexpr double rate = NaturalKit::rate;
constexpr int block = 512;
constexpr int quietVelocity = 30;
constexpr int firstLoud = 9600;   // 0.2 s after the quiet hit
constexpr int secondLoud = 48000; // 1.0 s after it
constexpr int frames = 52224;     // 102 blocks

struct Played
{
    std::vector<float> master;
    // After each block: the quiet hit's slot active, and the mask event its list holds (or not).
    std::vector<int> active;
    std::vector<int> maskEvent;
};

Played play (const halvek::test::TestEnvironment& env, bool quiet)
{
    NaturalKit kit (env);
    kit.render (block); // the engine takes up its pieces
    kit.master.clear();
    auto& bank = *kit.engine->pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
    std::vector<std::array<int, 3>> hits{{firstLoud, NaturalKit::tomNote, 127},
                                         {secondLoud, NaturalKit::tomNote, 127}};
    if (quiet)
        hits.push_back ({0, NaturalKit::tomNote, quietVelocity});
    Played played;
    const Slot* older = nullptr;
    for (int done = 0; done < frames; done += block)
    {
        std::vector<std::array<int, 3>> now;
        for (const auto& [at, note, velocity] : hits)
            if (at >= done && at < done + block)
                now.push_back ({at - done, note, velocity});
        kit.renderHits (block, now);
        if (quiet && older == nullptr)
            for (const auto& slot : bank.slots)
                if (slot.active != 0)
                    older = &slot;
        if (older == nullptr)
            continue;
        played.active.push_back (older->active);
        bool event = false;
        // A tom's mask fade is 0.3 s; its depth takes every channel, the room's at half weight
        // included, past 90 dB; it starts where the slot was when it was masked.
        for (int e = 0; e < older->duckCount; ++e)
        {
            const auto& duck = older->duckEvents[(std::size_t)e];
            if (duck.rampFrames == (int)(0.3 * rate) && duck.lowDb >= 180.0f && duck.highDb >= 180.0f &&
                duck.time % block == 0)
                event = true;
        }
        played.maskEvent.push_back (event ? 1 : 0);
    }
    played.master = kit.master;
    return played;
}

double levelDb (const std::vector<double>& x, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += x[(std::size_t)i] * x[(std::size_t)i];
    return 10.0 * std::log10 (sum / count + 1e-30);
}

struct NaturalMaskingTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (NaturalMaskingTest, AQuietHitIsMaskedByALouderLaterHitFadesOutAndEndsAfterTheSecondLaterHit)
{
    const auto with = play (env, true);
    const auto without = play (env, false);
    ASSERT_EQ (with.active.size(), (std::size_t) (frames / block));

    // The louder hit masks once it has played 50 ms: at the first block that starts after then.
    const int minAge = (int)(0.05 * rate);
    const int maskBlock = (firstLoud + minAge + block - 1) / block;
    for (int b = 0; b < maskBlock; ++b)
        ASSERT_EQ (with.maskEvent[(std::size_t)b], 0) << "block " << b;
    EXPECT_EQ (with.maskEvent[(std::size_t)maskBlock], 1);

    // The older slot's own sound: the difference of the two renders. Its low and high parts are
    // gone once the fade has run, but its pitch band, damped 40 dB by the one later hit, still
    // sounds until the second later hit.
    std::vector<double> own (with.master.size());
    for (std::size_t i = 0; i < own.size(); ++i)
        own[i] = (double)with.master[i] - (double)without.master[i];
    const int fadeEnd = maskBlock * block + (int)(0.3 * rate);
    const int w = (int)(0.01 * rate);
    for (int f = fadeEnd; f + w <= secondLoud; f += w)
        ASSERT_GT (levelDb (own, f, w), -90.0) << "at " << f / rate << " s";

    // It ends by the attenuation rule only once the second later hit's damp has run its 15 ms
    // (and that hit's duck event its 20 ms): not after the fade, which one later hit follows.
    const int damp = (int)(0.015 * rate) + 1;
    const int endBlock = (secondLoud + std::max (damp, (int)(0.02 * rate) + 32) + block - 1) / block - 1;
    for (int b = maskBlock; b < endBlock; ++b)
        ASSERT_EQ (with.active[(std::size_t)b], 1) << "block " << b;
    EXPECT_EQ (with.active[(std::size_t)endBlock], 0);
}
} // namespace
} // namespace halvek::sampler::testing
