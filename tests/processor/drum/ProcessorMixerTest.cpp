// The processor's own mixer host, insert host and tweaks, end to end: a kit loaded through the
// processor's kit host in a fresh home, a mix set into "mix" and edited through mixer identifiers,
// inserts added through the processor's insert host, outputs routed by the mix, the host latency,
// undo, and a session restored in a second processor. Every block runs inside the allocation
// counter. Steady sines make a gain show as a ratio of RMS values.
#include "fx/catalogue/InsertCatalogue.h"
#include "params/ids/MixerRanges.h"
#include "tests/mixer/support/MixKit.h"
#include "tests/processor/drum/AudioThread.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/ResidentPages.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// The "oh" bus muted: only the mono "close" bus reaches the master; and the other way round.
const juce::String closeOnly = R"({"Mixed": {"buses": {"oh": {"mute": true}}}})";
const juce::String ohOnly = R"({"Mixed": {"buses": {"close": {"mute": true}}}})";

class ProcessorMixerTest : public DrumProcessorTest
{
protected:
    static constexpr int block = 512;
    static constexpr int hitFrames = 24000;
    static constexpr std::size_t from = 4800, to = 19200; // whole periods of every sine
    // Long enough for the 2 s samples of a hit to end before the next one.
    static constexpr int restFrames = 2 * MixKit::sampleFrames;

    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        mixKitPath = MixKit::writeBeside (env.root().getFullPathName().toStdString());
    }

    // A processor of two stereo pairs that plays the mix kit, loaded through its own kit host (or
    // the kit a session names).
    std::unique_ptr<TestDrumProcessor> playingProcessor (const juce::MemoryBlock* session = nullptr)
    {
        return playing (makeProcessor (block, MixKit::rate, 2), session);
    }

    std::unique_ptr<TestDrumProcessor> playing (std::unique_ptr<TestDrumProcessor> processor,
                                                const juce::MemoryBlock* session = nullptr)
    {
        if (session != nullptr)
            processor->setStateInformation (session->getData(), (int)session->getSize());
        else
            processor->loadKit (juce::String (mixKitPath));
        EXPECT_TRUE (settle (*processor)) << processor->kitHost_.lastError();
        return processor;
    }

    // Ticks on this thread, as the timer would, until the kit is loaded and measured.
    static bool settle (DrumProcessor& processor) { return settleKit (processor); }

    // One kick at frame 0 on every host channel, then rest until it has ended.
    std::vector<std::vector<float>> playKick (DrumProcessor& processor)
    {
        auto out = run (processor, hitFrames, block, {noteOn (0, MixKit::kickNote, 100)});
        const auto rest = run (processor, restFrames, block);
        EXPECT_LT (rms (rest[0], rest[0].size() - (std::size_t)block, rest[0].size()), 1e-7)
            << "the kick is still sounding";
        return out;
    }

    double masterRms (DrumProcessor& processor) { return rms (playKick (processor)[0], from, to); }

    static mixer::ParameterAddress address (const char* id)
    {
        const auto parsed = mixer::parseParameterId (id);
        EXPECT_TRUE (parsed.has_value()) << id;
        return parsed.value_or (mixer::ParameterAddress{});
    }

    // A "transient" insert in classic mode with attack and sustain at 0: a plain gain of `db`.
    static InsertState gainInsert (std::int64_t uid, float db)
    {
        return {uid,   "transient",
                false, {{"attack", 0.0f}, {"sustain", 0.0f}, {"mode", 1.0f}, {"output", db}},
                1,     {}};
    }

    std::string mixKitPath;
};

// A product's natural-pitch default that splits a piece's bands at its fundamental.
std::optional<float> splitAtFundamental (const sampler::Piece&, double fundamentalHz, mixer::What what)
{
    if (what == mixer::What::pitchSplitHz && fundamentalHz > 0.0)
        return (float)fundamentalHz;
    return std::nullopt;
}

TEST_F (ProcessorMixerTest, AMixSetAndEditedByIdentifierChangesTheLevelByItsDecibelsAndUndoTakesItBack)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    state.mix.set (closeOnly, "Set mix");
    const double reference = masterRms (*processor);
    ASSERT_GT (reference, 0.01);

    for (const float db : {-7.5f, 6.0f, -0.1f})
    {
        processor->surface.setStateValue ("bus:close.volume", db);
        EXPECT_NEAR (decibels (masterRms (*processor) / reference), db, 0.01) << db << " dB";
        state.undo();
        EXPECT_NEAR (decibels (masterRms (*processor) / reference), 0.0, 0.01)
            << "after undoing " << db << " dB";
    }

    // A microphone level and a muted piece reach the engine through the same road.
    processor->surface.setStateValue ("piece:kick.mute", 1.0f);
    EXPECT_LT (masterRms (*processor), 1e-6);
    state.undo();
    EXPECT_NEAR (decibels (masterRms (*processor) / reference), 0.0, 0.01);
}

TEST_F (ProcessorMixerTest, AnInsertAddedThroughTheInsertHostChangesTheBusByItsGainAndTheLatencyFollows)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    struct Case
    {
        const char* channel;
        const juce::String& mix;
        float db;
    };
    for (const Case c : {Case{"bus:oh", ohOnly, -6.0f}, Case{"master", closeOnly, 4.5f}})
    {
        state.mix.set (c.mix, "Set mix");
        const double reference = masterRms (*processor);
        ASSERT_GT (reference, 0.01) << c.channel;

        auto chains = processor->inserts_.chains();
        chains[c.channel].push_back (gainInsert (7, c.db));
        processor->inserts_.setStates (chains, "Add insert");
        EXPECT_NEAR (decibels (masterRms (*processor) / reference), c.db, 0.01) << c.channel;
        EXPECT_EQ (processor->getLatencySamples(), 0) << c.channel;

        state.undo();
        const auto& undone = processor->inserts_.chains();
        EXPECT_TRUE (!undone.contains (c.channel) || undone.at (c.channel).empty()) << c.channel;
        // Ticks retire the faded module; the level is the dry one again.
        processor->tick();
        EXPECT_NEAR (decibels (masterRms (*processor) / reference), 0.0, 0.01) << c.channel;
    }

    // An insert with latency: the host hears it, and hears it go.
    auto lateModule = fx::findInsertKind ("tube_drive")->create();
    lateModule->prepare (MixKit::rate, block);
    const int expected = lateModule->latencySamples();
    ASSERT_GT (expected, 0);
    auto chains = processor->inserts_.chains();
    chains["master"].push_back ({9, "tube_drive", false, {}, 1, {}});
    processor->inserts_.setStates (chains, "Add insert");
    EXPECT_EQ (processor->getLatencySamples(), expected);
    playKick (*processor); // renders with the compensated chain without allocating
    state.undo();
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

// Live, the output guard's and the host-bypass lines' pages are present for the latency an insert
// brings before the host or the render hears of it (the audio thread must not fault them in as it
// writes them), and no more than it needs.
TEST_F (ProcessorMixerTest, AnInsertWithLatencyMakesTheLinesPresentForItLive)
{
    auto processor = playingProcessor();
    processor->setNonRealtime (false);
    constexpr std::size_t page = 4096;
    ASSERT_EQ (::sysconf (_SC_PAGESIZE), (long)page);
    const auto guardPages = [&]
    {
        std::size_t most = 0;
        for (const auto& channel : processor->guard.channels)
            most = std::max (
                most, test::residentWholePages (channel.line.data(), channel.line.size() * sizeof (float)));
        return most;
    };
    const auto bypassPages = [&]
    {
        std::size_t least = SIZE_MAX;
        for (const auto& line : processor->bypassLineSet())
            least = std::min (
                least, test::residentWholePages (line.buffer.data(), line.buffer.size() * sizeof (float)));
        return least;
    };
    ASSERT_FALSE (processor->guard.channels.empty());
    ASSERT_FALSE (processor->bypassLineSet().empty());
    EXPECT_EQ (guardPages(), 0u);
    EXPECT_EQ (bypassPages(), 4u); // the shortest ring, 4096 samples

    auto chains = processor->inserts_.chains();
    chains["master"].push_back ({9, "tube_drive", false, {}, 1, {}});
    chains["bus:oh"].push_back ({10, "tube_drive", false, {}, 1, {}});
    processor->inserts_.setStates (chains, "Add insert");
    const auto latency = (std::size_t)processor->getLatencySamples();
    ASSERT_GT (latency, 0u);
    EXPECT_EQ (guardPages(), (latency * sizeof (float) + page - 1) / page);
    EXPECT_EQ (bypassPages(), std::max<std::size_t> (4, (latency + 1 + 1023) / 1024));
}

TEST_F (ProcessorMixerTest, ABusRoutedToPairTwoLeavesTheMainPairAndPlaysOnPairTwo)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    state.mix.set (closeOnly, "Set mix");
    const double reference = masterRms (*processor);

    processor->surface.setStateValue ("bus:close.output", 2.0f);
    EXPECT_EQ (state.outputs.get(), "bus:close.output=out:2");
    const auto out = playKick (*processor);
    ASSERT_GE (out.size(), 4u);
    EXPECT_LT (rms (out[0], from, to), 1e-6);
    EXPECT_LT (rms (out[1], from, to), 1e-6);
    EXPECT_NEAR (decibels (rms (out[2], from, to) / reference), 0.0, 0.01);

    // Routing is shared by every slot and kept out of the history: set back by its identifier.
    processor->surface.setStateValue ("bus:close.output", 0.0f);
    EXPECT_EQ (state.outputs.get(), "");
    const auto back = playKick (*processor);
    EXPECT_NEAR (decibels (rms (back[0], from, to) / reference), 0.0, 0.01);
    EXPECT_LT (rms (back[2], from, to), 1e-6);
}

TEST_F (ProcessorMixerTest, ASavedSessionGivesTheSameMixInASecondProcessor)
{
    juce::MemoryBlock session;
    double level = 0.0;
    {
        auto processor = playingProcessor();
        processor->state_.mix.set (closeOnly, "Set mix");
        processor->surface.setStateValue ("bus:close.volume", -4.0f);
        processor->surface.setStateValue ("piece:kick.send:plate", -12.0f);
        auto chains = processor->inserts_.chains();
        chains["master"].push_back (gainInsert (3, -2.0f));
        processor->inserts_.setStates (chains, "Add insert");
        level = masterRms (*processor);
        processor->getStateInformation (session);
        ASSERT_GT (level, 0.001);
    }
    auto restored = playingProcessor (&session);
    ASSERT_EQ (restored->inserts_.chains().at ("master").size(), 1u);
    EXPECT_EQ (restored->inserts_.chains().at ("master")[0], gainInsert (3, -2.0f));
    EXPECT_FLOAT_EQ (restored->mixer_.value (address ("bus:close.volume"), nullptr), -4.0f);
    EXPECT_NEAR (decibels (masterRms (*restored) / level), 0.0, 0.01);
}

TEST_F (ProcessorMixerTest, ALegacyMixConvertsOnceWithoutUndoStepsOfItsOwn)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    state.mix.set (closeOnly, "Set mix");
    const double reference = masterRms (*processor);

    // Bus 1 is "close": its old volume moves into the mix; the write itself is the only step.
    const int steps = state.undoCount();
    state.mixLegacy.set (R"({"bus1Vol": -9, "bus2Mute": 1})");
    EXPECT_EQ (state.mixLegacy.get(), "");
    EXPECT_FLOAT_EQ (processor->mixer_.value (address ("bus:close.volume"), nullptr), -9.0f);
    EXPECT_LE (state.undoCount(), steps + 1);
    EXPECT_NEAR (decibels (masterRms (*processor) / reference), -9.0, 0.01);
}

TEST_F (ProcessorMixerTest, ARestoredSessionWithAVeryLongLegacyIdConvertsTheRestAndSkipsIt)
{
    // Saved while no kit plays, the legacy text waits in the session for the restored kit load.
    const auto longId = "bus" + std::string (60000, '1') + "Vol";
    juce::MemoryBlock session;
    {
        auto saving = makeProcessor (block, MixKit::rate, 2);
        saving->state_.kitPath.set (juce::String (mixKitPath));
        saving->state_.mixLegacy.set ("{\"" + juce::String (longId) + "\": -20, \"bus1Vol\": -9}");
        saving->getStateInformation (session);
    }
    auto restored = playingProcessor (&session);
    EXPECT_EQ (restored->state_.mixLegacy.get(), "");
    EXPECT_EQ (restored->mixer_.mix.mixed.values,
               (std::map<std::string, float>{{"bus:close.volume", -9.0f}}));
}

TEST_F (ProcessorMixerTest, NaturalDefaultsTakeTheMeasuredFundamentalAndAReplacedPieceDropsItsStoredOne)
{
    auto product = testProduct (2);
    product.naturalPitch = true;
    product.naturalDefaults = &splitAtFundamental;
    auto made = std::make_unique<TestDrumProcessor> (product);
    made->enableAllBuses();
    made->setNonRealtime (true);
    made->prepareToPlay (MixKit::rate, block);
    auto processor = playing (std::move (made));
    const auto& kit = processor->kitHost_.current()->kit;
    const auto split = address ("piece:kick.pitchSplitHz");

    // The kick's first file is a 400 Hz sine: the measured fundamental is the default's input.
    EXPECT_NEAR (processor->mixer_.value (split, &kit), 400.0f, 4.0f);
    // A fundamental the mix holds wins.
    processor->surface.setStateValue ("piece:kick.pitchF0Hz", 250.0f);
    EXPECT_FLOAT_EQ (processor->mixer_.value (split, &kit), 250.0f);

    // The kick is prepared again: the stored fundamental goes, as one undo step "Pitch".
    ASSERT_TRUE (processor->surface.chooseVariant ("kick", "std"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (processor->isPieceBusy (0) && std::chrono::steady_clock::now() < limit)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        processor->tick();
    }
    ASSERT_FALSE (processor->isPieceBusy (0));
    EXPECT_FLOAT_EQ (processor->mixer_.value (address ("piece:kick.pitchF0Hz"), &kit), 0.0f);
    EXPECT_EQ (processor->state_.undoLabels()[processor->state_.undoCount() - 1], "Pitch");
    EXPECT_NEAR (processor->mixer_.value (split, &kit), 400.0f, 4.0f);
    EXPECT_NEAR (processor->kitHost_.current()->engine->mixState.piecePitchSetup[0].pitchSplitHz.load(),
                 400.0f, 4.0f);
}

TEST_F (ProcessorMixerTest, MixInsertAndRoutingEditsBesideTheAudioThreadEndWithTheLastPublication)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    constexpr int rounds = 40;
    AudioThread audio (*processor);
    for (int round = 0; round < rounds; ++round)
    {
        state.mix.set (round % 2 == 0 ? closeOnly : ohOnly, "Set mix");
        processor->surface.setStateValue ("bus:close.volume", -0.5f * (float)round);
        processor->surface.setStateValue ("bus:oh.output", round % 3 == 0 ? 2.0f : 0.0f);
        auto chains = processor->inserts_.chains();
        chains["master"].push_back (gainInsert (100 + round, -1.0f));
        if (round % 4 == 1)
            chains["bus:oh"].push_back ({200 + round, "tube_drive", false, {}, 1, {}});
        processor->inserts_.setStates (chains, "Add insert");
        processor->tick();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    const int seen = audio.blocks.load();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (audio.blocks.load() < seen + 20 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_GE (audio.blocks.load(), seen + 20);
    EXPECT_EQ (audio.allocations.load(), 0);

    const auto& mix = processor->kitHost_.current()->engine->mixState;
    EXPECT_FLOAT_EQ (mix.busVolumeDb[0].load(), -0.5f * (rounds - 1)); // "close" is the first bus
    EXPECT_EQ (processor->outputs.busOutputNumbers[1].load(), (rounds - 1) % 3 == 0 ? 2 : 0);
    EXPECT_EQ (processor->inserts_.chains().at ("master").size(), 1u);
}
TEST_F (ProcessorMixerTest, LevelEditsByAddressMoveTheRenderedLevelByTheirDecibelsAndUndoRestoresIt)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    state.mix.set (closeOnly, "Set mix");
    const double reference = masterRms (*processor);
    ASSERT_GT (reference, 0.01);

    struct Case
    {
        const char* id;
        float db;
    };
    for (const auto& c :
         {Case{"master.volume", -6.0f}, Case{"bus:close.volume", 3.5f}, Case{"piece:kick.volume", -9.5f}})
    {
        const int steps = state.undoCount();
        processor->mixer_.setValue (address (c.id), "Level", c.db);
        EXPECT_EQ (state.undoCount(), steps + 1) << c.id;
        EXPECT_EQ (state.undoLabels()[steps], "Level") << c.id;
        EXPECT_NEAR (decibels (masterRms (*processor) / reference), c.db, 0.01) << c.id;
        state.undo();
        EXPECT_NEAR (decibels (masterRms (*processor) / reference), 0.0, 0.01) << "after undoing " << c.id;
    }
}

TEST_F (ProcessorMixerTest, SoloAndOutputEditsWriteTheirSettingsWithoutUndoStepsAndOutputsIndexTheNames)
{
    // Two pairs and two mono outputs: "Master", two pair names, "Mono 1", "Mono 2" for channels;
    // the two pair names and "None" for the master.
    auto processor = playing (makeProcessor (block, MixKit::rate, 2, 2));
    auto& state = processor->state_;
    ASSERT_EQ (processor->mixer_.outputNames.size(), 5);
    const int steps = state.undoCount();

    struct Case
    {
        const char* id;
        float value;
        const char* outputs;
    };
    const Case cases[] = {
        {"bus:close.output", 2.5f, "bus:close.output=out:2"},   // ties go to the even index
        {"bus:close.output", 3.5f, "bus:close.output=mono:2"},  // index 4
        {"bus:close.output", 1.4f, "bus:close.output=out:1"},   // the nearest index
        {"bus:close.output", 0.5f, ""},                         // index 0: the master
        {"bus:close.output", 99.0f, "bus:close.output=mono:2"}, // beyond the list: the last
        {"bus:close.output", -3.0f, ""},                        // below it: the first
        {"master.output", 7.0f, "master.output=none"},
        {"master.output", 1.0f, "master.output=out:2"},
    };
    for (const auto& c : cases)
    {
        processor->mixer_.setValue (address (c.id), "Output", c.value);
        EXPECT_EQ (state.outputs.get(), c.outputs) << c.id << " = " << c.value;
        processor->mixer_.setValue (address ("master.output"), {}, 0.0f);
    }
    processor->mixer_.outputNames.clear();
    processor->mixer_.setValue (address ("bus:close.output"), "Output", 3.0f);
    EXPECT_EQ (state.outputs.get(), "") << "with no names the index is 0";

    // Soloing twice writes the same text; unsoloing what is not soloed changes nothing either.
    for (const float on : {1.0f, 1.0f})
    {
        processor->mixer_.setValue (address ("bus:oh.solo"), "Solo", on);
        EXPECT_EQ (state.solo.get(), "oh");
    }
    processor->mixer_.setValue (address ("bus:close.solo"), "Solo", 0.0f);
    EXPECT_EQ (state.solo.get(), "oh");
    EXPECT_EQ (state.undoCount(), steps) << "solo and routing stay out of the history";
}

TEST_F (ProcessorMixerTest, AnEnvelopeTimeThatMovesSwitchesTheBusEnvelopeOnInTheSameStep)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    const auto* kit = &processor->kitHost_.current()->kit;
    const auto hold = address ("bus:close.hold"), env = address ("bus:close.env");
    state.mix.set (R"({"Mixed": {"buses": {"close": {"env": false}}}})", "Set mix");
    ASSERT_EQ (processor->mixer_.value (env, kit), 0.0f);

    // The current value again: the envelope stays off.
    const float before = processor->mixer_.value (hold, kit);
    processor->mixer_.setValue (hold, "Hold", before);
    EXPECT_EQ (processor->mixer_.value (env, kit), 0.0f);
    EXPECT_EQ (processor->mixer_.value (hold, kit), before);

    // Another value: hold and envelope in one step, and one undo takes both back.
    const int steps = state.undoCount();
    processor->mixer_.setValue (hold, "Hold", 120.0f);
    EXPECT_EQ (processor->mixer_.value (env, kit), 1.0f);
    EXPECT_NE (processor->mixer_.value (hold, kit), before);
    EXPECT_EQ (state.undoCount(), steps + 1);
    state.undo();
    EXPECT_EQ (processor->mixer_.value (env, kit), 0.0f);
    EXPECT_EQ (processor->mixer_.value (hold, kit), before);
}

TEST_F (ProcessorMixerTest, HostAutomationMovingForSixHundredTicksLeavesTheUndoHistoryAsItWas)
{
    auto processor = playingProcessor();
    auto& state = processor->state_;
    state.automation.set ("0\tbus:close.volume\tClose");
    processor->tick();
    // A user edit undone: it stays ready to redo.
    processor->surface.setStateValue ("bus:oh.volume", -3.0f);
    state.undo();
    const auto labels = state.undoLabels();
    const auto redo = state.redoLabels();
    ASSERT_EQ (redo.size(), 1);

    // The host writes the slot's value as it plays its automation lane, the timer ticks.
    juce::AudioProcessorParameter& slot = *processor->parameters.automation[0];
    const auto range = mixer::parameterSpec (address ("bus:close.volume")).range;
    float last = 0.0f;
    for (int tick = 0; tick < 600; ++tick)
    {
        last = 0.2f + 0.6f * (float)(tick % 97) / 97.0f;
        slot.setValue (last);
        processor->tick();
    }
    EXPECT_NEAR (processor->surface.stateValue ("bus:close.volume"), range.convertFrom0to1 (last), 0.05f)
        << "the mix follows the host";
    EXPECT_EQ (state.undoLabels().joinIntoString ("|"), labels.joinIntoString ("|"));
    EXPECT_EQ (state.redoLabels().joinIntoString ("|"), redo.joinIntoString ("|"));
}

TEST_F (ProcessorMixerTest, AKitsDefaultInsertsArePreparedByTheLoaderAndNoneIsMadeOnTheMessageThread)
{
    // The mix kit with default chains on a bus and on the master.
    const auto path = juce::File (juce::String (mixKitPath));
    auto json = Json::parse (path.loadFileAsString().toStdString());
    json["chains"] = {{"bus:close", Json::array ({{{"type", "transient"}}})},
                      {"master", Json::array ({{{"type", "tube_drive"}}, {{"type", "transient"}}})}};
    ASSERT_TRUE (path.replaceWithText (juce::String (json.dump (2))));

    auto processor = playingProcessor();
    const auto* kit = processor->kitHost_.current();
    ASSERT_NE (kit, nullptr);
    int defaults = 0;
    for (const auto& chain : kit->kit.chains)
        defaults += (int)chain.inserts.size();
    ASSERT_GE (defaults, 3);

    EXPECT_EQ (processor->inserts_.modulesMadeHere, 0);
    EXPECT_EQ ((int)kit->engine->moduleMap.size(), defaults);
    for (const auto& [uid, entry] : kit->engine->moduleMap)
        EXPECT_NE (entry.module, nullptr) << uid;

    // An insert the user adds has no spare: it is made here.
    auto chains = processor->inserts_.chains();
    chains["bus:oh"].push_back (gainInsert (99, -1.0f));
    processor->inserts_.setStates (chains, "Add insert");
    EXPECT_EQ (processor->inserts_.modulesMadeHere, 1);
}

// Both buses send to both returns; each return runs a reverb and a second insert, the master two.
// A render that rests (chains, and the whole mixer once they all rang out) against one that never
// does: the hit after ten seconds of silence, the meters read as the editor reads them, and a mix
// level and an insert's setting changed during the silence.
class ChainRestTest : public ProcessorMixerTest, public ::testing::WithParamInterface<int>
{
protected:
    static constexpr double silenceSeconds = 10.0;
    static constexpr int sampleSeconds = MixKit::sampleFrames / (int)MixKit::rate;

    struct Render
    {
        std::vector<std::vector<float>> out;
        bool rested = false; // every return and the master rested before the second hit
        std::uint64_t mixerRestFrames = 0;
        bool restingAtChange = false; // the block before the change at rest had the mixer rested
        std::string state;            // each chain's, for a failure
        // Per block, each meter channel's peak and level of both sides, taken down once read.
        std::vector<float> meterReads;
        std::vector<std::uint32_t> meterUpdates; // per channel at the end: peak, then RMS windows
    };

    // Every meter shows, as in an open editor: the taps that the surface hands a display, and the
    // tick that tells the render a display is open.
    static std::vector<std::unique_ptr<MeterTap>> tapEveryMeter (DrumProcessor& processor)
    {
        std::vector<std::unique_ptr<MeterTap>> taps;
        for (const auto& name : processor.kitHost_.current()->engine->meters.names)
            taps.push_back (processor.surface.meter (name));
        processor.tick();
        EXPECT_GT (processor.meterDisplays.load(), 0);
        return taps;
    }

    // What the editor does each refresh: reads every meter and takes the values it read down.
    static void readMeters (sampler::Engine& engine, std::vector<float>& reads)
    {
        using Record = sampler::Meters::Record;
        for (int c = 0; c < engine.meters.channelCount; ++c)
        {
            auto& record = engine.meters.levels[(std::size_t)c];
            for (auto* words : {&record.peaks, &record.levels})
                for (auto& word : *words)
                {
                    const auto pair = word.load();
                    reads.push_back (Record::first (pair));
                    word.store (Record::pairOf (-1.0f, Record::second (pair)));
                }
        }
    }

    Render render (int blockSize, bool resting, bool changeAtRest = false)
    {
        auto processor = playing (makeProcessor (blockSize, MixKit::rate, 2));
        processor->state_.mix.set (R"({"Mixed": {"buses": {
            "close": {"sends": {"plate": {"level": -6}, "hall": {"level": -6}}},
            "oh": {"sends": {"plate": {"level": -6}, "hall": {"level": -10}}}}}})",
                                   "Set mix");
        auto chains = processor->inserts_.chains();
        chains["return:plate"] = {{1, "reverb", false, {{"mode", 1.0f}, {"size", 0.8f}}, 1, {}},
                                  {2, "channel_eq", false, {{"lf_gain", 6.0f}}, 1, {}}};
        chains["return:hall"] = {{3, "reverb", false, {{"mode", 0.0f}}, 1, {}},
                                 {4, "vca_160", false, {{"threshold", -30.0f}}, 1, {}}};
        chains["master"] = {{5, "master_eq", false, {{"g60", 3.0f}}, 1, {}},
                            {6, "thrust_comp", false, {{"threshold", -12.0f}}, 1, {}}};
        processor->inserts_.setStates (chains, "Add inserts");
        processor->tick();
        auto& engine = *processor->kitHost_.current()->engine;
        engine.settings.restWhenSilent = resting; // read by the render at its next block, on this thread
        const auto taps = tapEveryMeter (*processor);
        const auto frames = [] (double seconds) { return (int)(seconds * MixKit::rate); };
        Render result;
        std::uint64_t restedBefore = 0; // the mixer's rested frames before the block just rendered
        const auto eachBlock = [&] (std::int64_t start)
        {
            readMeters (engine, result.meterReads);
            const auto restedNow = engine.render.mixerRestFrames;
            // Once the mixer rests: the close bus 8 dB down, the plate's reverb smaller, its EQ flat.
            if (changeAtRest && start <= frames (12.0) && frames (12.0) < start + blockSize)
            {
                result.restingAtChange = restedNow > restedBefore;
                processor->state_.mix.set (R"({"Mixed": {"buses": {"close": {"volume": -8}}}})", "Set mix");
                auto changed = chains; // as set above
                changed["return:plate"][0].params["size"] = 0.4f;
                changed["return:plate"][1].params["lf_gain"] = 0.0f;
                processor->inserts_.setStates (changed, "Change inserts");
                processor->tick();
            }
            restedBefore = restedNow;
        };
        // The snare's two seconds end at 2.5 s; ten seconds of silence follow.
        result.out = run (*processor, frames (sampleSeconds + 0.5 + silenceSeconds), blockSize,
                          {noteOn (0, MixKit::kickNote, 110), noteOn (frames (0.5), MixKit::snareNote, 90)},
                          eachBlock);
        result.rested = std::all_of (engine.render.chainRests.begin(), engine.render.chainRests.end(),
                                     [] (const auto& rest) { return rest.resting; });
        for (const auto& rest : engine.render.chainRests)
            result.state += std::string (rest.resting ? "resting" : "running") + " (input quiet " +
                            std::to_string ((double)rest.quietFrames[0] / MixKit::rate) + " s) ";
        result.mixerRestFrames = engine.render.mixerRestFrames;
        const auto second =
            run (*processor, frames (3.0), blockSize, {noteOn (7, MixKit::snareNote, 127)}, eachBlock);
        for (std::size_t c = 0; c < result.out.size(); ++c)
            result.out[c].insert (result.out[c].end(), second[c].begin(), second[c].end());
        readMeters (engine, result.meterReads);
        for (int c = 0; c < engine.meters.channelCount; ++c)
        {
            result.meterUpdates.push_back (engine.meters.levels[(std::size_t)c].updates.load());
            result.meterUpdates.push_back (engine.meters.levels[(std::size_t)c].levelUpdates.load());
        }
        return result;
    }

    // The largest difference between the two renders' outputs (below −100 dBFS) with the hits there.
    static void expectSameOutputs (const Render& rested, const Render& running)
    {
        ASSERT_EQ (rested.out.size(), running.out.size());
        for (std::size_t c = 0; c < rested.out.size(); ++c)
        {
            ASSERT_EQ (rested.out[c].size(), running.out[c].size());
            float worst = 0.0f, loudest = 0.0f;
            std::size_t at = 0;
            for (std::size_t f = 0; f < rested.out[c].size(); ++f)
            {
                loudest = std::max (loudest, std::abs (running.out[c][f]));
                if (const float d = std::abs (rested.out[c][f] - running.out[c][f]); d > worst)
                    worst = d, at = f;
            }
            EXPECT_LT (worst, 1e-5f) << "channel " << c << " frame " << at; // −100 dBFS
            if (c == 0)
            {
                EXPECT_GT (loudest, 0.1f) << "the hits are missing";
            }
        }
    }
};

TEST_P (ChainRestTest, ChainsThatRestedThroughTheSilencePlayTheNextHitAsIfTheyHadRunThroughIt)
{
    const auto rested = render (GetParam(), true);
    const auto running = render (GetParam(), false);
    EXPECT_TRUE (rested.rested) << "the returns and the master did not rest: " << rested.state;
    EXPECT_FALSE (running.rested);
    // The mixer as a whole rested for most of the silence, and never in the reference.
    EXPECT_GT ((double)rested.mixerRestFrames, 0.5 * MixKit::rate) << rested.state;
    EXPECT_EQ (running.mixerRestFrames, 0u);
    expectSameOutputs (rested, running);

    // The meters fell and read as they did with every block rendered, window for window.
    EXPECT_EQ (rested.meterUpdates, running.meterUpdates);
    ASSERT_EQ (rested.meterReads.size(), running.meterReads.size());
    float worst = 0.0f;
    std::size_t at = 0;
    for (std::size_t i = 0; i < rested.meterReads.size(); ++i)
        if (const float d = std::abs (rested.meterReads[i] - running.meterReads[i]); d > worst)
            worst = d, at = i;
    EXPECT_LT (worst, 1e-5f) << "meter read " << at;
}

TEST_P (ChainRestTest, AMixLevelAndInsertSettingsChangedAtRestTakeEffectAtTheNextHitAsWithoutTheRest)
{
    const auto rested = render (GetParam(), true, true);
    const auto running = render (GetParam(), false, true);
    const auto unchanged = render (GetParam(), false, false);
    EXPECT_TRUE (rested.restingAtChange) << "the mix and inserts changed while the mixer rested";
    EXPECT_FALSE (running.restingAtChange);
    expectSameOutputs (rested, running);
    // The changes were heard: the second hit differs from one without them.
    const auto second = running.out[0].size() - (std::size_t) (3.0 * MixKit::rate);
    float moved = 0.0f;
    for (std::size_t f = second; f < running.out[0].size(); ++f)
        moved = std::max (moved, std::abs (running.out[0][f] - unchanged.out[0][f]));
    EXPECT_GT (moved, 0.01f);
}

// A stem's meter against the bus it alone plays into: the kick's close microphone on the close bus
// at 0 dB (the overheads muted, no insert), metered as an open editor meters them. While the kick
// sounds the two read alike; at rest the stems' buffers are not read at all, and the next hit
// reads them from its first block on.
TEST_P (ChainRestTest, AStemMeterReadsAsItsBusWhileItSoundsIsLeftAloneAtRestAndReadsTheNextHitAtOnce)
{
    const int blockSize = GetParam();
    auto processor = playing (makeProcessor (blockSize, MixKit::rate, 2));
    processor->state_.mix.set (closeOnly, "Set mix");
    processor->tick();
    auto& engine = *processor->kitHost_.current()->engine;
    const auto taps = tapEveryMeter (*processor);
    const int stem = engine.meters.find ("stem:kick.k_close"), bus = engine.meters.find ("bus:close");
    ASSERT_GE (stem, 0);
    ASSERT_GE (bus, 0);
    using Record = sampler::Meters::Record;
    // A channel's left peak since the last read, taken down as the editor takes it.
    const auto peakOf = [&] (int channel)
    {
        auto& word = engine.meters.levels[(std::size_t)channel].peaks[0];
        const auto pair = word.load();
        word.store (Record::pairOf (-1.0f, Record::second (pair)));
        return std::max (Record::first (pair), 0.0f);
    };
    const auto frames = [] (double seconds) { return (int)(seconds * MixKit::rate); };

    float worst = 0.0f, loudest = 0.0f;
    const auto compare = [&] (std::int64_t start)
    {
        const float s = peakOf (stem), b = peakOf (bus);
        if (start > 0 && start < frames (1.5))
            worst = std::max (worst, std::abs (s - b)), loudest = std::max (loudest, b);
    };
    run (*processor, frames (sampleSeconds + 1.0), blockSize, {noteOn (0, MixKit::kickNote, 110)}, compare);
    EXPECT_GT (loudest, 0.05f) << "the kick was not metered on its bus";
    EXPECT_LT (worst, 1e-4f * loudest) << "the stem's meter differs from its bus's";

    const auto reads = engine.render.stemMeterReads;
    const auto updates = engine.meters.levels[(std::size_t)stem].updates.load();
    peakOf (stem);
    run (*processor, frames (1.0), blockSize);
    EXPECT_EQ (engine.render.stemMeterReads, reads) << "a stem nothing played into was read";
    EXPECT_GT (engine.meters.levels[(std::size_t)stem].updates.load(), updates) << "its meter stopped";
    EXPECT_EQ (peakOf (stem), 0.0f);

    run (*processor, blockSize, blockSize, {noteOn (0, MixKit::kickNote, 110)});
    EXPECT_GT (engine.render.stemMeterReads, reads) << "the hit's block did not read its stem";
    const float hitPeak = peakOf (stem);
    EXPECT_GT (hitPeak, 0.0f);
    EXPECT_NEAR (hitPeak, peakOf (bus), 1e-4f * loudest);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, ChainRestTest, ::testing::Values (37, 100, 512, 61, 256, 1024, 2048));
} // namespace
} // namespace halvek::drums::testing
