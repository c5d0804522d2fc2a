// Publication under load: a render thread plays while the message thread publishes thousands of
// mixes and adds, removes, moves and retypes inserts; the engine ends with the last publication.
#include "mixer/host/MixerHost.h"
#include "mixer/inserts/InsertHost.h"
#include "mixer/mix/MixText.h"
#include "processor/state/PluginState.h"
#include "tests/mixer/support/MixKit.h"
#include "tests/mixer/support/TestKinds.h"
#include "tests/mixer/support/TestPlayingKit.h"
#include "tests/processor/drum/DrumFixture.h"

#include <random>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
class ChainPublicationThreads : public halvek::test::IsolatedTest
{
};

TEST_F (ChainPublicationThreads, RenderRunsWhileMixesAndChainsArePublished)
{
    auto kit = loadKit (MixKit::write (env.root().getFullPathName().toStdString()), MixKit::rate);
    TestPlayingKit playing;
    playing.kit = kit.get();
    PluginState state{"TEST"};
    InsertHost inserts (state.inserts, playing, findTestKind);
    mixer::MixerHost mixer (
        {state, state.mix, state.solo, state.outputs, state.mixLegacy, state.inserts, state.otherMixes},
        playing);
    mixer.attach (inserts);
    auto& engine = *kit->engine;

    // Both atomics are shared by the two threads; only the render thread advances blocks, so its
    // load and its later add cannot disagree.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Captures locals by reference and must be joined before they go out of scope. An early return
    // before the join would destroy a running std::thread, which ends the program, so no ASSERT
    // stands in between.
    std::thread render (
        [&]
        {
            const sampler::MidiEvent kick[] = {{0, 0x90, MixKit::kickNote, 100}};
            while (!stop.load())
            {
                // One kick in every 40 blocks, starting with block 0, keeps sound running through
                // the chains.
                const bool hit = blocks.load() % 40 == 0;
                engine.renderChunk (hit ? kick : nullptr, hit ? 1 : 0, kit->outputs.data(), 256);
                blocks.fetch_add (1);
            }
        });

    // A fixed seed makes the sequence of mixes and chains the same in each run; how it interleaves
    // with the render thread still varies.
    std::mt19937 random (7);
    const char* channels[] = {"bus:close", "bus:oh", "return:plate", "return:hall", "master"};
    // late_gain brings latency with it, while the last two names cannot be created and become
    // placeholders.
    const char* types[] = {"gain", "late_gain", "refused", "unknown"};
    float lastVolume = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        if (i % 2 == 0)
        {
            // Gives 0 down to -29.9 dB in tenths, always above the silence limit. The cast comes
            // before the minus sign, since negating the unsigned number would wrap round.
            lastVolume = -(float)(random() % 300) / 10.0f;
            // Starts from a copy of the current mix, so settings other than the two changed here
            // are carried along.
            auto settings = mixer.mix;
            settings.mixed.values["master.volume"] = lastVolume;
            settings.mixed.values["bus:oh.pan"] = (float)(random() % 200) / 100.0f - 1.0f;
            state.mix.set (mixer::writeMixText (settings), "Mix");
        }
        else
        {
            // Built from nothing each time, so a channel that is not drawn loses the inserts it
            // had.
            InsertChains chains;
            const int count = (int)(random() % 6);
            for (int k = 0; k < count; ++k)
            {
                InsertState insert;
                // Five uids for up to five inserts: a uid often comes back in another channel or
                // with another type, and one set can even hold it twice.
                insert.uid = 1 + (std::int64_t) (random() % 5);
                insert.type = types[random() % 4];
                insert.bypass = random() % 3 == 0;
                insert.params["gain"] = (float)(random() % 100) / 50.0f;
                chains[channels[random() % 5]].push_back (insert);
            }
            inserts.setStates (chains, "Inserts");
        }
        // Collecting only now and then lets retired tables and modules pile up between calls.
        if (i % 25 == 0)
            engine.collectRetired();
    }
    // The loop above may finish before the render thread has done much, so at least 100 blocks are
    // awaited.
    while (blocks.load() < 100)
        std::this_thread::yield();
    stop = true;
    // After the join this thread is the engine's only user and may render on it below.
    render.join();

    // 200 blocks of 256 are 51200 frames, over a second at 48 kHz and well past the hold of a
    // fading module. Rendering takes up new tables, and collecting then frees what they replaced.
    for (int i = 0; i < 200; ++i)
    {
        engine.renderChunk (nullptr, 0, kit->outputs.data(), 256);
        engine.collectRetired();
    }
    EXPECT_EQ (engine.liveTables, engine.tables.get());
    EXPECT_EQ (engine.adoptedSequence.load(), engine.tables->sequence);
    EXPECT_TRUE (engine.fadingModules.empty());
    // lastVolume comes from pass 2998; the final pass 2999 changed inserts only.
    EXPECT_FLOAT_EQ (engine.mixState.masterDb.load(), lastVolume <= -60.0f ? -INFINITY : lastVolume);
    EXPECT_EQ (engine.mixState.sequence.load() % 2, 0);
    // Every live module stands in its own row and nowhere else.
    const auto& set = *engine.tables;
    // If the slots in use equal the modules and each module is found in its own row, no slot is
    // left for a duplicate or a fading module.
    std::size_t slots = 0;
    for (std::size_t r = 0; r < set.chains.size(); ++r)
        slots += (std::size_t)set.chainLengths[r];
    EXPECT_EQ (slots, engine.moduleMap.size());
    for (const auto& [uid, entry] : engine.moduleMap)
    {
        const auto& row = set.chains[(std::size_t)entry.chain];
        EXPECT_NE (std::find (row.begin(), row.begin() + set.chainLengths[(std::size_t)entry.chain],
                              entry.module.get()),
                   row.begin() + set.chainLengths[(std::size_t)entry.chain]);
    }
}
} // namespace
} // namespace halvek::drums::testing
