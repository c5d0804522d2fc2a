// The engine's construction: limits, mixer tables, meter names, stem filters, robin groups,
// routing tables, streamer and stream pool, rules, and the bus limit.
#include "tests/sampler/engine/EngineFixtures.h"
#include "tests/support/ResidentPages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Checks what an Engine holds right after construction, without rendering a block. The tests
// describe a kit as JSON, KitFixture writes it with its WAV files and reads it back, and an Engine
// is built from the kit record, the sample pool and the settings; the members are then compared
// with values worked out by hand. The fixture is declared before the engine it feeds, so the kit
// and the pool outlive the engine. The mixer publication test needs no engine and fills a bare
// MixState from the kit.
class EngineConstructionTest : public halvek::test::IsolatedTest
{
};

// Makes a kit with no pieces, so that only buses and returns add mixer channels. Neighbouring
// buses get opposite flags, which puts both kinds in a kit of two or more buses. Zero for either
// count skips its loop.
Json kitWithBuses (int buses, int returns)
{
    KitJsonBuilder builder;
    for (int b = 0; b < buses; ++b)
        builder.bus (busJson ("b" + std::to_string (b), b % 2 == 0));
    for (int r = 0; r < returns; ++r)
        builder.addReturn (returnJson ("r" + std::to_string (r)));
    return builder.json();
}

TEST_F (EngineConstructionTest, BusesAndReturnsUpToTheLimitBuildAndOneMoreIsRefused)
{
    // The limit is 128 channels with the master counted: 1 + 100 + 27 = 128 fits, while 1 + 100 +
    // 28 = 129 does not. The return added last, r26, also takes the last meter channel.
    KitFixture fits (env, kitWithBuses (100, 27));
    Engine engine (fits.kit, *fits.pool, fits.settings());
    EXPECT_EQ (engine.tables->chains.size(), 128u);
    EXPECT_EQ (engine.meters.channelCount, 128); // master, 100 buses, 27 returns
    EXPECT_EQ (engine.meters.names.back(), "return:r26");

    KitFixture tooMany (env, kitWithBuses (100, 28));
    try
    {
        // The fixture is built outside the try block, so an exception from writing or reading the
        // kit cannot pass for the engine's refusal. The text is compared as well, because other
        // construction failures could also be a runtime_error.
        Engine refused (tooMany.kit, *tooMany.pool, tooMany.settings());
        FAIL() << "a kit of 129 channels was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "the kit has more buses than the engine can render");
    }
}

// The records every block reads and writes lie in the engine's 2 MB pages whatever the kit's
// buses and returns, the rate and the block size: none is left in 4 KB pages of the heap.
TEST_F (EngineConstructionTest, RenderRecordsLieInTheEnginesHugePageBlock)
{
    struct Case
    {
        int buses, returns;
        double rate;
        int block, voices;
    };
    // The cases run from a kit with neither buses nor returns to the full 128 channels, and the
    // last one joins that kit with the highest rate, block size and voice limit in the list, where
    // the records need the most room.
    const Case cases[] = {
        {0, 0, 48000.0, 512, 256}, {4, 1, 48000.0, 512, 256},       {100, 27, 48000.0, 512, 256},
        {3, 2, 96000.0, 2048, 64}, {100, 27, 192000.0, 4096, 1024},
    };
    for (const auto& c : cases)
    {
        KitFixture fixture (env, kitWithBuses (c.buses, c.returns));
        auto settings = fixture.settings();
        settings.sampleRate = c.rate;
        settings.blockSize = c.block;
        settings.voiceLimit = c.voices;
        Engine engine (fixture.kit, *fixture.pool, settings);
        const std::string name = std::to_string (c.buses) + " buses, " + std::to_string (c.returns) +
                                 " returns, " + std::to_string ((int)c.rate) + " Hz, block " +
                                 std::to_string (c.block);
        ASSERT_NE (engine.renderMemory, nullptr) << name;
        const auto& memory = *engine.renderMemory;
        EXPECT_TRUE (memory.owns (engine.voiceArena.base) && memory.owns (engine.scratchArena.base)) << name;
        // The last byte is checked as well as the first: an arena that began inside the block but
        // ran past its end would pass the check on its base alone.
        EXPECT_TRUE (memory.owns (engine.voiceArena.base + engine.voiceArena.capacity - 1)) << name;
        EXPECT_TRUE (memory.owns (engine.scratchArena.base + engine.scratchArena.capacity - 1)) << name;
        // Lines are counted while they are checked, because the ownership checks would pass
        // without looking at anything if the lists were empty.
        std::size_t lines = 0;
        for (const auto& list : engine.delayLines)
            for (const auto& line : list)
            {
                ++lines;
                ASSERT_EQ (line.ring.size(), (std::size_t)Engine::delayLineFrames) << name;
                ASSERT_TRUE (memory.owns (line.ring.data()) && memory.owns (&line.ring.back())) << name;
            }
        // Six lines per bus and six per return: 4 buses and 1 return need 24 + 6 = 30, and a kit
        // with neither needs none.
        EXPECT_EQ (lines, (std::size_t) (6 * c.buses + 6 * c.returns)) << name;
        for (const auto& set : engine.bandSets)
        {
            // One history vector serves the whole band set, with bandHistoryFrames entries for
            // each splitter, so checking its two ends covers the histories of the set's splitters
            // together.
            ASSERT_EQ (set.history.size(), set.splitters.size() * (std::size_t)engine.bandHistoryFrames)
                << name;
            ASSERT_TRUE (memory.owns (set.history.data()) && memory.owns (&set.history.back())) << name;
        }
    }
}

TEST_F (EngineConstructionTest, SmallKitBuildsEveryTableInKitOrder)
{
    KitFixture fixture (env, smallKit().json());
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());

    // 4 buses, 1 return, 3 pieces of 3 stems.
    EXPECT_EQ (engine.mixState.pieceIds, (std::vector<std::string>{"kick", "snare", "hihat"}));
    // Stems are numbered through the whole kit, piece after piece. With three stems each, the
    // pieces start at 0, 3 and 6, so stem s of piece p is firstStem[p] + s.
    EXPECT_EQ (engine.mixState.firstStem, (std::vector<std::uint64_t>{0, 3, 6}));
    EXPECT_EQ (engine.mixState.stemCount, 9u);
    // Sends form a table of buses times returns, here 4 * 1 = 4 entries, and not one entry per
    // bus. Each additional return would add four more.
    EXPECT_EQ (engine.mixState.busSendDb.size(), 4u);
    EXPECT_EQ (engine.mixState.busSendDb[0].load(), MixState::silentDb);
    EXPECT_EQ (engine.mixState.busWidth[2].load(), 1.0f);
    EXPECT_EQ (engine.mixState.busToMaster[3].load(), 1);
    EXPECT_EQ (engine.mixState.stemBus[0], 0);
    EXPECT_EQ (engine.mixState.stemBus[1], 2);

    const auto& g = engine.gainSlots;
    // The slots lie in one array, group after group, so each base is the previous base plus the
    // previous group's size: 9 stems, 3 piece sends at 9, 4 bus lefts at 12, 4 rights at 16, 4
    // widths at 20, 4 * 1 bus sends at 24, 1 return at 28 and the master at 29. A new group would
    // move the bases after it.
    EXPECT_EQ (g.pieceSendBase, 9u);
    EXPECT_EQ (g.busLeftBase, 12u);
    EXPECT_EQ (g.busRightBase, 16u);
    EXPECT_EQ (g.busWidthBase, 20u);
    EXPECT_EQ (g.busSendBase, 24u);
    EXPECT_EQ (g.returnBase, 28u);
    EXPECT_EQ (g.masterSlot, 29u);
    EXPECT_EQ (g.slots.size(), 30u);
    // Gains ramp over 20 ms: 0.02 * 48000 = 960 frames.
    EXPECT_EQ (g.slots[0].rampLength, 960);
    EXPECT_EQ (g.jumpNext, 1);

    const auto& m = engine.meters;
    // The meter window is 50 ms: 0.05 * 48000 = 2400 frames.
    EXPECT_EQ (m.windowFrames, 2400);
    // Meter channels run master, buses, stems, pieces, returns. The stems start at 1 + 4 = 5, the
    // pieces at 5 + 9 = 14 and the returns at 14 + 3 = 17, which makes 18 channels. This order
    // differs from that of the gain slots, so an index into one cannot be used in the other.
    EXPECT_EQ (m.pieceChannelBase, 14);
    EXPECT_EQ (m.returnChannelBase, 17);
    EXPECT_EQ (m.channelCount, 18);
    EXPECT_EQ (m.names[0], "master");
    EXPECT_EQ (m.names[1], "bus:kick");
    EXPECT_EQ (m.names[5], "stem:kick.kick_in");
    EXPECT_EQ (m.names[8], "stem:snare.snare_top");
    EXPECT_EQ (m.names[16], "piece:hihat");
    EXPECT_EQ (m.names[17], "return:reverb");
    EXPECT_EQ (m.firstStemChannel, (std::vector<std::int32_t>{5, 8, 11}));
    EXPECT_EQ (m.levels[1].sides(), 1); // mono bus
    EXPECT_EQ (m.levels[3].sides(), 2); // stereo bus
    EXPECT_EQ (m.levels[5].sides(), 2); // stems are metered in stereo
    EXPECT_EQ (m.find ("piece:snare"), 15);
    EXPECT_EQ (m.levels[17].sides(), 2); // returns are stereo

    // There are 16 records more than the voice limit of 256. The walk below must meet 272 of them,
    // which shows that the free list reaches each record and ends in null.
    EXPECT_EQ (engine.voiceRecordCount, 256 + 16);
    EXPECT_EQ (engine.voicesInUse, 0);
    int linked = 0;
    for (auto* v = engine.voiceFreeList; v != nullptr; v = v->next)
        ++linked;
    EXPECT_EQ (linked, 272);
    EXPECT_EQ (engine.freeBandSetCount, 64);
    // Free set numbers are stored in falling order, so set 0 stands at the end of the list.
    EXPECT_EQ (engine.freeBandSets[63], 0);
    EXPECT_EQ (engine.bandSets.size(), 64u);
    EXPECT_EQ (engine.bandSets[5].splitters[7].splits.size(), 3u);
    // This is the per-frame coefficient of a one-pole smoother with a time constant of 30 ms: 1 -
    // exp(-1 / 1440), about 0.00069 at 48 kHz.
    EXPECT_FLOAT_EQ (engine.bandSmoothing, (float)(1.0 - std::exp (-1.0 / (0.03 * 48000.0))));
    EXPECT_EQ (engine.bandRampBlocks, 150);
    // The sizes follow the kit: two lines for each of the 4 buses in this list, and two for the
    // single return in list 2.
    EXPECT_EQ (engine.delayLines[0].size(), 8u);
    EXPECT_EQ (engine.delayLines[2].size(), 2u);
    // A ring has one frame more than the longest delay, 16384, because a line can delay by at most
    // its ring size less one.
    EXPECT_EQ (engine.delayLines[5][1].ring.size(), 16385u);
    EXPECT_EQ (engine.stemBuffers.size(), 17u * 512 * 2);
    EXPECT_EQ (engine.mixBuffers[2][511], 1.0f);
    // A full 0 to 1 ramp in 10 ms takes 480 frames at 48 kHz, hence the step of 1/480.
    EXPECT_FLOAT_EQ (engine.rampStep10, 1.0f / 480.0f);
    EXPECT_EQ (engine.qualities[0].load(), 1);
    EXPECT_EQ (engine.qualities[1].load(), 3);
    EXPECT_EQ (engine.qualities[2].load(), 2);
    EXPECT_EQ (engine.triggerState.noteTrigger[36], 0);
    EXPECT_EQ (engine.returnEffects.size(), 1u);
    EXPECT_EQ (engine.publishedTables.load(), engine.tables.get());
    EXPECT_EQ (engine.liveTables, engine.tables.get());
    EXPECT_NE (engine.streamer, nullptr);
    EXPECT_EQ (engine.streamPool, nullptr);

    // One robin group per (piece, articulation, alteration); the snare's two variants share one,
    // the hi-hat's closed and open articulations have one each.
    ASSERT_EQ (engine.robinGroups.size(), 4u);
    EXPECT_EQ (engine.robinCounters, (std::vector<std::int32_t>{-1, -1, -1, -1}));
    // Groups are numbered as the kit is walked: kick 0, snare 1, hi-hat closed 2, hi-hat open 3.
    // The first articulation of piece p therefore has group p here, a match that holds only
    // because no piece before the hi-hat has a second articulation.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ (engine.pieceSlots[(std::size_t)p].load()->articulations[0].alterations[0].robinGroup, p);
    EXPECT_EQ (engine.pieceSlots[2].load()->articulations[1].alterations[0].robinGroup, 3);
}

TEST_F (EngineConstructionTest, StreamerAndStreamPoolFollowTheSettings)
{
    struct Case
    {
        int preload;
        bool natural;
        int voices;
        bool streamer, streamPool;
    };
    // Preloading 0 frames leaves no streamer. The stream pool needs both natural pitch and a voice
    // count above zero: the last case asks for natural pitch with 0 voices and gets no pool.
    const Case cases[] = {{16384, false, 96, true, false},
                          {0, false, 96, false, false},
                          {16384, true, 96, true, true},
                          {16384, true, 0, true, false}};
    for (const auto& c : cases)
    {
        KitFixture fixture (env, KitJsonBuilder().bus (busJson ("a")).json(), {}, 48000, c.preload);
        auto settings = fixture.settings();
        settings.naturalPitch = c.natural;
        settings.naturalVoices = c.voices;
        Engine engine (fixture.kit, *fixture.pool, settings);
        EXPECT_EQ (engine.streamer != nullptr, c.streamer) << c.preload;
        EXPECT_EQ (engine.streamPool != nullptr, c.streamPool) << c.voices;
        if (engine.streamPool)
        {
            EXPECT_EQ (engine.streamPool->count, 96);
            EXPECT_EQ (engine.streamPool->pieceCount, 1);
            EXPECT_EQ (engine.streamPool->freeJobs.back(), 0);
            EXPECT_EQ (engine.streamPool->tables.load(), &sincTables()[1]);
            // The jobs' records read as null owners, zero counts and zeroed floats, and cost no
            // resident memory until a job is claimed.
            auto& jobs = engine.streamPool->jobs;
            // Residency is measured before the loop below reads the jobs, since touching their
            // pages could itself make them resident.
            EXPECT_EQ (halvek::test::residentWholePages (&jobs[0], jobs.size() * sizeof (StreamPool::Job)),
                       0u);
            for (const auto& job : jobs)
            {
                ASSERT_EQ (job.owner, nullptr);
                ASSERT_EQ (job.count, 0);
                ASSERT_TRUE (
                    std::all_of (job.work.begin(), job.work.end(), [] (float x) { return x == 0.0f; }));
            }
            int owner = 0;
            // The job is claimed from the end of the free list, whose last entry is 0, so the
            // first claim gives job 0. The address of a local int is enough as the owner, because
            // it is only compared here.
            const auto claimed = engine.streamPool->claimPitchJob (&owner, 1, 0);
            ASSERT_EQ (claimed, 0);
            EXPECT_EQ (jobs[0].owner, &owner);
        }
    }
}

TEST_F (EngineConstructionTest, KitWithoutPiecesHasEmptyPerPieceMembers)
{
    KitFixture fixture (env, KitJsonBuilder().bus (busJson ("a")).bus (busJson ("b", false)).json());
    // Take loads are deferred here, so the load order is empty because there are no pieces and not
    // because the takes were already loaded.
    Engine engine (fixture.kit, *fixture.pool, fixture.settings (true));
    EXPECT_EQ (engine.meters.pieceChannelBase, 3);
    EXPECT_EQ (engine.meters.channelCount, 3);
    // Two buses have 2 * 3 slots for left, right and width. Without returns there are no send
    // slots, and without pieces no stem or piece slots come before them, so the master is slot 6.
    EXPECT_EQ (engine.gainSlots.masterSlot, 2u * 3);
    EXPECT_TRUE (engine.ownedPieces.empty());
    EXPECT_TRUE (engine.takeLoadOrder.empty());
    // The list of filter bases has one entry more than there are pieces, an end mark, so a kit
    // without pieces still holds a single 0.
    EXPECT_EQ (engine.stemFilterBase, (std::vector<std::size_t>{0}));
}

TEST_F (EngineConstructionTest, RulesOfTheNamedSetAreListedPerPiece)
{
    auto document =
        smallKit()
            .ruleSet ("classic", Json::array ({ruleJson ("snare"), ruleJson ("kick"), ruleJson ("snare")}))
            .json();
    KitFixture fixture (env, document);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    // Pieces are in kit order, kick, snare, hi-hat, whatever the order of the rules. The two snare
    // rules both stay: equal rules are not merged.
    EXPECT_EQ (engine.pieceRules[0].size(), 1u);
    EXPECT_EQ (engine.pieceRules[1].size(), 2u);
    EXPECT_EQ (engine.pieceRules[2].size(), 0u);

    auto settings = fixture.settings();
    // A set name the kit does not have is no error: the engine is built and its pieces have no
    // rules.
    settings.ruleSet = "absent";
    Engine none (fixture.kit, *fixture.pool, settings);
    for (const auto& rules : none.pieceRules)
        EXPECT_TRUE (rules.empty());
}

TEST_F (EngineConstructionTest, PerPieceValuesAndUserPieceRobinGroupsComeFromTheKit)
{
    auto named = pieceJson ("fx", "user", {{"c", "a"}, {"far", "a"}});
    named["velocityVolume"] = 0.4;
    named["trimDb"] = -3;
    named["stems"][1]["fadeGroup"] = "far";
    auto unnamed = pieceJson ("zap", "user", {{"c", "a"}});
    auto layered = triggerJson ("fx_layers", "fx");
    // The layers name (hit, b) twice and put it before (hit, a), which tests both the removal of
    // duplicates and the order of the results.
    layered["layer"] = Json::array ({{{"piece", "fx"}, {"articulation", "hit"}, {"alteration", "b"}},
                                     {{"piece", "fx"}, {"articulation", "hit"}, {"alteration", "a"}},
                                     {{"piece", "fx"}, {"articulation", "hit"}, {"alteration", "b"}}});
    KitFixture fixture (
        env, KitJsonBuilder().bus (busJson ("a")).piece (named).piece (unnamed).trigger (layered).json(), {},
        48000, 16384, 0.1);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());

    EXPECT_FLOAT_EQ (engine.velocityVolume[0].load(), 0.4f);
    EXPECT_FLOAT_EQ (engine.trimDb[0].load(), -3.0f);
    // One flag per stem: only the second stem was given the fade group "far".
    EXPECT_EQ (engine.farStems[0], (std::vector<std::uint8_t>{0, 1}));
    // The kit's own (hit, a), then the trigger layers' new (hit, b); the unnamed user piece gets
    // its own (hit, a) and the single fallback choice (Regular, C).
    ASSERT_EQ (engine.robinGroups.size(), 4u);
    EXPECT_EQ (engine.robinGroups[1].alteration, "b");
    EXPECT_EQ (engine.robinGroups[3].piece, 1);
    EXPECT_EQ (engine.robinGroups[3].articulation, "Regular");
    EXPECT_EQ (engine.robinGroups[3].alteration, "C");
    // Adding a group that exists returns its number, here 1, and a new combination is appended
    // after the four present, as number 4. Numbers already handed out therefore stay valid.
    EXPECT_EQ (engine.addRobinGroup (0, "hit", "b"), 1);
    EXPECT_EQ (engine.addRobinGroup (0, "hit", "c"), 4);
    // The choices come from the trigger layers in order of first use, without repeats. The (hit,
    // c) group added just above does not appear among them.
    EXPECT_EQ (engine.articulationChoices (0),
               (std::vector<std::pair<std::string, std::string>>{{"hit", "b"}, {"hit", "a"}}));
}

TEST_F (EngineConstructionTest, MixerPublicationsMakeTheSequenceOddWhileAnyIsOpen)
{
    KitFixture fixture (env, smallKit().json(), {}, 48000, 16384, 0.1, false);
    MixState state;
    Engine::buildMixState (state, fixture.kit);
    state.beginWrite();
    // A second writer must leave the sequence at 1. If each writer added one, two open writers
    // would make it 2, an even number, and a reader would take half-written values for complete
    // ones. Only the last endWrite makes it even again.
    state.beginWrite();
    EXPECT_EQ (state.sequence.load(), 1);
    state.endWrite();
    EXPECT_EQ (state.sequence.load(), 1);
    state.endWrite();
    EXPECT_EQ (state.sequence.load(), 2);
    EXPECT_EQ (state.writers.load(), 0);
}

TEST_F (EngineConstructionTest, StemFiltersFollowTheEqEntryOfEachArticulation)
{
    auto piece = pieceJson ("snare", "snare", {{"top", "a"}, {"bottom", "a"}, {"oh", "a"}});
    auto second = simpleArticulationJson ("snare", "std", {"top", "bottom", "oh"}, 1, 1);
    second["id"] = "rim";
    piece["variants"][0]["articulations"].push_back (second);
    // Entry 0: a 6 dB bell on every stem; entry 1 (for "rim"): a low cut, and a high cut on "top".
    Json bell = {{"type", "bell"}, {"hz", 1000}, {"db", 6}, {"q", 1}, {"on", true}};
    Json lowCut = {{"type", "lowCut"}, {"hz", 80}, {"db", 0}, {"q", 1}, {"on", true}};
    Json highCut = {{"type", "highCut"}, {"hz", 30000}, {"db", 0}, {"q", 1}, {"on", true}};
    // An entry for an articulation replaces the general one and does not add to it: "rim" gets the
    // low cut alone, plus the high cut on "top", and not the bell.
    piece["eq"] = Json::array ({{{"piece", Json::array ({bell})}},
                                {{"articulations", {"rim"}},
                                 {"piece", Json::array ({lowCut})},
                                 {"mics", {{"top", Json::array ({highCut})}}}}});
    KitFixture fixture (env, KitJsonBuilder().bus (busJson ("a")).piece (piece).json());
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());

    ASSERT_EQ (engine.articulationNames[0], (std::vector<std::string>{"hit", "rim"}));
    // The piece has (1 + 2) * 3 = 9 filters: a row for no particular articulation, then one row
    // for each of its two articulations, with three stems in each. Row 1 is "hit" and row 2 is
    // "rim".
    EXPECT_EQ (engine.stemFilterBase[1], 9u);
    for (int stem = 0; stem < 3; ++stem)
    {
        EXPECT_EQ (engine.stemFilter (0, 0, stem).sectionCount, 1);
        EXPECT_EQ (engine.stemFilter (0, 1, stem).sectionCount, 1);
        EXPECT_EQ (engine.stemFilter (0, 2, stem).sectionCount, stem == 0 ? 2 : 1);
        // An even sequence means no write is open, so a reader may use the filter at once.
        EXPECT_EQ (engine.stemFilter (0, 2, stem).sequence.load() % 2, 0u);
    }
    // A low cut passes nothing at DC: b0 + b1 + b2 = 0.
    const auto& s = engine.stemFilter (0, 2, 1).sections[0];
    EXPECT_NEAR (s[0] + s[1] + s[2], 0.0f, 1e-6f);
    // Sections beyond the count are the identity.
    EXPECT_EQ (engine.stemFilter (0, 2, 1).sections[1], (std::array<float, 5>{1, 0, 0, 0, 0}));
}
} // namespace
} // namespace halvek::sampler
