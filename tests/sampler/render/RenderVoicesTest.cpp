// Voices beyond the main road: hi-hat re-hits, auditions, the table hand-over fades of a latency
// change, meters, a scratch arena that runs out, and hi-hat and cymbal voices rendered as a run,
// a full one on an audio thread's stack.
#include "fx/module/GainModule.h"
#include "tests/sampler/render/RenderFixture.h"
#include "tests/support/SmallStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace halvek::sampler::testing
{
namespace
{
constexpr float stems = 2.0f;

class RenderVoicesTest : public halvek::test::IsolatedTest
{
};

TEST_F (RenderVoicesTest, FourEqualHiHatHitsFadeTheFirstOutIn150Milliseconds)
{
    RenderKit kit (env);
    kit.render (2048, { noteOn (0, RenderKit::tipNote, 100), noteOn (400, RenderKit::tipNote, 100),
                        noteOn (800, RenderKit::tipNote, 100) });
    Voice* first = kit.engine->activeVoices[0];
    EXPECT_EQ (first->rehits, 2);
    EXPECT_EQ (first->cut, 0);
    EXPECT_GE (first->bandSet, 0);
    kit.render (512, { noteOn (0, RenderKit::tipNote, 100) });
    EXPECT_EQ (first->rehits, 3);
    EXPECT_EQ (first->cut, 1);
    EXPECT_EQ (first->closeFade.remaining, 7200u - 512u); // 150 ms at 48 kHz, one block rendered
}

TEST_F (RenderVoicesTest, MonophonicRuleModeCutsThePiecesVoiceAtEveryNewHit)
{
    struct Case
    {
        int mode;
        int voicesAfter;
    };
    for (const auto& c : { Case { 1, 2 }, Case { 2, 1 } })
    {
        RenderKit kit (env);
        kit.engine->ruleMode.store (c.mode);
        kit.render (1024, { noteOn (0, RenderKit::kickNote, 30), noteOn (300, RenderKit::kickNote, 30) });
        EXPECT_EQ (kit.engine->activeVoiceCount, c.voicesAfter) << "mode " << c.mode;
        if (c.mode == 2)
        {
            EXPECT_FLOAT_EQ (kit.master[300 + 100], stems * takeLevel (0, 1)); // the first faded in 96 frames
        }
    }
}

TEST_F (RenderVoicesTest, HitOnATakeNotYetLoadedIsCountedAndRequestsItAndTheNext)
{
    RenderKit kit (env);
    auto* piece = kit.engine->pieceSlots[0].load();
    ASSERT_NE (piece, nullptr);
    // The kit thread has not loaded the first layer's takes yet.
    auto& takes = piece->articulations[0].alterations[0].layers[0].takes;
    for (std::size_t t = 0; t < takes.size(); ++t)
    {
        takes[t].ready = std::make_unique<std::atomic<std::uint8_t>> (0);
        takes[t].loadIndex = 10 + (std::int32_t) t;
    }
    kit.render (512, { noteOn (0, RenderKit::kickNote, 30) });
    EXPECT_EQ (kit.engine->missedTakes.load(), 1);
    EXPECT_EQ (kit.engine->hitLogWrite.load(), 0u);
    EXPECT_EQ (kit.engine->activeVoiceCount, 0);
    ASSERT_EQ (kit.engine->urgentWrite.load(), 2u);
    EXPECT_EQ (kit.engine->urgentLoads[0], takes[1].loadIndex);
    EXPECT_EQ (kit.engine->urgentLoads[1], takes[0].loadIndex);
    for (float x : kit.master)
        ASSERT_EQ (x, 0.0f);
}

TEST_F (RenderVoicesTest, AuditionStartsAtTheNextSubBlockAndStopsWithin10Milliseconds)
{
    RenderKit kit (env);
    kit.render (512);
    kit.engine->auditionSlot.store (kit.engine->livePieces[0]);
    kit.render (512);
    EXPECT_TRUE (kit.engine->auditionPlaying.load());
    EXPECT_FLOAT_EQ (kit.master[512], stems * takeLevel (0, 0));
    kit.engine->auditionStop.store (true);
    kit.render (1024);
    EXPECT_FALSE (kit.engine->auditionPlaying.load());
    for (std::size_t f = 1024 + 480; f < kit.master.size(); ++f)
        ASSERT_EQ (kit.master[f], 0.0f) << "frame " << f;
}

TEST_F (RenderVoicesTest, RaisingTheMasterLatencyFadesOutHoldsAndFadesBackIn)
{
    RenderKit kit (env);
    kit.render (512, { noteOn (0, RenderKit::kickNote, 30) });
    const float full = stems * takeLevel (0, 0);
    fx::GainModule module (1.0f, 64);
    auto next = std::make_unique<EngineTables> ((int) (kit.kit.buses.size() + kit.kit.returns.size() + 1));
    const auto masterRow = kit.kit.buses.size() + kit.kit.returns.size();
    next->chains[masterRow][0] = &module;
    next->chainLengths[masterRow] = 1;
    kit.engine->publishTables (std::move (next), {});
    kit.render (4096);
    const auto at = [&] (int frame) { return kit.master[(std::size_t) (512 + frame)]; };
    // The master row's routing fade and the output ramp both run: half-way, each is at one half.
    EXPECT_NEAR (at (239), 0.25f * full, 0.001f); // 10 ms fade out
    EXPECT_EQ (at (479), 0.0f);
    EXPECT_EQ (kit.engine->liveTables->masterLatency, 64);
    // Adopted at the next sub-block (512), held silent for 64 frames, then 30 ms back in.
    EXPECT_EQ (at (512 + 63), 0.0f);
    EXPECT_NEAR (at (512 + 64 + 719), 0.25f * full, 0.001f);
    EXPECT_FLOAT_EQ (at (512 + 64 + 1440 + 10), full);
}

TEST_F (RenderVoicesTest, MasterMeterHoldsThePeakOfTheOutput)
{
    RenderKit kit (env);
    kit.render (2048, { noteOn (0, RenderKit::kickNote, 120) });
    const auto& master = kit.engine->meters.levels[0];
    const float peak = std::bit_cast<float> ((std::uint32_t) master.peaks[0].load());
    EXPECT_FLOAT_EQ (peak, stems * takeLevel (1, 0));
    EXPECT_GT (master.updates.load(), 0u);
}

// Hi-hat and cymbal voices sounding together go through their shaping and band passes as one run,
// the lanes of several voices side by side; with an arena of one voice's room each voice renders
// alone. The two give the same output to the bit: voices starting on different frames (their
// band runs out of step), a kick between them, fade-ins, ducks and a choke.
TEST_F (RenderVoicesTest, TrackedVoicesRenderedAsARunSoundBitForBitAsEachAlone)
{
    const std::vector<MidiEvent> events{
        noteOn (0, RenderKit::crashNote, 127), noteOn (13, RenderKit::tipNote, 100),
        noteOn (37, RenderKit::crashNote, 90), noteOn (90, RenderKit::kickNote, 80),
        noteOn (401, RenderKit::tipNote, 60),  noteOn (700, RenderKit::crashNote, 110),
        noteOn (2500, RenderKit::tipNote, 90), noteOn (5000, RenderKit::chokeNote, 100),
        noteOn (6001, RenderKit::tipNote, 100)};
    constexpr int frames = 14400, call = 300;
    std::vector<float> masters[2];
    int mostTracked = 0;
    for (const bool alone : {true, false})
    {
        RenderKit kit (env);
        if (alone)
            kit.engine->scratchArena.capacity = kit.engine->scratchWindow;
        for (int done = 0; done < frames; done += call)
        {
            std::vector<MidiEvent> chunk;
            for (const auto& e : events)
                if (e.offset >= done && e.offset < done + call)
                    chunk.push_back ({e.offset - done, e.status, e.data1, e.data2});
            kit.render (call, chunk);
            int tracked = 0;
            for (int i = 0; i < kit.engine->activeVoiceCount; ++i)
                tracked += kit.engine->activeVoices[i]->bandSet >= 0 ? 1 : 0;
            mostTracked = std::max (mostTracked, tracked);
        }
        EXPECT_EQ (kit.engine->render.scratchShortfalls.load(), 0);
        masters[alone ? 0 : 1] = kit.master;
    }
    ASSERT_GE (mostTracked, 3);
    ASSERT_EQ (masters[0].size(), masters[1].size());
    float loudest = 0.0f;
    for (std::size_t i = 0; i < masters[0].size(); ++i)
    {
        ASSERT_EQ (std::bit_cast<std::uint32_t> (masters[1][i]), std::bit_cast<std::uint32_t> (masters[0][i]))
            << "frame " << i;
        loudest = std::max (loudest, std::fabs (masters[0][i]));
    }
    EXPECT_GT (loudest, 0.1f);
}

// A run keeps every voice's frame on the stack until it ends, so a block dense with cymbals is
// rendered on the stack JACK gives its process thread (512 KB; JUCE's ALSA thread gets the
// system's 8 MB), with more tracked voices than one run takes; it must sound as each voice alone.
TEST_F (RenderVoicesTest, FullRunOfTrackedVoicesFitsTheAudioThreadsStack)
{
    constexpr int hits = Engine::voiceBatchVoices + 4;
    std::vector<MidiEvent> events;
    for (int h = 0; h < hits; ++h)
        events.push_back (noteOn (h * 7, h % 2 == 0 ? RenderKit::crashNote : RenderKit::tipNote, 40 + 4 * h));
    std::vector<float> masters[2];
    for (const bool alone : {true, false})
    {
        RenderKit kit (env);
        if (alone)
            kit.engine->scratchArena.capacity = kit.engine->scratchWindow;
        int tracked = 0;
        halvek::test::runOnSmallStack (
            [&]
            {
                kit.render (512, events);
                for (int i = 0; i < kit.engine->activeVoiceCount; ++i)
                    tracked += kit.engine->activeVoices[i]->bandSet >= 0 ? 1 : 0;
                kit.render (1024);
            });
        ASSERT_GT (tracked, Engine::voiceBatchVoices);
        EXPECT_EQ (kit.engine->render.scratchShortfalls.load(), 0);
        masters[alone ? 0 : 1] = kit.master;
    }
    ASSERT_EQ (masters[0].size(), masters[1].size());
    for (std::size_t i = 0; i < masters[0].size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (masters[1][i]), std::bit_cast<std::uint32_t> (masters[0][i]))
            << "frame " << i;
    EXPECT_GT (*std::max_element (masters[1].begin(), masters[1].end()), 1.0f);
}

TEST_F (RenderVoicesTest, VoiceWithoutScratchRoomSkipsItsSegmentInsteadOfWritingThroughNothing)
{
    RenderKit kit (env);
    const auto capacity = kit.engine->scratchArena.capacity;
    kit.engine->scratchArena.capacity = 64;
    kit.render (1024, { noteOn (0, RenderKit::kickNote, 30) });
    EXPECT_GT (kit.engine->render.scratchShortfalls.load(), 0);
    EXPECT_EQ (kit.engine->activeVoiceCount, 1);
    for (float x : kit.master)
        ASSERT_EQ (x, 0.0f);
    kit.engine->scratchArena.capacity = capacity;
    kit.render (512);
    EXPECT_FLOAT_EQ (kit.master[1100], stems * takeLevel (0, 0));
}
} // namespace
} // namespace halvek::sampler::testing
