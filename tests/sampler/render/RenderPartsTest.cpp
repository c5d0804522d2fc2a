// The render's parts on the generated kit: sub-block timing of commands and due hits, rolls, the
// pedal curve, velocity gain, voice release order, bus pan, insert bypass crossfades and delay
// compensation of insert latency; and the audio thread beside a thread that publishes and reads.
#include "fx/module/GainModule.h"
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace halvek::sampler::testing
{
namespace
{
// Each test builds its own RenderKit, renders blocks with or without MIDI events, and checks
// either the master by its frame or the engine's state directly. The master keeps growing from one
// render call to the next, so a frame index counts from the kit's first block. A kick take reaches
// the master through two buses at equal level, hence the factor of two in the expected values.
constexpr float stems = 2.0f;

class RenderPartsTest : public halvek::test::IsolatedTest
{
};

// First frame at or after `from` whose master value is not 0, or -1.
int onsetFrom (const std::vector<float>& master, int from)
{
    // The comparison is exact, so one stray tiny sample before the hit would count as the onset. A
    // start past the end gives -1.
    for (std::size_t f = (std::size_t) from; f < master.size(); ++f)
        if (master[f] != 0.0f)
            return (int) f;
    return -1;
}

TEST_F (RenderPartsTest, TriggerCommandsPlayAtTheStartOfTheNextSubBlockOrAtTheirDueFrame)
{
    RenderKit kit (env);
    kit.render (512);
    ASSERT_TRUE (kit.engine->pushTriggerCommand (0, 100, true)); // "kick"
    kit.render (512);
    EXPECT_EQ (onsetFrom (kit.master, 0), 512);

    RenderKit due (env);
    due.render (512);
    // Fills the queue slot by hand to set a due frame, and raises the write index only afterwards,
    // so the engine finds a complete command. The due frame counts from the kit's start: 1061 lies
    // 549 frames into the second call.
    auto& command = due.engine->triggerCommands[0];
    command = { 0, 100, 512 + 512 + 37, 1 };
    due.engine->triggerWrite.store (1);
    due.render (2048);
    EXPECT_EQ (onsetFrom (due.master, 0), 1024 + 37);
}

TEST_F (RenderPartsTest, EventsBeforeTheSubBlockAndAtTheSameOffsetAllSoundFromThatFrame)
{
    RenderKit kit (env);
    kit.render (1024, { noteOn (300, RenderKit::kickNote, 30), noteOn (300, RenderKit::crashNote, 100) });
    EXPECT_EQ (onsetFrom (kit.master, 0), 300);
    // Both takes have the same level here, so the sum shows that neither event slipped to a later
    // frame.
    EXPECT_FLOAT_EQ (kit.master[300], stems * (takeLevel (0, 0) + takeLevel (0, 0)));
}

TEST_F (RenderPartsTest, HeldRollRepeatsAtTheTempoDivisionUntilItsNoteIsReleased)
{
    RenderKit kit (env);
    kit.engine->triggerState.tempo.store (120.0f); // division 8 at 120 bpm: every 3000 frames
    // Moves the roll's start to frame 100, so that its period is measured from the hit and not
    // from the kit's start. The next call ends just before frame 12100, which leaves the fifth hit
    // to the call after it.
    kit.render (100);
    kit.render (12000, { noteOn (0, RenderKit::rollNote, 30) });
    EXPECT_EQ (kit.engine->triggerState.rolls.size(), 1u);
    const auto hits = kit.engine->hitLogWrite.load();
    EXPECT_EQ (hits, 4u); // frames 100, 3100, 6100, 9100
    EXPECT_EQ (kit.engine->hitLog[1].time - kit.engine->hitLog[0].time, 3000u);
    // The release falls on frame 13100, after the hit at 12100 and before the one that would
    // follow at 15100.
    kit.render (6000, { { 1000, 0x80, (std::uint8_t) RenderKit::rollNote, 0 } });
    EXPECT_TRUE (kit.engine->triggerState.rolls.empty());
    EXPECT_EQ (kit.engine->hitLogWrite.load(), hits + 1); // the hit at 12100 still sounded
}

TEST_F (RenderPartsTest, PedalCurveShapesThePedalPosition)
{
    struct Case
    {
        int curve;
        int value;
        int position;
    };
    // A positive curve lifts the position (62 gives 124), a negative one holds it back (120 gives
    // 90) and 0 passes the value through. At curve 50 even value 0 gives 1.
    const Case cases[] = { { 50, 0, 1 },  { 50, 1, 1 },    { 50, 2, 7 },   { 50, 3, 13 }, { 50, 5, 25 },
                           { 50, 62, 124 }, { -50, 32, 1 }, { -50, 120, 90 }, { 0, 0, 0 },   { 0, 77, 77 } };
    RenderKit kit (env);
    for (const auto& c : cases)
    {
        kit.engine->triggerState.pedalCurve.store (c.curve);
        kit.engine->handleController (RenderKit::pedalController, c.value);
        EXPECT_EQ (kit.engine->triggerState.pedalPosition, c.position) << "curve " << c.curve << " value " << c.value;
    }
    // With the curve back at 0 only the inversion acts: 127 - 27 = 100.
    kit.engine->triggerState.pedalCurve.store (0);
    kit.engine->triggerState.pedalInvert.store (1);
    kit.engine->handleController (RenderKit::pedalController, 27);
    EXPECT_EQ (kit.engine->triggerState.pedalPosition, 100);
}

TEST_F (RenderPartsTest, VelocityVolumeScalesTheLevelByTheCubeOfTheVelocity)
{
    RenderKit kit (env);
    kit.engine->velocityVolume[0].store (1.0f);
    // Velocity 1 must give zero itself: a plain (1/127) cubed, about 5e-7, would fail this
    // comparison.
    EXPECT_FLOAT_EQ (kit.engine->velocityGain (0, 1), 0.0f);
    EXPECT_FLOAT_EQ (kit.engine->velocityGain (0, 127), 1.0f);
    kit.engine->trimDb[0].store (-6.0f);
    EXPECT_NEAR (kit.engine->velocityGain (0, 127), 0.5012f, 1e-4);
    // With the velocity's share at 0 the softest hit gets the trim alone, 10^(-6/20) = 0.5012.
    kit.engine->velocityVolume[0].store (0.0f);
    EXPECT_NEAR (kit.engine->velocityGain (0, 1), 0.5012f, 1e-4);
}

TEST_F (RenderPartsTest, ReleasingTheFirstOfThreeVoicesKeepsTheOthersInOrder)
{
    RenderKit kit (env);
    kit.render (512);
    auto* piece = kit.engine->livePieces[0];
    const auto& take = piece->articulations[0].alterations[0].layers[0].takes[0];
    Voice* a = kit.engine->startVoice (*piece, 0, 0, take, 1.0f);
    Voice* b = kit.engine->startVoice (*piece, 0, 0, take, 1.0f);
    Voice* c = kit.engine->startVoice (*piece, 0, 0, take, 1.0f);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (piece->useCount.load(), 3);
    // The argument is a position in activeVoices, here that of a. Filling the gap with the last
    // voice would put c first; the order has to hold because the voice limit takes the front entry
    // as the oldest.
    kit.engine->releaseVoice (0);
    ASSERT_EQ (kit.engine->activeVoiceCount, 2);
    EXPECT_EQ (kit.engine->activeVoices[0], b);
    EXPECT_EQ (kit.engine->activeVoices[1], c);
    EXPECT_EQ (piece->useCount.load(), 2);
}

TEST_F (RenderPartsTest, VoiceLimitCutsTheOldestUncutVoiceToA96FrameFade)
{
    RenderKit kit (env);
    kit.render (512);
    auto* piece = kit.engine->livePieces[0];
    const auto& take = piece->articulations[0].alterations[0].layers[0].takes[0];
    const int limit = kit.engine->settings.voiceLimit;
    for (int i = 0; i < limit; ++i)
        kit.engine->startVoice (*piece, 0, 0, take, 0.001f);
    Voice* oldest = kit.engine->activeVoices[0];
    kit.engine->startVoice (*piece, 0, 0, take, 0.001f);
    EXPECT_EQ (oldest->cut, 1);
    EXPECT_EQ (oldest->closeFade.remaining, 96u);
    // The cut voice still counts while it fades, so the list briefly holds one more than the
    // limit. The next 512 frames outlast the 96-frame fade and bring it back.
    EXPECT_EQ (kit.engine->activeVoiceCount, limit + 1);
    kit.render (512);
    EXPECT_EQ (kit.engine->activeVoiceCount, limit);
}

TEST_F (RenderPartsTest, StereoBusPanLowersTheOppositeSide)
{
    RenderKit kit (env);
    kit.engine->mixState.busPan[1].store (0.5f); // the "oh" bus: left at half
    // The stored pan takes effect through the snapshot and then the targets, in this order. Frame
    // 10 is checked already, so the pan must be fully in force from the start and not ramping.
    kit.engine->readMixSnapshot();
    kit.engine->applyTargets (BlockInstruction { 1, 0, false, 0, 0 }, true);
    kit.render (512, { noteOn (0, RenderKit::kickNote, 30) });
    const float v = takeLevel (0, 0);
    EXPECT_FLOAT_EQ (kit.master[10], v + 0.5f * v);
    const auto& right = kit.outputs[5];
    EXPECT_FLOAT_EQ (right[10], v + v);
}

// Publishes one gain module on the "close" bus (row 0) and answers it.
fx::GainModule& insertOnCloseBus (RenderKit& kit, std::unique_ptr<fx::GainModule>& module, float gain, int latency)
{
    // The table keeps only a raw pointer, so the caller's module has to stay alive while the kit
    // renders.
    module = std::make_unique<fx::GainModule> (gain, latency);
    // One row for each bus, then each return, then the master.
    auto next = std::make_unique<EngineTables> ((int) (kit.kit.buses.size() + kit.kit.returns.size() + 1));
    next->chains[0][0] = module.get();
    next->chainLengths[0] = 1;
    kit.engine->publishTables (std::move (next), {});
    return *module;
}

TEST_F (RenderPartsTest, SwitchingAnInsertsBypassCrossfadesOver20Milliseconds)
{
    RenderKit kit (env);
    std::unique_ptr<fx::GainModule> module;
    auto& gain = insertOnCloseBus (kit, module, 0.5f, 0);
    kit.render (512, { noteOn (0, RenderKit::kickNote, 30) });
    const float v = takeLevel (0, 0);
    EXPECT_FLOAT_EQ (kit.master[100], 0.5f * v + v);
    EXPECT_GT (gain.monoCalls, 0); // a mono bus runs its mono-capable module in mono
    gain.bypassed = true;          // the host's bypass reaches the audio thread with the next table set
    // Copying the current tables keeps the module in its chain; a newly built set would have an
    // empty one.
    auto next = std::make_unique<EngineTables> (*kit.engine->tables);
    kit.engine->publishTables (std::move (next), {});
    kit.render (2048);
    // Frame 479 completes 480 of the fade's 960 frames, so the bus is half way between 0.5 and 1.
    EXPECT_NEAR (kit.master[512 + 479], 0.75f * v + v, 1e-3);
    EXPECT_FLOAT_EQ (kit.master[512 + 960], v + v);
    const int calls = gain.processed;
    kit.render (512);
    EXPECT_EQ (gain.processed, calls); // fully bypassed: the module no longer runs
}

TEST_F (RenderPartsTest, InsertLatencyIsCompensatedOnTheOtherBuses)
{
    RenderKit kit (env);
    std::unique_ptr<fx::GainModule> module;
    insertOnCloseBus (kit, module, 1.0f, 48);
    kit.render (1024, { noteOn (100, RenderKit::kickNote, 30) });
    // The hit at 100 comes out 48 frames later. Without the delay on the other bus the onset would
    // still be 100, with one stem alone.
    EXPECT_EQ (onsetFrom (kit.master, 0), 148);
    EXPECT_FLOAT_EQ (kit.master[148], stems * takeLevel (0, 0));
    EXPECT_EQ (kit.engine->liveTables->busCompensation[1], 48);
}

TEST_F (RenderPartsTest, AudioThreadRendersWhileAnotherThreadSendsCommandsReadsHitsAndPublishes)
{
    RenderKit kit (env);
    auto& engine = *kit.engine;
    std::atomic<bool> done { false };
    std::atomic<int> collected { 0 };
    std::vector<std::unique_ptr<fx::GainModule>> modules;
    std::thread other ([&] {
        int round = 0;
        while (! done.load())
        {
            engine.pushTriggerCommand (2 * (round % 2), 100, false);
            // Only this thread advances the read index. The acquire load makes the entries written
            // before it visible, and the entry is copied before the index moves on, since the slot
            // may be reused after that. The indices run on freely and are wrapped only for the
            // lookup.
            while (engine.hitLogRead.load() != engine.hitLogWrite.load (std::memory_order_acquire))
            {
                const auto entry = engine.hitLog[engine.hitLogRead.load() % Engine::hitLogSize];
                collected += entry.piece >= 0 ? 1 : 0;
                engine.hitLogRead.fetch_add (1, std::memory_order_release);
            }
            if (round % 50 == 0)
            {
                // The volume store stays between the two calls that mark a write, while the
                // rendering thread takes snapshots of the same state.
                engine.mixState.beginWrite();
                engine.mixState.busVolumeDb[0].store ((float) -(round % 7));
                engine.mixState.endWrite();
                engine.collectRetired();
            }
            ++round;
            std::this_thread::yield();
        }
    });
    // At least 300 blocks, and on until the other thread has read a hit back (a loaded machine
    // may not run it for a while).
    for (int block = 0; block < 300 || (collected.load() == 0 && block < 20000); ++block)
    {
        engine.readMixSnapshot();
        engine.applyTargets (BlockInstruction { 2, 960, false, 0, 0 }, false);
        kit.render (256);
        if (block >= 300)
            std::this_thread::yield();
    }
    // The flag has to be set before the join, or the other thread would never leave its loop; the
    // join must come before the locals it captured by reference go away.
    done.store (true);
    other.join();
    EXPECT_GT (collected.load(), 0);
    // A shortfall means that a voice skipped a segment for lack of scratch room.
    EXPECT_EQ (engine.render.scratchShortfalls.load(), 0);
}
} // namespace
} // namespace halvek::sampler::testing
