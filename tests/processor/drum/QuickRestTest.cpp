// The quick block at rest against a processor that renders every block in full: a script of
// rests of several lengths and block sizes, notes from the host and the keys, settings changed at
// rest through the host's automation, the relay and the mixer, and a kit swap gives the same
// samples from both, every block; the rests take the quick block, and a block that brings or
// follows something does not.
#include "params/ids/MixerIds.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/RestStateCompare.h"
#include "tests/processor/drum/TwinBlock.h"

#include <functional>
#include <numeric>
#include <random>

namespace halvek::drums::testing
{
namespace
{
constexpr int kick = RenderKit::kickNote;

struct Step
{
    const char* what;
    int blocks;
    int blockSize;
    // Before the step's first block, on both processors; the host's notes go into that block.
    std::function<void (DrumProcessor&)> change;
    std::vector<HostEvent> notes;
    bool restsQuickly = true; // some of its blocks are quick
};

class QuickRestTest : public DrumProcessorTest
{
protected:
    struct Pair
    {
        std::unique_ptr<TestDrumProcessor> quick, full;
    };

    Pair makePair()
    {
        Pair pair{makeProcessor (1024), makeProcessor (1024)};
        pair.full->quickRest.enabled = false;
        for (auto* p : {pair.quick.get(), pair.full.get()})
        {
            publish (*p);
            p->tick(); // the host's "master" drives "output" from now on
        }
        return pair;
    }

    // What the editor reads of a block, and the settings the block passed on to the engine, are
    // the same from both.
    static void expectSameReadings (Pair& pair, const char* what)
    {
        auto& a = *pair.quick;
        auto& b = *pair.full;
        EXPECT_EQ (a.voiceCount.load(), b.voiceCount.load()) << what;
        EXPECT_EQ (a.noteOnCount.load(), b.noteOnCount.load()) << what;
        EXPECT_EQ (a.meterUpdates.load(), b.meterUpdates.load()) << what;
        for (std::size_t m = 0; m < a.meterPeaks.size(); ++m)
            EXPECT_EQ (a.meterPeaks[m].load(), b.meterPeaks[m].load()) << what << ", meter " << m;
        EXPECT_EQ (a.grooves.tempoInUse.load(), b.grooves.tempoInUse.load()) << what;
        EXPECT_EQ (a.grooves.player.positionTicks.load(), b.grooves.player.positionTicks.load()) << what;
        const auto& ea = *a.kits.acquire()->engine;
        const auto& eb = *b.kits.acquire()->engine;
        for (std::size_t q = 0; q < 2; ++q)
            EXPECT_EQ (ea.qualities[q].load(), eb.qualities[q].load()) << what << ", quality " << q;
        EXPECT_EQ (ea.offline.load(), eb.offline.load()) << what;
        EXPECT_EQ (ea.renderFlag, eb.renderFlag) << what;
        EXPECT_EQ (ea.triggerState.tempo.load(), eb.triggerState.tempo.load()) << what;
        a.kits.release();
        b.kits.release();
        expectSameEngineState (pair, what);
    }

    static void expectSameEngineState (Pair& pair, const std::string& what)
    {
        expectSameRestState (*pair.quick->kits.acquire()->engine, *pair.full->kits.acquire()->engine, what);
        pair.quick->kits.release();
        pair.full->kits.release();
    }

    static std::uint64_t sleptChunks (TestDrumProcessor& p)
    {
        const auto chunks = p.kits.acquire()->engine->sleep.chunks;
        p.kits.release();
        return chunks;
    }

    TestPlayHead head;

    // One block through both; false where their samples differ.
    static bool renderBoth (Pair& pair, int n, const std::vector<HostEvent>& notes, std::string& where)
    {
        return renderTwins (*pair.quick, *pair.full, n, notes, where);
    }

    // Rests in blocks of 256 until the next block may be a quick one: the return's reverb rests
    // once its tail has rung out.
    static void restUntilQuick (Pair& pair)
    {
        std::string where;
        for (int k = 0; k < 3000 && !pair.quick->quickRest.ready; ++k)
            ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << where;
        ASSERT_TRUE (pair.quick->quickRest.ready);
    }

    // Runs the steps; answers the quick blocks each step took.
    std::vector<std::uint64_t> runScript (Pair& pair, const std::vector<Step>& steps)
    {
        std::vector<std::uint64_t> taken;
        for (const auto& step : steps)
        {
            if (step.change)
            {
                step.change (*pair.quick);
                step.change (*pair.full);
            }
            const auto before = pair.quick->quickRest.taken.load();
            const auto sleptBefore = sleptChunks (*pair.quick);
            for (int k = 0; k < step.blocks; ++k)
            {
                std::string where;
                const bool same =
                    renderBoth (pair, step.blockSize, k == 0 ? step.notes : std::vector<HostEvent>{}, where);
                EXPECT_TRUE (same) << step.what << ", block " << k << ", " << where;
                if (!same)
                    return taken;
            }
            expectSameReadings (pair, step.what);
            taken.push_back (pair.quick->quickRest.taken.load() - before);
            slept.push_back (sleptChunks (*pair.quick) - sleptBefore);
        }
        return taken;
    }

    // The chunks each step of the last script rendered asleep.
    std::vector<std::uint64_t> slept;
};

// Settles a mixer value as the mixer host publishes it.
void setBusVolume (DrumProcessor& processor, float db)
{
    auto& mix = processor.kits.acquire()->engine->mixState;
    mix.beginWrite();
    mix.busVolumeDb[0].store (db);
    mix.endWrite();
    processor.kits.release();
}

TEST_F (QuickRestTest, RestsRenderWhatFullBlocksRenderAndEveryChangeAtRestIsHeard)
{
    auto pair = makePair();
    const auto level = [] (float db)
    {
        return [db] (DrumProcessor& p)
        { p.parameters.output->setValueNotifyingHost (p.parameters.output->convertTo0to1 (db)); };
    };
    // Set as a host sets it without telling: the relay passes it on to "output".
    const auto master = [] (float value)
    {
        return [value] (DrumProcessor& p)
        { static_cast<juce::AudioProcessorParameter&> (*p.parameters.master).setValue (value); };
    };
    static const GroovePattern groove = []
    {
        GroovePattern pattern;
        pattern.ticksPerQuarter = 480;
        pattern.lengthTicks = 1920;
        pattern.events = {{0, 0x99, kick, 100}, {240, 0x89, kick, 0}};
        return pattern;
    }();
    const auto playGroove = [] (bool on)
    {
        return [on] (DrumProcessor& p)
        {
            p.grooves.publishedGroove = &groove;
            p.parameters.groovePlay->setValueNotifyingHost (on ? 1.0f : 0.0f);
        };
    };
    auto newKit = [this] (DrumProcessor& p)
    {
        kits.push_back (loadKit (kitPath(), RenderKit::rate));
        p.kits.publish (kits.back().get());
    };
    // The kick's tail and the return's ring out within 400 blocks of 256 frames; a new kit's
    // return rests after its reverb's whole tail.
    const std::vector<Step> steps{
        {"first rest", 800, 256, {}, {}},
        {"a host note", 400, 256, {}, {noteOn (100, kick, 100)}},
        {"rest in small blocks", 200, 64, {}, {}},
        {"rest in large blocks", 60, 1000, {}, {}},
        {"the output level automated at rest", 30, 256, level (-12.0f), {}},
        {"a note after it", 400, 256, {}, {noteOn (0, kick, 90)}},
        {"the output level automated again", 1, 256, level (3.0f), {}, false},
        {"a note in the next block", 400, 256, {}, {noteOn (10, kick, 90)}},
        {"a bus volume from the mixer", 20, 256, [] (DrumProcessor& p) { setBusVolume (p, -20.0f); }, {}},
        {"a note from the keys", 400, 256, [] (DrumProcessor& p) { p.injectNoteOn (kick, 80); }, {}},
        {"a kit swap at rest", 800, 256, newKit, {}},
        {"a note on the new kit", 400, 512, {}, {noteOn (300, kick, 127)}},
        {"the host's master without notification", 30, 512, master (0.3f), {}},
        {"a note after the master", 200, 512, {}, {noteOn (50, kick, 100)}},
        {"the live quality and the meters from the editor",
         30,
         256,
         [] (DrumProcessor& p)
         {
             p.liveQuality = 2;
             p.meterDisplays.fetch_add (1);
         },
         {}},
        {"the tempo setting at rest",
         30,
         256,
         [] (DrumProcessor& p) { p.grooves.tempoSetting = 150.0f; },
         {}},
        {"a groove started at rest", 600, 256, playGroove (true), {}, false},
        {"the groove stopped", 600, 256, playGroove (false), {}},
        {"the live quality alone", 30, 256, [] (DrumProcessor& p) { p.liveQuality = 3; }, {}},
        {"the offline quality alone", 30, 256, [] (DrumProcessor& p) { p.offlineQuality = 1; }, {}},
        {"a host's transport at rest",
         30,
         256,
         [this] (DrumProcessor& p)
         {
             head.bpm = 100.0;
             p.setPlayHead (&head);
         },
         {}},
        {"the host's tempo moved at rest", 30, 256, [this] (DrumProcessor&) { head.bpm = 140.0; }, {}},
        {"a last rest", 50, 128, {}, {}},
    };
    const auto taken = runScript (pair, steps);
    ASSERT_EQ (taken.size(), steps.size());
    for (std::size_t s = 0; s < steps.size(); ++s)
        EXPECT_EQ (taken[s] > 0u, steps[s].restsQuickly)
            << steps[s].what << ": " << taken[s] << " quick blocks";
    // Every rest that turned quick went on asleep: the engine rendered nothing but its clocks.
    for (std::size_t s = 0; s < steps.size(); ++s)
        EXPECT_EQ (slept[s] > 0u, steps[s].restsQuickly)
            << steps[s].what << ": " << slept[s] << " chunks asleep";
    EXPECT_EQ (pair.full->quickRest.taken.load(), 0u);
}

// A table of automation targets published at rest is taken by the next block, as a full block
// takes it: the tables it replaced are freed while the instrument rests.
TEST_F (QuickRestTest, AnAutomationTablePublishedAtRestIsTakenAtOnce)
{
    auto pair = makePair();
    ASSERT_NO_FATAL_FAILURE (restUntilQuick (pair));
    std::string where;
    const auto before = pair.quick->quickRest.taken.load();
    for (int round = 0; round < 3; ++round)
    {
        for (auto* p : {pair.quick.get(), pair.full.get()})
        {
            const auto* current = p->automationTables.current();
            p->automationTables.publish (current != nullptr ? std::make_unique<ResolvedAutomation> (*current)
                                                            : std::make_unique<ResolvedAutomation>());
        }
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << where;
    }
    for (auto* p : {pair.quick.get(), pair.full.get()})
    {
        p->automationTables.reclaim();
        EXPECT_EQ (p->automationTables.retiredCount(), 0u) << (p == pair.quick.get() ? "quick" : "full");
    }
    // The rest stays quick around the tables.
    EXPECT_GT (pair.quick->quickRest.taken.load(), before);
}

// A host that automates a slot bound to a mixer value at rest has the value in the engine's mixer
// by the next block, as in full blocks.
TEST_F (QuickRestTest, AHostsAutomationAtRestReachesTheMixerAtOnce)
{
    auto pair = makePair();
    const juce::NormalisableRange<float> range (-60.0f, 12.0f);
    for (auto* p : {pair.quick.get(), pair.full.get()})
    {
        auto* kit = p->kits.acquire();
        kit->generation = 7;
        p->kits.release();
        auto table = std::make_unique<ResolvedAutomation>();
        table->kitGeneration = 7;
        auto& target = table->targets[0];
        target.active = true;
        target.scope = 1; // a bus
        target.what = (int)mixer::What::volume;
        target.channelIndex = 0;
        target.range = range;
        p->automationTables.publish (std::move (table));
    }
    ASSERT_NO_FATAL_FAILURE (restUntilQuick (pair));
    std::string where;
    for (const float db : {-24.0f, 6.0f})
    {
        for (auto* p : {pair.quick.get(), pair.full.get()})
            p->parameters.automation[0]->setValueNotifyingHost (range.convertTo0to1 (db));
        ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << where;
        for (auto* p : {pair.quick.get(), pair.full.get()})
        {
            EXPECT_EQ (p->kits.acquire()->engine->mixState.busVolumeDb[0].load(), db)
                << (p == pair.quick.get() ? "quick" : "full");
            p->kits.release();
        }
    }
}

// A bulk edit that begins while a block at rest renders: the block tells the mixer that settings
// are changing and leaves the edit unacknowledged, as a full block does.
std::vector<DrumProcessor*> editBegunIn;
double clockSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}
double beginEditAsTheRenderStarts()
{
    for (auto* p : editBegunIn)
        p->changesInProgress.fetch_add (1);
    editBegunIn.clear();
    return clockSeconds();
}

TEST_F (QuickRestTest, AnEditBegunDuringABlockAtRestIsLeftAsAFullBlockLeavesIt)
{
    auto pair = makePair();
    ASSERT_NO_FATAL_FAILURE (restUntilQuick (pair));
    std::string where;
    ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << where;
    const auto before = pair.quick->quickRest.taken.load();
    for (auto* p : {pair.quick.get(), pair.full.get()})
    {
        p->setRenderClock (&beginEditAsTheRenderStarts);
        editBegunIn.push_back (p);
    }
    ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << where;
    EXPECT_EQ (pair.quick->quickRest.taken.load(), before + 1);
    const auto instructionOf = [] (TestDrumProcessor& p)
    {
        const auto instruction = p.kits.acquire()->engine->render.mixRead.blockInstruction;
        p.kits.release();
        return instruction;
    };
    const auto quick = instructionOf (*pair.quick);
    const auto full = instructionOf (*pair.full);
    EXPECT_TRUE (full.changing);
    EXPECT_EQ (quick.changing, full.changing);
    EXPECT_EQ (quick.mode, full.mode);
    for (auto* p : {pair.quick.get(), pair.full.get()})
    {
        p->setRenderClock (&clockSeconds);
        p->changesInProgress.fetch_sub (1);
        p->softChanges.fetch_add (1);
    }
    // The edit ends: both render the same from then on.
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << where;
}

// The block that brings a note, a change or a new size, and every block while anything sounds,
// is a full one; the rest after it turns quick only once a full block found everything at rest.
TEST_F (QuickRestTest, NoBlockIsQuickThatBringsOrFollowsSomething)
{
    struct Case
    {
        const char* what;
        std::function<void (DrumProcessor&)> change;
        std::vector<HostEvent> notes;
        int blockSize;
        bool sounds;
    };
    const Case cases[] = {
        {"a host note", {}, {noteOn (0, kick, 100)}, 256, true},
        {"a note from the keys", [] (DrumProcessor& p) { p.injectNoteOn (kick, 100); }, {}, 256, true},
        {"a parameter",
         [] (DrumProcessor& p) { p.parameters.alternate->setValueNotifyingHost (0.0f); },
         {},
         256,
         false},
        {"the mixer", [] (DrumProcessor& p) { setBusVolume (p, -3.0f); }, {}, 256, false},
        {"the meters shown", [] (DrumProcessor& p) { p.meterDisplays.fetch_add (1); }, {}, 256, false},
        {"another block size", {}, {}, 200, false},
    };
    for (const auto& c : cases)
    {
        auto pair = makePair();
        std::string where;
        // The return's reverb rests once its tail has rung out.
        for (int k = 0; k < 3000 && !pair.quick->quickRest.ready; ++k)
            ASSERT_TRUE (renderBoth (pair, 256, {}, where)) << c.what << ": " << where;
        auto& quick = *pair.quick;
        ASSERT_TRUE (quick.quickRest.ready) << c.what;
        if (c.change)
            c.change (quick);
        auto before = quick.quickRest.taken.load();
        const int channels = quick.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (channels, c.blockSize);
        juce::MidiBuffer midi;
        for (const auto& e : c.notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, e.data1, (juce::uint8)e.data2), (int)e.frame);
        quick.processBlock (buffer, midi);
        EXPECT_EQ (quick.quickRest.taken.load(), before) << c.what << ": the block that brought it";
        EXPECT_EQ (buffer.getMagnitude (0, 0, c.blockSize) > 0.0f, c.sounds) << c.what;
        // While it sounds no block is quick: the first quick block follows a silent one.
        bool lastSilent = buffer.getMagnitude (0, 0, c.blockSize) == 0.0f;
        int blocks = 0;
        midi.clear();
        for (; blocks < 2000; ++blocks)
        {
            before = quick.quickRest.taken.load();
            quick.processBlock (buffer, midi);
            if (quick.quickRest.taken.load() != before)
            {
                EXPECT_TRUE (lastSilent) << c.what << ": a quick block after a sounding one";
                EXPECT_EQ (buffer.getMagnitude (0, 0, c.blockSize), 0.0f) << c.what;
                break;
            }
            lastSilent = buffer.getMagnitude (0, 0, c.blockSize) == 0.0f && quick.voiceCount.load() == 0;
        }
        EXPECT_LT (blocks, 2000) << c.what << ": the rest never turned quick";
        if (c.sounds)
            EXPECT_GT (blocks, 100) << c.what << ": a quick block while the kick sounded";
    }
}

// A seeded run of rests of random lengths in random block sizes, broken by notes from the host and
// the keys, level and mixer changes and meters shown or hidden, each arriving at random.
TEST_F (QuickRestTest, ASeededRunOfRestsAndChangesRendersWhatFullBlocksRender)
{
    auto pair = makePair();
    std::mt19937 random (20261220);
    const auto pick = [&] (int n) { return (int)(random() % (unsigned)n); };
    constexpr int sizes[] = {32, 64, 100, 256, 512, 1000};
    std::vector<Step> steps;
    int size = 256;
    for (int s = 0; s < 60; ++s)
    {
        // The block size changes now and then: a block of another size is a full one, and would
        // hide what the block brings.
        if (pick (6) == 0)
            size = sizes[pick (6)];
        Step step{"a seeded step", 1 + pick (700), size, {}, {}};
        switch (pick (8))
        {
        case 0:
            step.notes = {noteOn (pick (step.blockSize), kick, 1 + pick (127))};
            break;
        case 1:
        {
            const int velocity = 1 + pick (127);
            step.change = [velocity] (DrumProcessor& p) { p.injectNoteOn (kick, velocity); };
            break;
        }
        case 2:
        {
            const float value = (float)pick (1000) / 1000.0f;
            step.change = [value] (DrumProcessor& p) { p.parameters.output->setValueNotifyingHost (value); };
            break;
        }
        case 3:
        {
            const float db = -(float)pick (40);
            step.change = [db] (DrumProcessor& p) { setBusVolume (p, db); };
            break;
        }
        case 4:
        {
            const int shown = pick (2);
            step.change = [shown] (DrumProcessor& p) { p.meterDisplays = shown; };
            break;
        }
        default:
            break; // a rest
        }
        steps.push_back (step);
    }
    const auto taken = runScript (pair, steps);
    ASSERT_EQ (taken.size(), steps.size());
    EXPECT_GT (std::accumulate (taken.begin(), taken.end(), std::uint64_t{0}), 0u);
}
} // namespace
} // namespace halvek::drums::testing
