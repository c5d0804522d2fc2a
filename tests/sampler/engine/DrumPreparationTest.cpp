// Piece building and preparation: speeds and shared tables, parallel equal to serial, empty
// slots, the take-load order, measurement and reports, the stem bus map, and a piece swapped
// into its slot while a reader thread acknowledges it.
#include "tests/sampler/engine/EngineFixtures.h"

#include "host/measure/MeasureCacheFile.h"
#include "sampler/engine/LoadWorkers.h"
#include "sampler/engine/Measurement.h"
#include "sampler/engine/NaturalDrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Builds engines from small generated kits and checks what their constructors leave behind: the
// pieces in their slots, the pool's failure texts, the reports and the order in which deferred
// takes load. A test usually shapes the kit document, lets KitFixture turn it into files and a
// kit, damages or edits some of that, and then constructs an Engine, so changes to files or facts
// have to come before the engine. Comparisons of two engines go through expectSamePiece, with a
// separate pool for each engine. The cache tests pass a MeasureCache through the pool's settings
// and look at what the engine read from it or wrote back. The last tests swap pieces at run time,
// where a replaced piece stays owned until it is collected.
class PiecePreparationTest : public halvek::test::IsolatedTest
{
};

// Kick, snare, two toms, a hi-hat and a ride, with known fundamentals.
Json drumKit()
{
    // The piece order fixes the indexes the tests use directly: kick 0, snare 1, tom1 2, tom2 3,
    // hihat 4, ride 5. Each piece has one variant, "std", with two layers of two takes, so an
    // articulation holds 4 takes, each with a close and an oh stem.
    KitJsonBuilder builder;
    builder.bus (busJson ("close", false)).bus (busJson ("oh")).bus (busJson ("room"));
    const std::pair<const char*, const char*> pieces[] = { { "kick", "kick" }, { "snare", "snare" }, { "tom1", "tom" },
                                                           { "tom2", "tom" },  { "hihat", "hihat" }, { "ride", "ride" } };
    for (const auto& [id, type] : pieces)
        builder.piece (pieceJson (id, type, { { "close", "close" }, { "oh", "oh" } }, { "std" }, 2, 2));
    return builder.json();
}

// The keys are the piece ids of drumKit(). The hi-hat has a pitch here as well, so a fundamental
// of 0 for it shows that it was skipped and not that its files lacked a pitch.
const std::map<std::string, double> drumFundamentals { { "kick", 58.0 }, { "snare", 196.0 }, { "tom1", 110.0 },
                                                       { "tom2", 82.0 }, { "hihat", 400.0 }, { "ride", 300.0 } };

// A setting of 0 takes the machine's count, capped at 8 and raised to at least 1 when the machine
// reports 0. A setting above 0 is used as it stands, even past the cap: 12 stays 12 on a machine
// with 16.
TEST_F (PiecePreparationTest, ThreadCountFollowsTheSettingAndTheMachine)
{
    EXPECT_EQ (LoadWorkers::threadCountFor (0, 16), 8);
    EXPECT_EQ (LoadWorkers::threadCountFor (12, 16), 12);
    EXPECT_EQ (LoadWorkers::threadCountFor (0, 0), 1);
    EXPECT_EQ (LoadWorkers::threadCountFor (0, 4), 4);
    EXPECT_EQ (LoadWorkers::threadCountFor (1, 16), 1);
}

TEST_F (PiecePreparationTest, ParallelPreparationEqualsSerialPreparation)
{
    KitFixture fixture (env, drumKit(), drumFundamentals);
    auto settings = fixture.settings (false, 1);
    settings.naturalPitch = true;
    Engine serial (fixture.kit, *fixture.pool, settings);
    settings.preparationThreads = 8;
    // A pool of its own with the same settings makes the parallel engine load for itself and
    // collect its own failures. Sharing the fixture's pool would let it meet what the serial
    // engine had already loaded.
    SamplePool otherPool (fixture.pool->settings());
    Engine parallel (fixture.kit, otherPool, settings);

    for (int p = 0; p < serial.pieceCount(); ++p)
    {
        // The comparison is exact, floats included: the thread count may change who does the work
        // but not a single bit of the result.
        const auto* a = serial.pieceSlots[(std::size_t) p].load();
        const auto* b = parallel.pieceSlots[(std::size_t) p].load();
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (a->fundamentalHz, b->fundamentalHz);
        ASSERT_EQ (a->articulations.size(), b->articulations.size());
        for (std::size_t j = 0; j < a->articulations.size(); ++j)
        {
            const auto& x = a->articulations[j].alterations[0];
            const auto& y = b->articulations[j].alterations[0];
            EXPECT_EQ (x.robinGroup, y.robinGroup);
            ASSERT_EQ (x.layers.size(), y.layers.size());
            for (std::size_t l = 0; l < x.layers.size(); ++l)
                for (std::size_t t = 0; t < x.layers[l].takes.size(); ++t)
                {
                    const auto& s = x.layers[l].takes[t];
                    const auto& u = y.layers[l].takes[t];
                    EXPECT_EQ (s.gain, u.gain);
                    EXPECT_EQ (s.bandEnergies, u.bandEnergies);
                    EXPECT_EQ (s.channelBandEnergies, u.channelBandEnergies);
                    ASSERT_EQ (s.samples.size(), u.samples.size());
                    for (std::size_t k = 0; k < s.samples.size(); ++k)
                    {
                        // Paths are compared and not pointers, because each pool holds sample
                        // objects of its own.
                        EXPECT_EQ (s.samples[k].sample->path, u.samples[k].sample->path);
                        EXPECT_EQ (s.samples[k].speed, u.samples[k].speed);
                    }
                }
        }
    }
    EXPECT_EQ (serial.reports, parallel.reports);
}

// The stored bytes of a channel, wherever they live.
std::vector<std::uint8_t> storedBytesOf (const SampleData::Channel& channel)
{
    // Viewing the samples as bytes makes the comparison independent of the format they are stored
    // in. A channel without samples gives an empty vector, so two such channels count as equal.
    const auto* bytes = static_cast<const std::uint8_t*> (channel.samples());
    if (bytes == nullptr)
        return {};
    return std::vector<std::uint8_t> (bytes, bytes + channel.storedBytes());
}

void expectSameParts (const std::vector<SampleData::Channel>& a, const std::vector<SampleData::Channel>& b)
{
    // A failed ASSERT leaves just this helper; the calling test goes on with its next check. It is
    // needed here because the loop indexes b with a's size.
    ASSERT_EQ (a.size(), b.size());
    for (std::size_t c = 0; c < a.size(); ++c)
    {
        EXPECT_EQ (a[c].frames, b[c].frames);
        EXPECT_EQ (storedBytesOf (a[c]), storedBytesOf (b[c]));
    }
}

// Takes with their loaded heads, and natural slots with everything the render reads of them.
void expectSamePiece (PreparedPiece& a, PreparedPiece& b)
{
    // Takes are paired by the order in which forEachTake visits them, so the comparison relies on
    // both pieces being walked in the same order.
    std::vector<PreparedPiece::Take*> takesA, takesB;
    a.forEachTake ([&] (PreparedPiece::Take& take) { takesA.push_back (&take); });
    b.forEachTake ([&] (PreparedPiece::Take& take) { takesB.push_back (&take); });
    ASSERT_EQ (takesA.size(), takesB.size());
    for (std::size_t t = 0; t < takesA.size(); ++t)
    {
        EXPECT_EQ (takesA[t]->isReady(), takesB[t]->isReady());
        ASSERT_EQ (takesA[t]->samples.size(), takesB[t]->samples.size());
        for (std::size_t k = 0; k < takesA[t]->samples.size(); ++k)
        {
            const auto* x = takesA[t]->samples[k].sample;
            const auto* y = takesB[t]->samples[k].sample;
            // A file that failed leaves a null sample. Both sides must agree on that, and after
            // this check a null x means a null y as well, so the pair can be skipped before
            // anything is read through the pointers.
            ASSERT_EQ (x == nullptr, y == nullptr);
            if (x == nullptr)
                continue;
            EXPECT_EQ (x->frames, y->frames);
            expectSameParts (x->channels, y->channels);
        }
    }
    // Pieces without natural data are equal at this point. A test that depends on natural slots
    // being compared therefore has to count them itself, as the crew test does.
    ASSERT_EQ (a.natural == nullptr, b.natural == nullptr);
    if (a.natural == nullptr)
        return;
    EXPECT_EQ (a.natural->fundamentalHz, b.natural->fundamentalHz);
    EXPECT_EQ (a.natural->analysedAtLoad, b.natural->analysedAtLoad);
    // The prepared slots are indexed by group and then by slot within the group. The sizes are
    // asserted at both levels before the loops index the other bank.
    const auto& slotsA = a.natural->bank->prepared;
    const auto& slotsB = b.natural->bank->prepared;
    EXPECT_EQ (a.natural->bank->maxLength, b.natural->bank->maxLength);
    ASSERT_EQ (slotsA.size(), slotsB.size());
    for (std::size_t g = 0; g < slotsA.size(); ++g)
    {
        ASSERT_EQ (slotsA[g].size(), slotsB[g].size());
        for (std::size_t k = 0; k < slotsA[g].size(); ++k)
        {
            const auto& x = *slotsA[g][k];
            const auto& y = *slotsB[g][k];
            EXPECT_EQ (x.length, y.length);
            EXPECT_EQ (x.hasBand, y.hasBand);
            EXPECT_EQ (x.levels, y.levels);
            EXPECT_EQ (x.lowEnvelope, y.lowEnvelope);
            EXPECT_EQ (x.highEnvelope, y.highEnvelope);
            EXPECT_EQ (x.bandEnvelope, y.bandEnvelope);
            EXPECT_EQ (x.bandPower, y.bandPower);
            EXPECT_EQ (x.sourcePicks, y.sourcePicks);
            expectSameParts (x.lowParts, y.lowParts);
            expectSameParts (x.highParts, y.highParts);
            expectSameParts (x.bandParts, y.bandParts);
            expectSameParts (x.wholeParts, y.wholeParts);
        }
    }
}

TEST_F (PiecePreparationTest, ACrewOfEightLoadsTheKitAsOneThreadDoesSampleForSample)
{
    // Deferred loads and natural drums measured at load: the pieces, their takes and their
    // cells all go to the crew. A file of the snare is no WAVE file: its failure is kept with its
    // text either way and the kit still loads.
    KitFixture fixture (env, drumKit(), drumFundamentals, 48000, 4096);
    const auto broken = fixture.samplesFolder + "/snare/std/v2_r1_oh.wav";
    // Confirms that the name matches a file the kit really uses; a misspelt path would merely
    // create an extra file that nothing loads.
    ASSERT_TRUE (std::filesystem::exists (broken));
    writeTextFile (broken, "RIFF, but nothing of a WAVE file follows");

    auto settings = fixture.settings (true, 1);
    settings.naturalPitch = true;
    Engine serial (fixture.kit, *fixture.pool, settings);
    // The settings object is reused with just the thread count changed, so a difference between
    // the two engines can come from nothing else in the settings.
    settings.preparationThreads = 8;
    SamplePool otherPool (fixture.pool->settings());
    Engine parallel (fixture.kit, otherPool, settings);

    int natural = 0;
    for (int p = 0; p < serial.pieceCount(); ++p)
    {
        auto* a = serial.pieceSlots[(std::size_t) p].load();
        auto* b = parallel.pieceSlots[(std::size_t) p].load();
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        SCOPED_TRACE (p);
        expectSamePiece (*a, *b);
        natural += a->natural != nullptr && a->natural->analysedAtLoad ? 1 : 0;
    }
    // Guards against an empty success: expectSamePiece also passes when neither piece has natural
    // data. Four of the six pieces must have been analysed at load for the comparison to mean
    // anything.
    EXPECT_EQ (natural, 4) << "kick, snare and both toms are measured at load";
    EXPECT_EQ (serial.reports, parallel.reports);
    const auto failures = otherPool.failures();
    EXPECT_EQ (failures, fixture.pool->failures());
    ASSERT_EQ (failures.count (broken), 1u);
    // rfind with position 0 finds a match only at the start, so this requires the text to begin
    // with the path followed by a colon and a space.
    EXPECT_EQ (failures.at (broken).rfind (broken + ": ", 0), 0u) << failures.at (broken);
}

// The kit of the cache tests: takes long enough for a tom's fundamental scan, longer than their
// heads, so that measuring them decodes every file whole.
KitFixture cacheKit (const halvek::test::TestEnvironment& env)
{
    // The fixture is constructed directly in the caller's variable, with no copy or move of it.
    return KitFixture (env, drumKit(), drumFundamentals, 48000, 16384, 1.3);
}

// An engine of the fixture's kit whose pool consults `cache`.
std::unique_ptr<Engine> engineWithCache (KitFixture& fixture, std::unique_ptr<SamplePool>& pool,
                                         drums::MeasureCache& cache)
{
    // The pool keeps a pointer to the cache, and the engine is built on the pool that is handed
    // back through the reference. Callers declare the cache first, then the pool, then the engine,
    // so that destruction runs the other way round and nothing is left pointing at a dead object.
    // Loads are not deferred here, so the cache is filled by the time this returns.
    auto poolSettings = fixture.pool->settings();
    poolSettings.measureCache = &cache;
    pool = std::make_unique<SamplePool> (poolSettings);
    auto settings = fixture.settings (false, 4);
    settings.naturalPitch = true;
    return std::make_unique<Engine> (fixture.kit, *pool, settings);
}

TEST_F (PiecePreparationTest, ANaturalAnalysisReadBackFromTheCacheFileEqualsMeasuringAgain)
{
    auto fixture = cacheKit (env);
    drums::MeasureCache first;
    first.path = env.root().getChildFile ("kit.cache").getFullPathName().toStdString();
    std::unique_ptr<SamplePool> freshPool;
    const auto fresh = engineWithCache (fixture, freshPool, first);
    ASSERT_EQ (first.naturals.size(), 4u) << "kick, snare and both toms";
    for (const auto* key : {"kick/std", "snare/std", "tom1/std", "tom2/std"})
        ASSERT_EQ (first.naturals.count (key), 1u) << key;
    // One cell for each take: 2 layers times 2 takes gives 4.
    EXPECT_EQ (first.naturals.at ("kick/std").cells.size(), 4u);
    EXPECT_GT (first.naturals.at ("tom1/std").fundamentalHz, 0.0);
    ASSERT_TRUE (drums::writeMeasureCache (first));

    drums::MeasureCache second;
    // Reading takes the file's location from the cache object itself, so the path has to be set
    // before the call.
    second.path = first.path;
    drums::readMeasureCache (second);
    EXPECT_EQ (second.naturals, first.naturals);
    std::unique_ptr<SamplePool> cachedPool;
    const auto cached = engineWithCache (fixture, cachedPool, second);
    for (int p = 0; p < fresh->pieceCount(); ++p)
    {
        SCOPED_TRACE (p);
        expectSamePiece (*fresh->pieceSlots[(std::size_t)p].load(),
                         *cached->pieceSlots[(std::size_t)p].load());
    }
    // A measurement made afresh would mark the cache as changed. Equal pieces alone would not show
    // that the record was used, since measuring again gives the same result.
    EXPECT_FALSE (second.dirty) << "every file and every analysis came from the cache";
    EXPECT_TRUE (cached->pieceSlots[0].load()->natural->analysedAtLoad);

    // What the load plays from is the cache's record: a level changed there is the slot's level.
    auto changed = second.naturals;
    // The edit is made in a copy and leaves the fingerprint alone, so the record is still
    // accepted. Cell 1 of the kick corresponds to prepared[0][1] in the bank. Adding 2 changes the
    // value even where the byte wraps: 254 becomes 0.
    auto& level = changed.at ("kick/std").cells[1].levels[0][3];
    level = (std::uint8_t) (level + 2);
    drums::MeasureCache third;
    third.entries = second.entries;
    third.naturals = changed;
    std::unique_ptr<SamplePool> changedPool;
    const auto fromChanged = engineWithCache (fixture, changedPool, third);
    const auto& kick = *fromChanged->pieceSlots[0].load()->natural->bank;
    EXPECT_EQ (kick.prepared[0][1]->levels.profiles[0].levels[3], level);
    // The envelope has to differ from the freshly measured one, which shows that it is derived
    // from the recorded level and not from the audio again.
    EXPECT_NE (kick.prepared[0][1]->lowEnvelope,
               fresh->pieceSlots[0].load()->natural->bank->prepared[0][1]->lowEnvelope);
}

TEST_F (PiecePreparationTest, AnOlderCacheOrAnAnalysisThatDoesNotFitIsMeasuredAgain)
{
    auto fixture = cacheKit (env);
    drums::MeasureCache first;
    std::unique_ptr<SamplePool> freshPool;
    const auto fresh = engineWithCache (fixture, freshPool, first);
    ASSERT_EQ (first.naturals.size(), 4u);
    // A copy of the good records, taken once. Each case starts from it and spoils one thing, so a
    // refusal can be traced to that one change.
    const auto measured = first.naturals;

    struct Case
    {
        const char* what;
        std::function<void (drums::MeasureCacheNaturals&)> change;
    };
    // The two band cases test different rules. The snare gets both flags set to 1, so they agree
    // and the refusal must come from the piece having no band; the tom has one flag flipped, so
    // they disagree. Flipping a bit with ^= 1 is certain to change the value, whatever it was.
    const Case cases[] = {
        {"an older cache, without natural analyses", [] (auto& n) { n.clear(); }},
        {"another fingerprint", [] (auto& n) { n.at ("snare/std").fingerprint ^= 1; }},
        {"a cell fewer than takes", [] (auto& n) { n.at ("kick/std").cells.pop_back(); }},
        {"a length past its take", [] (auto& n) { n.at ("kick/std").cells[2].length = 10000000; }},
        {"a band on a piece without one",
         [] (auto& n) { n.at ("snare/std").cells[0].hasBand = n.at ("snare/std").cells[0].thirdUsed = 1; }},
        {"a band flag apart from its levels' flag",
         [] (auto& n) { n.at ("tom1/std").cells[0].thirdUsed ^= 1; }},
        {"a fundamental on a kick", [] (auto& n) { n.at ("kick/std").fundamentalHz = 50.0; }},
        {"a fundamental not a number", [] (auto& n) { n.at ("tom2/std").fundamentalHz = std::nan (""); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        drums::MeasureCache cache;
        // The per-file entries stay intact, so only the natural records are in question in each
        // case.
        cache.entries = first.entries;
        cache.naturals = measured;
        c.change (cache.naturals);
        std::unique_ptr<SamplePool> pool;
        const auto engine = engineWithCache (fixture, pool, cache);
        for (int p = 0; p < fresh->pieceCount(); ++p)
        {
            SCOPED_TRACE (p);
            expectSamePiece (*fresh->pieceSlots[(std::size_t)p].load(),
                             *engine->pieceSlots[(std::size_t)p].load());
        }
        EXPECT_TRUE (cache.dirty);
        // The whole map is compared, so the records of the pieces that were not spoiled must also
        // come through unchanged.
        EXPECT_EQ (cache.naturals, measured) << "the piece measured again replaces its record";
    }
}

TEST_F (PiecePreparationTest, MeasuredFundamentalsOfDrumPiecesAreWithinAFewCents)
{
    KitFixture fixture (env, drumKit(), drumFundamentals);
    auto settings = fixture.settings (true);
    settings.naturalPitch = true;
    Engine engine (fixture.kit, *fixture.pool, settings);
    for (const auto* id : { "kick", "snare", "tom1", "tom2" })
    {
        int p = 0;
        // The search has no end check, so each id in the list above must be a piece of drumKit().
        while (fixture.kit.pieces[(std::size_t) p].id != id)
            ++p;
        const double measured = engine.pieceSlots[(std::size_t) p].load()->fundamentalHz;
        // The error is measured in cents, 1200 to the octave, so the tolerance is the same ratio
        // at each pitch. 5 cents is a factor of about 1.0029, which is roughly 0.3 Hz at the tom's
        // 110 Hz.
        EXPECT_LT (std::fabs (1200.0 * std::log2 (measured / drumFundamentals.at (id))), 5.0) << id << " " << measured;
    }
    // Hi-hats and rides are not measured.
    EXPECT_EQ (engine.pieceSlots[4].load()->fundamentalHz, 0.0);
}

TEST_F (PiecePreparationTest, SpeedsFollowTheFileRateAndTakesOfOneSpeedShareATable)
{
    // The speed is the file rate over the engine's 48000: 44100 / 48000 = 0.91875 and 96000 /
    // 48000 = 2. Playing faster than 1 would fold high content back, so the cutoff shrinks with
    // the speed: 0.97 / 2 = 0.485. At or below 1 it stays 0.97.
    for (const auto& [rate, speed, cutoff] : { std::tuple { 44100.0, 0.91875, 0.97 }, std::tuple { 96000.0, 2.0, 0.485 } })
    {
        KitFixture fixture (env, drumKit(), {}, rate, 16384, 0.2);
        Engine engine (fixture.kit, *fixture.pool, fixture.settings());
        const auto* piece = engine.pieceSlots[0].load();
        const auto& take = piece->articulations[0].alterations[0].layers[0].takes[1];
        EXPECT_DOUBLE_EQ (take.samples[0].speed, speed);
        ASSERT_NE (take.samples[0].table, nullptr);
        EXPECT_NEAR (take.samples[0].table->cutoff, cutoff, 1e-12);
        EXPECT_EQ (take.samples[0].table->halfWidth, 16);
        // All takes of the piece run at the same speed, so one table serves every one of them.
        EXPECT_EQ (piece->sincTables.size(), 1u);
    }
    KitFixture same (env, drumKit(), {}, 48000, 16384, 0.2);
    Engine engine (same.kit, *same.pool, same.settings());
    const auto& take = engine.pieceSlots[0].load()->articulations[0].alterations[0].layers[0].takes[0];
    // The comparison is exact on purpose: a speed of exactly 1 needs no interpolation, and the
    // missing table is how a sample shows that.
    EXPECT_EQ (take.samples[0].speed, 1.0);
    EXPECT_EQ (take.samples[0].table, nullptr);
}

TEST_F (PiecePreparationTest, RobinPitchAndLayerPitchCombine)
{
    auto document = drumKit();
    // A reference into the document, so the edits below change the kit that the fixture is about
    // to build.
    auto& layer = document["pieces"][0]["variants"][0]["articulations"][0]["alterations"][0]["layers"][0];
    layer["pitch"] = -12;
    layer["robins"][0]["pitch"] = 1200;
    layer["robins"][1]["pitch"] = 700;
    KitFixture fixture (env, document, {}, 44100, 16384, 0.2);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    const auto& takes = engine.pieceSlots[0].load()->articulations[0].alterations[0].layers[0].takes;
    // The layer's pitch is in semitones and the robin's in cents. For the first take -12 + 1200 /
    // 100 = 0, which leaves the rate ratio alone. For the second -12 + 700 / 100 = -5 semitones, a
    // factor of about 0.749, giving a speed of about 0.688.
    EXPECT_DOUBLE_EQ (takes[0].samples[0].speed, 44100.0 / 48000.0);
    EXPECT_NEAR (takes[1].samples[0].speed, std::pow (2.0, -5.0 / 12.0) * 44100.0 / 48000.0, 1e-12);
}

TEST_F (PiecePreparationTest, VariantsOutOfRangeLeaveTheirSlotsEmpty)
{
    KitFixture fixture (env, drumKit(), {}, 48000, 16384, 0.2);
    auto settings = fixture.settings();
    // The list is indexed by piece. Each piece has only variant 0, so -1 and 3 are both out of
    // range while the third entry is valid; pieces 3 to 5 have no entry at all.
    settings.variants = { -1, 3, 0 };
    Engine engine (fixture.kit, *fixture.pool, settings);
    EXPECT_EQ (engine.pieceSlots[0].load(), nullptr);
    EXPECT_EQ (engine.pieceSlots[1].load(), nullptr);
    EXPECT_NE (engine.pieceSlots[2].load(), nullptr);
    EXPECT_NE (engine.pieceSlots[5].load(), nullptr); // beyond the list: the kit default
    // Six pieces less the two empty slots.
    EXPECT_EQ (engine.ownedPieces.size(), 4u);
}

TEST_F (PiecePreparationTest, FilesThatFailLeaveEmptyStemsAndTheirTexts)
{
    KitFixture fixture (env, drumKit(), {}, 48000, 16384, 0.2);
    // The file goes after the fixture has built the kit and before an engine looks for it, so the
    // kit still names it.
    std::filesystem::remove (fixture.samplesFolder + "/kick/std/v1_r1_close.wav");
    for (const bool defer : { false, true })
    {
        // A new pool for each pass, so that the failure counted below comes from this engine and
        // not from the pass before.
        SamplePool pool (fixture.pool->settings());
        Engine engine (fixture.kit, pool, fixture.settings (defer));
        const auto& take = engine.pieceSlots[0].load()->articulations[0].alterations[0].layers[0].takes[0];
        // Stem 0 is the missing close file and stem 1 the overhead. The failed stem keeps its
        // place with a null sample and a neutral speed, so stem indexes do not shift and the other
        // stem stays usable.
        EXPECT_EQ (take.samples[0].sample, nullptr);
        EXPECT_EQ (take.samples[0].speed, 1.0);
        EXPECT_NE (take.samples[1].sample, nullptr);
        EXPECT_EQ (pool.failures().count (fixture.samplesFolder + "/kick/std/v1_r1_close.wav"), 1u) << defer;
    }
}

TEST_F (PiecePreparationTest, AFileThatFailsToLoadLeavesItsPieceUnmeasuredAndTheKitPlayable)
{
    // The kick's only file is a pack entry whose index is sound but whose blocks do not decode:
    // the index says FLAC, the blocks hold PCM.
    auto document = drumKit();
    auto& kick = document["pieces"][0];
    kick["stems"] = Json::array ({ stemJson ("close", "close") });
    // One layer with one take and one stem leaves the kick no other file to be measured from. The
    // file name below consists of the pack and the entry within it.
    kick["variants"][0]["articulations"][0] = simpleArticulationJson ("kick", "std", { "close" }, 1, 1);
    kick["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]["files"]["close"] =
        "broken.hsamples/kick";
    KitFixture fixture (env, document, drumFundamentals, 48000, 16384, 0.2);
    PackWriter writer;
    PackSample sample;
    sample.name = "kick";
    sample.channels = { drumHit (9600, 58.0, 48000) };
    writer.add (sample);
    // Only the index entry is altered, after the sample was added, which is what makes the index
    // and the blocks disagree.
    writer.editEntries = [] (std::vector<PackEntryFields>& entries) { entries[0].codec = 1; };
    const auto packPath = fixture.samplesFolder + "/broken.hsamples";
    writer.writeTo (packPath);

    auto settings = fixture.settings (true);
    settings.naturalPitch = true;
    settings.buildNatural = false;
    Engine engine (fixture.kit, *fixture.pool, settings);
    const auto* prepared = engine.pieceSlots[0].load();
    ASSERT_NE (prepared, nullptr);
    // The piece still sits in its slot; what marks the failure is that its take is not ready and
    // its fundamental stays 0. The snare is measured as usual, so one bad file does not stop the
    // others.
    EXPECT_FALSE (prepared->articulations[0].alterations[0].layers[0].takes[0].isReady());
    EXPECT_EQ (prepared->fundamentalHz, 0.0);
    EXPECT_EQ (fixture.pool->failures().count (packPath + "/kick"), 1u);
    EXPECT_GT (engine.pieceSlots[1].load()->fundamentalHz, 0.0);
}

TEST_F (PiecePreparationTest, DeferredTakesLoadInOrderRegularFirstThenFirstTakes)
{
    auto document = drumKit();
    auto& articulations = document["pieces"][1]["variants"][0]["articulations"];
    // This has to be a copy: it keeps the original articulation while the first one is renamed,
    // and it must not refer into the array that the insert rearranges.
    auto other = articulations[0];
    other["id"] = "rim";
    articulations[0]["id"] = "Regular";
    articulations.insert (articulations.begin(), other); // "rim" first, "Regular" second
    KitFixture fixture (env, document, {}, 48000, 16384, 0.2);
    auto settings = fixture.settings (true);
    settings.buildNatural = false; // no drum piece is loaded during preparation
    Engine engine (fixture.kit, *fixture.pool, settings);

    // Kick: hit only (found as articulation 0, its regular); snare: rim then Regular.
    ASSERT_FALSE (engine.takeLoadOrder.empty());
    int previous = -1;
    for (std::size_t p = 0; p < engine.takeLoadOrder.size(); ++p)
    {
        // Priorities may repeat but not fall along the list. Each take also carries its own
        // position in it, which is the number that requestUrgentLoad and nextTakeLoad work with.
        EXPECT_GE (engine.takeLoadOrder[p].priority, previous);
        previous = engine.takeLoadOrder[p].priority;
        EXPECT_EQ (engine.takeLoadOrder[p].take->loadIndex, (std::int32_t) p);
    }
    const auto* snare = engine.pieceSlots[1].load();
    EXPECT_EQ (snare->articulations[0].alterations[0].layers[0].takes[0].loadIndex >= 0, true);
    // The first take of the snare's Regular layer 1 comes before the second take of the kick.
    const auto& regularFirst = snare->articulations[1].alterations[0].layers[0].takes[0];
    const auto& kickSecond = engine.pieceSlots[0].load()->articulations[0].alterations[0].layers[0].takes[1];
    const auto& rimFirst = snare->articulations[0].alterations[0].layers[0].takes[0];
    EXPECT_LT (regularFirst.loadIndex, kickSecond.loadIndex);
    EXPECT_LT (kickSecond.loadIndex, rimFirst.loadIndex);
    EXPECT_EQ (engine.takeLoadOrder[(std::size_t) rimFirst.loadIndex].priority, 2);

    // An urgent request is handed out first, and once only.
    ASSERT_TRUE (engine.requestUrgentLoad (rimFirst.loadIndex));
    // An index past the end of the list is accepted as a request but must not be handed out: the
    // loop below uses each number it gets as an index into takeLoadOrder.
    ASSERT_TRUE (engine.requestUrgentLoad (9999));
    EXPECT_EQ (engine.nextTakeLoad(), rimFirst.loadIndex);
    std::vector<int> handed;
    // A negative result means that nothing is left. The loop loads each take as it is handed out,
    // which is what makes the hi-hat's take ready for the checks at the end.
    for (int entry; (entry = engine.nextTakeLoad()) >= 0;)
    {
        handed.push_back (entry);
        measureTake (*fixture.pool, *engine.takeLoadOrder[(std::size_t) entry].take, *engine.takeLoadOrder[(std::size_t) entry].piece);
    }
    // The one added is the urgent take, handed out before the loop. The count below checks that it
    // does not turn up a second time at its regular place.
    EXPECT_EQ (handed.size() + 1, engine.takeLoadOrder.size());
    EXPECT_EQ (std::count (handed.begin(), handed.end(), rimFirst.loadIndex), 0);
    // Hi-hat takes are profiled as they load.
    const auto& hihat = engine.pieceSlots[4].load()->articulations[0].alterations[0].layers[1].takes[0];
    EXPECT_TRUE (hihat.isReady());
    EXPECT_EQ (hihat.channelBandEnergies.size(), 2u);
    EXPECT_GT (hihat.bandEnergies[0], 0.0f);
}

TEST_F (PiecePreparationTest, ReportsNameThePieceVariantAndWhyItIsMeasured)
{
    auto document = drumKit();
    KitFixture fixture (env, document, {}, 48000, 16384, 0.2);
    // The snare's 12 cells disagree with the kit's 2 x 2 = 4 takes, while the 4 cells of tom1 fit.
    // Both get the right fingerprint, so the reports have to come from the cell count and from the
    // missing file.
    auto facts = std::make_shared<NaturalFactsMap>();
    (*facts)["snare/std"].cells.resize (12);
    (*facts)["tom1/std"].cells.resize (4);
    // Stored analysis counts only for the kit it was made from.
    (*facts)["snare/std"].fingerprint = naturalFingerprint (fixture.kit, fixture.kit.pieces[1], 0);
    (*facts)["tom1/std"].fingerprint = naturalFingerprint (fixture.kit, fixture.kit.pieces[2], 0);
    fixture.kit.natural = facts;
    std::filesystem::remove (fixture.samplesFolder + "/tom1/std/v2_r2_oh.wav");

    // One thread: the snare is prepared before the tom's file fails, so its report lists no failure.
    Engine engine (fixture.kit, *fixture.pool, fixture.settings (true, 1));
    // The kick and tom2 have no analysis either, yet they add no report: a missing analysis causes
    // measuring without being listed.
    ASSERT_EQ (engine.reports.size(), 2u);
    EXPECT_EQ (engine.reports[0], "snare (std) is measured as it loads: its analysis covers 12 takes, the kit has 4");
    const auto missing = fixture.samplesFolder + "/tom1/std/v2_r2_oh.wav";
    EXPECT_EQ (engine.reports[1], "tom1 (std) is measured as it loads: 1 of its files did not load\n  " + missing + ": "
                                      + fixture.pool->failures().at (missing));
    // A drum piece with a report has its takes loaded during preparation; the kick (no analysis)
    // too, since "no analysis" is a reason to measure.
    EXPECT_TRUE (engine.pieceSlots[1].load()->articulations[0].alterations[0].layers[1].takes[1].isReady());
    EXPECT_TRUE (engine.pieceSlots[0].load()->articulations[0].alterations[0].layers[1].takes[1].isReady());
    EXPECT_FALSE (engine.pieceSlots[5].load()->articulations[0].alterations[0].layers[1].takes[1].isReady());
}

TEST_F (PiecePreparationTest, AnalysisReportTexts)
{
    KitFixture fixture (env, drumKit(), {}, 48000, 16384, 0.2);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    auto facts = std::make_shared<NaturalFactsMap>();
    (*facts)["kick/std"].cells.resize (4);
    (*facts)["kick/std"].fingerprint = naturalFingerprint (fixture.kit, fixture.kit.pieces[0], 0);
    // A copy of the kit, so its facts and stems can be changed without touching the kit the engine
    // was built on.
    auto kit = fixture.kit;
    EXPECT_EQ (analysisReport (kit, 0, *engine.pieceSlots[0].load()), "the kit carries no analysis of it");
    kit.natural = facts;
    EXPECT_EQ (analysisReport (kit, 0, *engine.pieceSlots[0].load()), "");

    auto fast = Engine::buildPiece (*fixture.pool, kit, 0, 0, kit.pieces[0].variants[0], 48000, 16, false);
    // 4 is the limit and still allowed, so of these two takes only the one at 4.5 is counted, and
    // its speed is the one named in the text.
    fast->articulations[0].alterations[0].layers[0].takes[0].samples[0].speed = 4.5;
    fast->articulations[0].alterations[0].layers[0].takes[1].samples[0].speed = 4.0;
    EXPECT_EQ (analysisReport (kit, 0, *fast), "1 of its files play at up to 4.500000 times their speed, past the 4 an analysis covers");

    for (int s = 0; s < 8; ++s)
        kit.pieces[0].stems.push_back (kit.pieces[0].stems[0]);
    (*facts)["kick/std"].fingerprint = naturalFingerprint (kit, kit.pieces[0], 0);
    // The 2 stems plus the 8 added make 10. The kit shares the facts map through its pointer, so
    // the new fingerprint written above reaches it. The take at 4.5 is still there, which shows
    // that the channel count is reported ahead of the speed.
    EXPECT_EQ (analysisReport (kit, 0, *fast), "10 channels, more than the 8 an analysis covers");
}

TEST_F (PiecePreparationTest, StemBusMapSendsOverheadAndRoomStemsToTheCloseBus)
{
    KitJsonBuilder builder;
    builder.bus (busJson ("close")).bus (busJson ("oh")).bus (busJson ("room"));
    builder.piece (pieceJson ("snare", "snare", { { "a", "close" }, { "b", "oh" }, { "c", "room" } }));
    builder.piece (pieceJson ("crash", "cymbal", { { "b", "room" }, { "c", "oh" } }));
    builder.piece (pieceJson ("late", "tom", { { "b", "oh" }, { "a", "close" } }));
    KitFixture fixture (env, builder.json(), {}, 48000, 16384, 0.1, false);
    const auto map = analysisBusPerPiece (fixture.kit);
    // Buses are numbered in the order they were added: close 0, oh 1, room 2. The snare's stems
    // all go to 0. The crash has no close stem, so both of its stems take 2, the bus of its first
    // stem. The last piece finds its close bus although that stem comes second.
    EXPECT_EQ (map[0], (std::vector<std::int32_t> { 0, 0, 0 }));
    EXPECT_EQ (map[1], (std::vector<std::int32_t> { 2, 2 }));
    EXPECT_EQ (map[2], (std::vector<std::int32_t> { 0, 0 }));
}

TEST_F (PiecePreparationTest, SwappingListsTheReplacedPieceAndResolvesRobinGroups)
{
    KitFixture fixture (env, drumKit(), {}, 48000, 16384, 0.2);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    auto* old = engine.pieceSlots[1].load();
    auto replacement = engine.prepare (1, 0, false);
    // The raw pointer is taken before the swap, because swapPiece takes ownership and leaves the
    // unique_ptr empty.
    auto* raw = replacement.get();
    engine.swapPiece (1, replacement);
    EXPECT_EQ (replacement, nullptr);
    EXPECT_EQ (engine.pieceSlots[1].load(), raw);
    ASSERT_EQ (engine.retiredPieces.size(), 1u);
    EXPECT_EQ (engine.retiredPieces[0].piece, old);
    // The replaced piece is still owned, 6 + 1 = 7, since a reader may be using it; listing it as
    // retired does not free it.
    EXPECT_EQ (engine.ownedPieces.size(), 7u);
    EXPECT_EQ (raw->articulations[0].alterations[0].robinGroup, 1);

    std::unique_ptr<PreparedPiece> none;
    // An empty pointer clears the slot, and the piece it held is retired like any other.
    engine.swapPiece (1, none);
    EXPECT_EQ (engine.pieceSlots[1].load(), nullptr);
    EXPECT_EQ (engine.retiredPieces.size(), 2u);
}

// The audio thread's side of a slot change: adopt the new piece, read it, acknowledge it.
TEST_F (PiecePreparationTest, PieceSwappedIntoItsSlotWhileAReaderAcknowledgesIt)
{
    KitFixture fixture (env, drumKit(), {}, 48000, 16384, 0.2);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    // The reader reports through atomics, and the main thread checks them after the join.
    std::atomic<bool> done { false };
    std::atomic<int> adopted { 0 };
    std::atomic<bool> consistent { true };

    std::thread reader ([&] {
        PreparedPiece* seen = nullptr;
        while (! done.load())
        {
            engine.blockCounter.fetch_add (1); // one block per pass
            // The acquire load pairs with the store that publishes the piece, so the contents read
            // below are seen complete.
            PreparedPiece* current = engine.pieceSlots[2].load (std::memory_order_acquire);
            if (current == seen)
                continue;
            if (current != nullptr)
            {
                // Everything the piece holds was written before it was published.
                const auto& take = current->articulations.at (0).alterations.at (0).layers.at (1).takes.at (1);
                if (take.samples.size() != 2 || take.samples[0].sample == nullptr || take.samples[0].sample->frames <= 0
                    || current->pieceIndex != 2)
                    consistent.store (false);
            }
            seen = current;
            // The acknowledgement comes after the last use of the previous piece in this pass. The
            // release store makes sure that a thread which sees the new pointer here also sees the
            // reader finished with the old one.
            engine.ackedSlots[2].store (current, std::memory_order_release);
            adopted.fetch_add (1);
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        auto next = engine.prepare (2, 0, false);
        auto* raw = next.get();
        engine.swapPiece (2, next);
        // Waiting for the acknowledgement each round means that no replacement is skipped, which
        // is what makes the count of at least 20 below certain.
        while (engine.ackedSlots[2].load (std::memory_order_acquire) != raw)
            std::this_thread::yield();
        // Housekeeping frees the replaced pieces once the reader is past them.
        const auto stamp = engine.blockCounter.load();
        // The block counter has to move past the stamp, so that the reader has begun another pass
        // since the acknowledgement before anything is collected.
        while (engine.blockCounter.load() <= stamp)
            std::this_thread::yield();
        engine.collectRetired();
    }
    // The flag must be set before the join, as the reader loops until it sees it.
    done.store (true);
    reader.join();
    EXPECT_TRUE (consistent.load());
    // 20 replacements are certain. The piece the engine started with may add one more, if the
    // reader gets to it before the first swap.
    EXPECT_GE (adopted.load(), 20);
    EXPECT_TRUE (engine.retiredPieces.empty());
    // Back to one piece for each slot: the 20 replaced ones were all freed along the way.
    EXPECT_EQ (engine.ownedPieces.size(), 6u);
}
} // namespace
} // namespace halvek::sampler
