// The mixer render on the generated kit: bus sends before and after the fader, piece sends, the
// alignment of bus outputs to a return's latency, and buses kept aligned around a latency insert
// whether it is bypassed, active or crossfading between the two.
#include "fx/module/GainModule.h"
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::sampler::testing
{
namespace
{
constexpr float stems = 2.0f;
constexpr int returnLeft = 6; // buses close and oh, then the master pair, then the return

int onsetFrom (const std::vector<float>& master, int from)
{
    for (std::size_t f = (std::size_t)from; f < master.size(); ++f)
        if (master[f] != 0.0f)
            return (int)f;
    return -1;
}

class MixerRenderTest : public halvek::test::IsolatedTest
{
protected:
    static void apply (RenderKit& kit)
    {
        kit.engine->readMixSnapshot();
        kit.engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
    }
};

TEST_F (MixerRenderTest, PreFaderSendFeedsTheReturnWhenTheFaderIsDownAndPostFaderDoesNot)
{
    for (const bool pre : {true, false})
    {
        RenderKit kit (env);
        auto& mix = kit.engine->mixState;
        mix.busSendDb[1].store (0.0f); // "oh" to "verb"
        mix.busSendPre[1].store (pre ? 1 : 0);
        mix.busVolumeDb[1].store (-std::numeric_limits<float>::infinity());
        apply (kit);
        kit.render (512, {noteOn (0, RenderKit::kickNote, 30)});
        const float v = takeLevel (0, 0);
        EXPECT_FLOAT_EQ (kit.outputs[(std::size_t)returnLeft][100], pre ? v : 0.0f) << (pre ? "pre" : "post");
        EXPECT_FLOAT_EQ (kit.master[100], v + (pre ? v : 0.0f)); // the close bus, and the return
    }
}

TEST_F (MixerRenderTest, PieceSendReachesTheReturnBesideTheBuses)
{
    RenderKit kit (env);
    kit.engine->mixState.pieceSendDb[0].store (-6.0206f); // kick to "verb" at one half
    apply (kit);
    kit.render (512, {noteOn (0, RenderKit::kickNote, 30)});
    const float v = takeLevel (0, 0);
    EXPECT_NEAR (kit.outputs[(std::size_t)returnLeft][100], 0.5f * stems * v, 1e-5);
    EXPECT_NEAR (kit.master[100], stems * v + 0.5f * stems * v, 1e-5);
}

TEST_F (MixerRenderTest, ReturnLatencyDelaysTheBusOutputsButNotTheirSends)
{
    RenderKit kit (env);
    kit.engine->mixState.busSendDb[1].store (0.0f);
    kit.engine->mixState.busSendPre[1].store (1);
    apply (kit);
    fx::GainModule module (1.0f, 48);
    auto next = std::make_unique<EngineTables> ((int)(kit.kit.buses.size() + kit.kit.returns.size() + 1));
    next->chains[kit.kit.buses.size()][0] = &module; // the return's row
    next->chainLengths[kit.kit.buses.size()] = 1;
    kit.engine->publishTables (std::move (next), {});
    kit.render (512, {noteOn (100, RenderKit::kickNote, 30)});
    EXPECT_EQ (kit.engine->liveTables->maxReturnLatency, 48);
    const auto& closeBus = kit.outputs[0];
    EXPECT_EQ (closeBus[147], 0.0f);
    EXPECT_FLOAT_EQ (closeBus[148], takeLevel (0, 0));
    EXPECT_EQ (onsetFrom (kit.master, 0), 148); // the return's own latency brings its send in line
}

// Renders like RenderKit::render and appends the left outputs of the two buses to `buses`.
void renderBuses (RenderKit& kit, int frames, std::vector<MidiEvent> events,
                  std::array<std::vector<float>, 2>& buses)
{
    for (int done = 0; done < frames;)
    {
        const int n = std::min (512, frames - done);
        std::vector<MidiEvent> chunk;
        for (const auto& e : events)
            if (e.offset >= done && e.offset < done + n)
                chunk.push_back ({e.offset - done, e.status, e.data1, e.data2});
        kit.render (n, chunk);
        for (std::size_t b = 0; b < 2; ++b)
            buses[b].insert (buses[b].end(), kit.outputs[2 * b].begin(), kit.outputs[2 * b].begin() + n);
        done += n;
    }
}

// Publishes `module` alone on the "close" bus (row 0), with the host's bypass as given.
void publishOnCloseBus (RenderKit& kit, fx::GainModule& module, bool bypassed)
{
    module.bypassed = bypassed;
    auto next = std::make_unique<EngineTables> ((int)(kit.kit.buses.size() + kit.kit.returns.size() + 1));
    next->chains[0][0] = &module;
    next->chainLengths[0] = 1;
    kit.engine->publishTables (std::move (next), {});
}

TEST_F (MixerRenderTest, LatencyInsertKeepsTheBusesAlignedWhetherBypassedOrNot)
{
    for (const bool bypassed : {false, true})
    {
        RenderKit kit (env);
        fx::GainModule module (1.0f, 48);
        publishOnCloseBus (kit, module, bypassed);
        std::array<std::vector<float>, 2> buses;
        renderBuses (kit, 1024, {noteOn (100, RenderKit::kickNote, 30)}, buses);
        EXPECT_EQ (kit.engine->liveTables->busCompensation[1], 48);
        EXPECT_EQ (onsetFrom (buses[0], 0), 148) << (bypassed ? "bypassed" : "active");
        EXPECT_EQ (onsetFrom (buses[1], 0), 148) << (bypassed ? "bypassed" : "active");
        EXPECT_FLOAT_EQ (buses[0][148], takeLevel (0, 0));
    }
}

TEST_F (MixerRenderTest, BypassCrossfadeOfALatencyInsertMixesAlignedPaths)
{
    for (const bool toBypassed : {true, false})
    {
        RenderKit kit (env);
        fx::GainModule module (1.0f, 48);
        publishOnCloseBus (kit, module, !toBypassed);
        std::array<std::vector<float>, 2> buses;
        renderBuses (kit, 1024, {noteOn (100, RenderKit::kickNote, 30)}, buses);
        const float before = buses[0][1023];
        ASSERT_GT (before, 0.0f);

        // The bypass switches while the first hit sounds: the slot crossfades over 20 ms, during
        // which a second hit arrives. Both paths carry it 48 frames late, as the other bus does.
        publishOnCloseBus (kit, module, toBypassed);
        renderBuses (kit, 1024, {noteOn (100, RenderKit::kickNote, 30)}, buses);
        for (int f = 1024; f < 1172; ++f)
            ASSERT_FLOAT_EQ (buses[0][(std::size_t)f], before)
                << (toBypassed ? "to bypassed" : "to active") << " frame " << f;
        EXPECT_GT (buses[0][1172], before);
        EXPECT_EQ (onsetFrom (buses[1], 1024) >= 0, true);
        EXPECT_GT (buses[1][1172], buses[1][1171]); // the other bus steps on the same frame
        EXPECT_EQ (buses[1][1171], buses[1][1124]);
    }
}
using Record = Meters::Record;

TEST_F (MixerRenderTest, MeterPairsRiseTogetherAndAnEmptyBlockLiftsTakenDownValues)
{
    RenderKit kit (env);
    auto& engine = *kit.engine;
    auto& master = engine.meters.levels[0];
    std::vector<float> block ((std::size_t)engine.meters.windowFrames, 0.5f);

    // A reader took the second peak down (below 0 marks it read); a block raises both again.
    master.peaks[0].store (Record::pairOf (0.2f, -1.0f));
    const auto peakUpdates = master.updates.load();
    engine.measureMeter (0, block.data(), block.data(), (int)block.size());
    EXPECT_EQ (Record::first (master.peaks[0].load()), 0.5f);
    EXPECT_EQ (Record::second (master.peaks[0].load()), 0.5f);
    EXPECT_EQ (master.updates.load(), peakUpdates + 1);
    // One whole RMS window of 0.5: both values of the pair, one completed window counted.
    EXPECT_FLOAT_EQ (Record::first (master.levels[0].load()), 0.5f);
    EXPECT_FLOAT_EQ (Record::second (master.levels[0].load()), 0.5f);
    EXPECT_EQ (master.levelUpdates.load(), 1u);

    // An empty block only lifts negative values to 0, and still counts as a peak update.
    master.peaks[0].store (Record::pairOf (0.5f, -1.0f));
    engine.measureMeter (0, block.data(), block.data(), 0);
    EXPECT_EQ (Record::first (master.peaks[0].load()), 0.5f);
    EXPECT_EQ (Record::second (master.peaks[0].load()), 0.0f);
    EXPECT_EQ (master.updates.load(), peakUpdates + 2);
    EXPECT_EQ (master.levelUpdates.load(), 1u);
}

TEST_F (MixerRenderTest, EveryFaderMoveReachesItsGainAlsoBackToAnEarlierLevel)
{
    // Each step sets the close bus fader, the master and the close bus's send to "verb"; every step
    // after the first repeats or returns to a level set before.
    struct Step
    {
        float busDb, masterDb, sendDb;
    };
    constexpr float off = -std::numeric_limits<float>::infinity();
    const Step steps[] = {{-6.0f, 0.0f, -12.0f}, {-6.0f, 0.0f, -12.0f}, {3.0f, -10.0f, 0.0f},
                          {-6.0f, 0.0f, -12.0f}, {off, -10.0f, off},    {-6.0f, 0.0f, -12.0f}};
    RenderKit kit (env);
    auto& mix = kit.engine->mixState;
    const auto& g = kit.engine->gainSlots;
    const auto gain = [] (float db) { return (float)std::pow (10.0, db / 20.0); };
    for (std::size_t i = 0; i < std::size (steps); ++i)
    {
        mix.busVolumeDb[0].store (steps[i].busDb);
        mix.masterDb.store (steps[i].masterDb);
        mix.busSendDb[0].store (steps[i].sendDb);
        apply (kit);
        EXPECT_FLOAT_EQ (g.targets[(std::size_t)g.busLeftBase], gain (steps[i].busDb)) << "step " << i;
        EXPECT_FLOAT_EQ (g.targets[(std::size_t)g.masterSlot], gain (steps[i].masterDb)) << "step " << i;
        EXPECT_FLOAT_EQ (g.targets[(std::size_t)g.busSendBase], gain (steps[i].sendDb)) << "step " << i;
    }
}

TEST_F (MixerRenderTest, AGainSetAfterTheRampsSettledRampsFromTheSettledValue)
{
    // The master settles at −6 dB over many sub-blocks of 64 frames, then each case sets it again
    // and the next sub-blocks' ramps must start where the master was and move as asked: a ramp of
    // 256 samples moves a quarter of the way each sub-block (up or down), a jump is flat at once.
    struct Case
    {
        const char* name;
        BlockInstruction instruction;
        float newDb;
    };
    const Case cases[] = {
        {"a ramp of 256 samples", {2, 256, false, 0, 0}, 0.0f},
        {"a jump", {1, 0, false, 0, 0}, -20.0f},
        {"a ramp down", {2, 256, false, 0, 0}, -20.0f},
    };
    constexpr int frames = 64;
    const auto gain = [] (float db) { return (float)std::pow (10.0, db / 20.0); };
    for (const auto& c : cases)
    {
        RenderKit kit (env);
        auto& engine = *kit.engine;
        const auto& g = engine.gainSlots;
        const auto master = (std::size_t)g.masterSlot;
        engine.mixState.masterDb.store (-6.0f);
        apply (kit);
        for (int b = 0; b < 8; ++b)
            engine.advanceRamps (frames);
        ASSERT_FLOAT_EQ (g.ramps[master].start, gain (-6.0f)) << c.name;
        ASSERT_EQ (g.ramps[master].step, 0.0f) << c.name;

        engine.mixState.masterDb.store (c.newDb);
        engine.readMixSnapshot();
        engine.applyTargets (c.instruction, false);
        const bool ramps = c.instruction.mode == 2;
        const float from = ramps ? gain (-6.0f) : gain (c.newDb);
        const float step = ramps ? (gain (c.newDb) - gain (-6.0f)) / 256.0f : 0.0f;
        for (int b = 0; b < 6; ++b)
        {
            engine.advanceRamps (frames);
            const int moved = std::min (b * frames, 256);
            const float start = ramps ? from + step * (float)moved : from;
            EXPECT_NEAR (g.ramps[master].start, start, 1e-6f) << c.name << ", sub-block " << b;
            EXPECT_NEAR (g.ramps[master].step, b < 4 ? step : 0.0f, 1e-8f) << c.name << ", sub-block " << b;
        }
    }
}

TEST_F (MixerRenderTest, DirectChannelsMeterTheStemsBeforeTheMixRamps)
{
    RenderKit kit (env);
    auto& engine = *kit.engine;
    auto& mix = engine.mixState;
    const auto closeStem = (std::size_t)mix.firstStem[0]; // the kick's "close" microphone
    mix.stemLevelDb[closeStem].store (-6.0f);             // its mix level
    mix.pieceLevelDb[0].store (-12.0f);                   // the piece fader is a mix ramp only
    mix.busVolumeDb[0].store (-20.0f);
    apply (kit);
    const int stemChannel = engine.meters.firstStemChannel[0];
    const int pieceChannel = engine.meters.pieceChannelBase;
    engine.meters.levels[(std::size_t)stemChannel].taps.store (1);
    engine.meters.levels[(std::size_t)pieceChannel].taps.store (1);
    kit.render (1024, {noteOn (0, RenderKit::kickNote, 30)});

    const double v = takeLevel (0, 0);
    const auto peak = [&] (int channel)
    { return (double)Record::first (engine.meters.levels[(std::size_t)channel].peaks[0].load()); };
    EXPECT_NEAR (peak (stemChannel), v, 1e-6); // the stem's own level only (0 dB)
    EXPECT_NEAR (peak (pieceChannel), v * std::pow (10.0, -6.0 / 20.0) + v,
                 1e-6); // plus the microphone mix levels
}
} // namespace
} // namespace halvek::sampler::testing
