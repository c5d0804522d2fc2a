// A natural slot channel's split rests while its low and high parts take one gain: the render with
// the rest equals the render with every split running, through rests that end when a later hit
// parts the gains, at block sizes that cut the slot's grids anywhere.
#include "tests/sampler/render/NaturalKit.h"

#include "sampler/engine/SlotBank.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
struct Rendered
{
    std::vector<float> master;
    std::uint64_t rested = 0, caughtUp = 0;
};

// Two tom hits, the second `secondHit` frames after the first (it ducks the first slot's low and
// high parts apart), rendered in blocks of `block` frames; `band` keeps the pieces' pitch bands, and
// `histories` (unless negative) is the number of rest histories the bank may lend.
Rendered playTwoToms (const halvek::test::TestEnvironment& env, int block, int secondHit, bool band,
                      bool rests, int histories = -1)
{
    NaturalKit kit (env);
    kit.render (512); // the engine takes up its pieces
    auto& engine = *kit.engine;
    auto& bank = *engine.pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
    if (!band)
        bank.settings.bandLowHz = bank.settings.bandHighHz = 0.0f; // as for a piece without a pitch
    bank.splitRests = rests;
    if (histories >= 0)
        bank.restOwners.resize ((std::size_t)histories);
    const int frames = secondHit + 12000;
    kit.master.clear();
    kit.master.reserve ((std::size_t)frames);
    kit.blockFrames = block;
    const auto rested = engine.render.restedSlotFrames, caughtUp = engine.render.slotSplitCatchUps;
    const std::vector<std::pair<int, int>> hits{{0, NaturalKit::tomNote}, {secondHit, NaturalKit::tomNote}};
    halvek::test::AllocationCounter counter;
    counter.arm();
    kit.render (frames, hits);
    counter.disarm();
    EXPECT_EQ (counter.counted().total(), 0); // resting, recording and catching up allocate nothing
    return {kit.master, engine.render.restedSlotFrames - rested, engine.render.slotSplitCatchUps - caughtUp};
}

struct SlotRestTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (SlotRestTest, TheKeptHistoryOutlastsTheSplitsMemoryAtEveryRate)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const float splitHz : {1500.0f, 400.0f})
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, split at " << splitHz << " Hz");
            NaturalSettings settings;
            settings.channelCount = 3;
            settings.splitHz = splitHz;
            const SlotBank bank (settings, rate);
            const int kept = bank.restHistoryFrames;
            ASSERT_GT (kept, 0);
            EXPECT_EQ (bank.restHistories.size(), bank.restOwners.size() * 3u * (std::size_t)kept);
            // The split's impulse response, run here in double. Its sum past the history bounds
            // what a state rebuilt from the history alone gets wrong for an input at full scale:
            // below -120 dB.
            const auto& split = bank.splitFilter;
            double z[2][2] = {}, peak = 0.0, tail = 0.0;
            for (int t = 0; t < 4 * kept; ++t)
            {
                double v = t == 0 ? 1.0 : 0.0;
                for (int s = 0; s < 2; ++s)
                {
                    const auto& k = split[(std::size_t)s];
                    const double y = k[0] * v + z[s][0];
                    z[s][0] = k[1] * v - k[3] * y + z[s][1];
                    z[s][1] = k[2] * v - k[4] * y;
                    v = y;
                }
                peak = std::max (peak, std::abs (v));
                if (t >= kept)
                    tail += std::abs (v);
            }
            EXPECT_LT (tail, 1e-6);
        }
}

TEST_F (SlotRestTest, RestingSplitsRenderAsRunningOnesAndCatchUpWhenTheGainsPart)
{
    struct Case
    {
        int block, secondHit;
        bool band;
        int histories = -1;
    };
    // A second hit within the kept history (the split resumes from its state), well past it (the
    // split is rebuilt from the history alone), with a pitch band and with no history to lend
    // (nothing rests).
    const Case cases[] = {{512, 100, false}, {64, 100, false},  {100, 3000, false},  {512, 7000, false},
                          {37, 7000, false}, {512, 3000, true}, {64, 3000, false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "block " << c.block << ", second hit at " << c.secondHit
                                           << (c.band ? ", band" : "") << ", histories " << c.histories);
        const auto running = playTwoToms (env, c.block, c.secondHit, c.band, false);
        const auto resting = playTwoToms (env, c.block, c.secondHit, c.band, true, c.histories);
        EXPECT_EQ (running.rested, 0u);
        if (c.band || c.histories == 0)
            EXPECT_EQ (resting.rested, 0u);
        else
        {
            // The first slot's three channels rest until the second hit parts their gains (and
            // again wherever a chunk's gains meet); the second slot's rest outlasts the render.
            EXPECT_GE (resting.rested, 3u * (std::uint64_t)c.secondHit);
            EXPECT_GE (resting.caughtUp, 3u);
        }
        ASSERT_EQ (resting.master.size(), running.master.size());
        double peak = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < running.master.size(); ++i)
        {
            peak = std::max (peak, (double)std::abs (running.master[i]));
            difference = std::max (difference, (double)std::abs (resting.master[i] - running.master[i]));
        }
        EXPECT_GT (peak, 0.1);
        EXPECT_LT (difference, 1e-5) << "peak difference " << 20.0 * std::log10 (difference) << " dBFS";
    }
}
} // namespace
} // namespace halvek::sampler::testing
