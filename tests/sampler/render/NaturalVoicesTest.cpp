// Natural voices through the engine: a tom pitched with the natural pitch method keeps its decay
// and moves its fundamental by the asked interval without splice clicks, where plain resampling
// shortens the decay; hits start slots without allocating, later hits duck ringing slots, a full
// bank steals into its extra slots, and key release reaches the slots.
#include "tests/sampler/render/NaturalKit.h"

#include "sampler/engine/NaturalDrum.h"
#include "sampler/render/SpliceReader.h"
#include "tests/support/SingleBin.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double naturalVoicesRate = NaturalKit::rate;

// Decay time to -60 dB from a least-squares line through the level of 10 ms windows.
double measureT60 (const std::vector<float>& x, double from, double to)
{
    const int w = (int)(0.01 * naturalVoicesRate);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int f = (int)(from * naturalVoicesRate); f + w <= (int)(to * naturalVoicesRate); f += w)
    {
        double sum = 0.0;
        for (int i = f; i < f + w; ++i)
            sum += (double)x[(std::size_t)i] * x[(std::size_t)i];
        const double t = (f + 0.5 * w) / naturalVoicesRate;
        const double db = 10.0 * std::log10 (sum / w + 1e-30);
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// The frequency near `expected` whose Hann-windowed single-bin power over [from, to) is largest.
// The windowed signal is made once for all the bins.
double measureFundamental (const std::vector<float>& x, double from, double to, double expected)
{
    const int a = (int)(from * naturalVoicesRate), b = (int)(to * naturalVoicesRate);
    std::vector<double> windowed ((std::size_t) (b - a));
    for (int f = a; f < b; ++f)
        windowed[(std::size_t) (f - a)] =
            (0.5 - 0.5 * std::cos (2.0 * pi * (f - a) / (b - a - 1))) * x[(std::size_t)f];
    const auto power = [&] (double hz)
    { return std::norm (halvek::test::singleBin (windowed.data(), windowed.size(), hz, naturalVoicesRate)); };
    double best = expected, bestPower = -1.0;
    for (double hz = 0.9 * expected; hz <= 1.1 * expected; hz += 0.1)
        if (const double p = power (hz); p > bestPower)
        {
            bestPower = p;
            best = hz;
        }
    const double centre = best;
    for (double hz = centre - 0.1; hz <= centre + 0.1; hz += 0.002)
        if (const double p = power (hz); p > bestPower)
        {
            bestPower = p;
            best = hz;
        }
    return best;
}

double largestSecondDifference (const std::vector<float>& x, int from, int to)
{
    double largest = 0.0;
    for (int f = std::max (from, 1); f + 1 < to; ++f)
        largest = std::max (largest, std::abs ((double)x[(std::size_t)f + 1] - 2.0 * x[(std::size_t)f] +
                                               x[(std::size_t)f - 1]));
    return largest;
}

std::int64_t spliceCount (const Engine& engine)
{
    std::int64_t n = 0;
    for (const auto& reader : engine.streamPool->spliceReaders)
        n += reader.spliceCount;
    return n;
}

struct NaturalVoicesTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (NaturalVoicesTest, EveryDrumPieceGetsItsNaturalPartMeasuredAsItLoads)
{
    NaturalKit kit (env);
    for (const auto& d : NaturalKit::drums)
    {
        const auto* piece = kit.engine->pieceSlots[(std::size_t)kit.pieceIndex (d.id)].load();
        ASSERT_NE (piece->natural, nullptr) << d.id;
        const auto& natural = *piece->natural;
        EXPECT_TRUE (natural.analysedAtLoad);
        EXPECT_EQ (natural.stemChannels.size(), 3u);
        EXPECT_EQ (natural.channelKinds,
                   (std::vector<ChannelKind>{ChannelKind::close, ChannelKind::overhead, ChannelKind::room}));
        ASSERT_EQ (natural.bank->prepared.size(), 1u);
        // The tail is cut where the ring falls 90 dB below the take's peak (attack included).
        const auto close = NaturalKit::take (d, 1.0);
        double peak = 0.0;
        for (const float x : close)
            peak = std::max (peak, (double)std::abs (x));
        const double cut = d.t60 / 3.0 * std::log10 (d.amplitude / (peak * std::pow (10.0, -4.5)));
        EXPECT_NEAR (natural.bank->prepared[0][0]->length,
                     std::min (cut * naturalVoicesRate, (double)NaturalKit::sampleFrames),
                     0.01 * naturalVoicesRate)
            << d.id;
    }
    const auto& tom = *kit.engine->pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural;
    EXPECT_NEAR (tom.fundamentalHz, 110.0, 0.05);
    EXPECT_NEAR (tom.settings.bandLowHz, 82.5f, 0.05f);
    const auto& snare = *kit.engine->pieceSlots[(std::size_t)kit.pieceIndex ("snare")].load()->natural;
    EXPECT_EQ (snare.fundamentalHz, 0.0);
    EXPECT_EQ (snare.bank->playChannels, std::vector<std::int32_t>{0});
}

TEST_F (NaturalVoicesTest, StoredFactsFromTheWriterSkipMeasurementAndPlayAsTheMeasuredAnalysisDoes)
{
    NaturalKit measured (env);
    halvek::test::TestEnvironment otherEnv;
    NaturalKit stored (otherEnv);
    stored.useStoredFacts();
    ASSERT_NE (stored.kit.natural, nullptr);
    for (const auto& d : NaturalKit::drums)
    {
        const auto p = (std::size_t)measured.pieceIndex (d.id);
        const auto& a = *measured.engine->pieceSlots[p].load()->natural;
        const auto& b = *stored.engine->pieceSlots[p].load()->natural;
        EXPECT_TRUE (a.analysedAtLoad) << d.id;
        EXPECT_FALSE (b.analysedAtLoad) << d.id << ": the stored facts match the kit as loaded";
        EXPECT_EQ (a.fundamentalHz, b.fundamentalHz) << d.id;
        ASSERT_EQ (a.bank->prepared.size(), b.bank->prepared.size());
        for (std::size_t g = 0; g < a.bank->prepared.size(); ++g)
            for (std::size_t c = 0; c < a.bank->prepared[g].size(); ++c)
            {
                const auto& x = *a.bank->prepared[g][c];
                const auto& y = *b.bank->prepared[g][c];
                EXPECT_EQ (x.length, y.length) << d.id;
                EXPECT_EQ (x.hasBand, y.hasBand) << d.id;
                EXPECT_EQ (x.levels, y.levels) << d.id;
                EXPECT_EQ (x.lowEnvelope, y.lowEnvelope) << d.id;
                EXPECT_EQ (x.highEnvelope, y.highEnvelope) << d.id;
                EXPECT_EQ (x.bandEnvelope, y.bandEnvelope) << d.id;
                EXPECT_EQ (x.bandPower, y.bandPower) << d.id;
            }
    }
    // Both play their takes' own samples: the same hits sound the same.
    const std::vector<std::pair<int, int>> hits{
        {0, NaturalKit::tomNote}, {4000, NaturalKit::snareNote}, {9000, NaturalKit::tomNote}};
    measured.render (24000, hits);
    stored.render (24000, hits);
    EXPECT_EQ (measured.master, stored.master);
}

TEST_F (NaturalVoicesTest, NaturalPitchKeepsTheDecayAndMovesTheFundamental)
{
    const auto& tom = NaturalKit::drums[0];
    for (const double cents : {500.0, -700.0})
    {
        const double r = std::pow (2.0, cents / 1200.0);
        NaturalKit natural (env);
        natural.setPitch ("tom", (float)(cents / 100.0), true);
        natural.render (72000, {{0, NaturalKit::tomNote}});
        EXPECT_GT (spliceCount (*natural.engine), 0) << cents;
        EXPECT_NEAR (measureT60 (natural.master, 0.15, 0.9) / tom.t60, 1.0, 0.05) << cents;
        const double f = measureFundamental (natural.master, 0.2, 1.0, tom.hz * r);
        EXPECT_LT (std::abs (1200.0 * std::log2 (f / (tom.hz * r))), 3.0) << cents << " " << f;

        // No splice clicks: after the attack, no second difference beyond 1.5 times that of an
        // ideal sine at the shifted pitch with the output's own level.
        const int from = (int)(0.1 * naturalVoicesRate);
        double peak = 0.0;
        for (int i = from; i < from + (int)(naturalVoicesRate / (tom.hz * r)) + 1; ++i)
            peak = std::max (peak, std::abs ((double)natural.master[(std::size_t)i]));
        std::vector<float> ideal (natural.master.size());
        for (std::size_t i = 0; i < ideal.size(); ++i)
            ideal[i] =
                (float)(peak * std::pow (10.0, -3.0 * ((double)i - from) / naturalVoicesRate / tom.t60) *
                        std::sin (2.0 * pi * tom.hz * r * (double)i / naturalVoicesRate));
        EXPECT_LT (largestSecondDifference (natural.master, from, 60000),
                   1.5 * largestSecondDifference (ideal, from, 60000))
            << cents;

        // Plain resampling at the same shift plays the ring faster or slower.
        NaturalKit plain (env);
        plain.setPitch ("tom", (float)(cents / 100.0), false);
        plain.render (72000, {{0, NaturalKit::tomNote}});
        EXPECT_NEAR (measureT60 (plain.master, 0.15, 0.6) * r / tom.t60, 1.0, 0.05) << cents;
    }
}

TEST_F (NaturalVoicesTest, PlainVoicesPitchedWithTheNaturalModeReadThroughAPitchJobAndKeepTheDecay)
{
    // Without the natural build the tom plays plain voices; pitched with a natural pitch mode
    // they read their stems through the stream pool's splice readers.
    const auto& tom = NaturalKit::drums[0];
    auto settings = NaturalKit::defaults();
    settings.buildNatural = false;
    for (const double cents : {500.0, -700.0})
    {
        const double r = std::pow (2.0, cents / 1200.0);
        NaturalKit kit (env, settings);
        ASSERT_EQ (kit.engine->pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural, nullptr);
        kit.setPitch ("tom", (float)(cents / 100.0), true);
        kit.render (512, {{0, NaturalKit::tomNote}});
        ASSERT_EQ (kit.engine->activeVoiceCount, 1);
        EXPECT_EQ (kit.engine->activeVoices[0]->pitchJob, 1) << cents;
        kit.render (72000 - 512);
        EXPECT_GT (spliceCount (*kit.engine), 0) << cents;
        EXPECT_NEAR (measureT60 (kit.master, 0.15, 0.9) / tom.t60, 1.0, 0.05) << cents;
        const double f = measureFundamental (kit.master, 0.2, 1.0, tom.hz * r);
        EXPECT_LT (std::abs (1200.0 * std::log2 (f / (tom.hz * r))), 3.0) << cents << " " << f;
    }
    // The job starts and renders without allocating; once the voice ends, its readers and streams
    // are back in the pool.
    NaturalKit kit (env, settings);
    kit.setPitch ("tom", 5.0f, true);
    kit.render (512);
    kit.master.reserve (kit.master.size() + 2048);
    const int free = kit.engine->streamPool->freeProcessorCount;
    const std::vector<std::pair<int, int>> hit{{0, NaturalKit::tomNote}};
    halvek::test::AllocationCounter counter;
    counter.arm();
    kit.render (1024, hit);
    counter.disarm();
    EXPECT_EQ (counter.counted().total(), 0);
    EXPECT_EQ (kit.engine->streamPool->freeProcessorCount, free - 3);
    kit.engine->silence();
    EXPECT_EQ (kit.engine->streamPool->freeProcessorCount, free);
    EXPECT_EQ (kit.engine->activeVoiceCount, 0);
}

TEST_F (NaturalVoicesTest, UnpitchedHitPlaysTheRecordingOnEveryStem)
{
    NaturalKit kit (env);
    kit.render (48000, {{100, NaturalKit::tomNote}});
    EXPECT_EQ (kit.master[99], 0.0f);
    EXPECT_NE (kit.master[101], 0.0f);
    EXPECT_NEAR (measureT60 (kit.master, 0.15, 0.9), NaturalKit::drums[0].t60,
                 0.05 * NaturalKit::drums[0].t60);
    EXPECT_EQ (
        kit.engine->activeNaturalSlots (*kit.engine->pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()),
        1);
}

TEST_F (NaturalVoicesTest, HitsStartAndRenderWithoutAllocating)
{
    NaturalKit kit (env);
    kit.setPitch ("tom", 3.0f, true);
    kit.render (512); // the first block sizes nothing further
    kit.master.reserve (kit.master.size() + 8192);
    const std::vector<std::pair<int, int>> hits{
        {10, NaturalKit::tomNote}, {700, NaturalKit::snareNote}, {3000, NaturalKit::tomNote}};
    halvek::test::AllocationCounter counter;
    counter.arm();
    kit.render (8192, hits);
    counter.disarm();
    EXPECT_EQ (counter.counted().total(), 0);
}

TEST_F (NaturalVoicesTest, LaterHitDucksTheRingingSlotAndAFullBankStealsIntoItsExtraSlots)
{
    NaturalKit kit (env);
    kit.render (512); // the engine takes up its pieces
    auto& engine = *kit.engine;
    auto& bank = *engine.pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
    Slot* first = engine.startNaturalVoice (bank, 0, 0, 0, nullptr, 45, 1.0f, 1.0f, 0.0f, 0.0, nullptr, 0, 0);
    ASSERT_NE (first, nullptr);
    // The same hit again at the same moment: x = 1 and s = 1 give half the damping of each part.
    Slot* second =
        engine.startNaturalVoice (bank, 0, 0, 0, nullptr, 45, 1.0f, 1.0f, 0.0f, 0.0, nullptr, 0, 0);
    ASSERT_EQ (first->duckCount, 1);
    EXPECT_NEAR (first->duckEvents[0].lowDb, 1.5f, 1e-4f);
    EXPECT_NEAR (first->duckEvents[0].highDb, 3.0f, 1e-4f);
    EXPECT_EQ (second->duckCount, 0);
    // With a pitch band the older slot records the hit for its band part.
    EXPECT_EQ (first->hitCount, 1);

    for (auto& slot : bank.slots)
        if (slot.active == 0)
            engine.startNaturalVoice (bank, 0, 0, 0, nullptr, 45, 1.0f, 1.0f, 0.0f, 0.0, nullptr, 0, 0);
    first->position = 5000; // the longest playing
    Slot* stolen =
        engine.startNaturalVoice (bank, 0, 0, 0, nullptr, 45, 1.0f, 1.0f, 0.0f, 0.0, nullptr, 0, 0);
    EXPECT_EQ (stolen, first);
    EXPECT_EQ (stolen->position, 0);
    const auto moved = std::find_if (bank.extraSlots.begin(), bank.extraSlots.end(),
                                     [] (const Slot& s) { return s.active != 0; });
    ASSERT_NE (moved, bank.extraSlots.end());
    EXPECT_EQ (moved->position, 5000);
    EXPECT_EQ (moved->fadeFrames, Slot::stealFadeFrames);
    EXPECT_EQ (bank.activeSlots(), 65);

    Engine::releaseNaturalNote (bank, 45);
    EXPECT_EQ (moved->releasePosition, 5000.0);
    engine.silence();
    EXPECT_EQ (bank.activeSlots(), 0);
}
// The same two hits in three kits: at a block's start the older slot (ducked by the younger, so that
// its channels run their split) fades out as a stolen slot does in one, plays on in another and stops
// in the third. What the older slot adds is a kit's master less the third's: fading, it is what it
// adds playing times (F - i) / F over the steal fade's F frames, and nothing after.
TEST_F (NaturalVoicesTest, AStolenSlotFadesOutOverTheStealFadeOnEveryChannel)
{
    NaturalKit fading (env), playing (env), stopped (env);
    const std::array<NaturalKit*, 3> kits{&fading, &playing, &stopped};
    std::array<Slot*, 3> older{};
    for (std::size_t k = 0; k < kits.size(); ++k)
    {
        auto& kit = *kits[k];
        kit.render (512);
        auto& engine = *kit.engine;
        auto& bank = *engine.pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
        older[k] =
            engine.startNaturalVoice (bank, 0, 0, 0, nullptr, 45, 1.0f, 1.0f, 0.0f, 0.0, nullptr, 0, 0);
        ASSERT_NE (older[k], nullptr);
        engine.startNaturalVoice (bank, 0, 0, 0, nullptr, 45, 1.0f, 1.0f, 0.0f, 0.0, nullptr, 0, 0);
        ASSERT_EQ (older[k]->duckCount, 1);
        kit.render (1024);
    }
    older[0]->fadeFrames = Slot::stealFadeFrames;
    older[2]->fadeFrames = 0;
    const std::size_t from = fading.master.size();
    for (auto* kit : kits)
        kit->render (512);

    double peak = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < 512; ++i)
    {
        const double faded = (double)fading.master[from + i] - stopped.master[from + i];
        const double played = (double)playing.master[from + i] - stopped.master[from + i];
        const int f = (int)i;
        const double scale =
            f < Slot::stealFadeFrames ? (double)(Slot::stealFadeFrames - f) / Slot::stealFadeFrames : 0.0;
        peak = std::max (peak, std::abs (played));
        worst = std::max (worst, std::abs (faded - scale * played));
    }
    ASSERT_GT (peak, 1e-3) << "the older slot is not heard";
    EXPECT_LT (worst, 1e-5 * peak);
}

TEST_F (NaturalVoicesTest, PiecesSwappedWhileTheirSlotsSoundPlayOutAndAreFreedOnlyOnceSilent)
{
    // 17 toms ring; all are replaced in one sub-block: 16 are kept until their slots end, the
    // 17th has no room and stops at once. None is freed while a slot of it sounds.
    NaturalKit kit (env, NaturalKit::defaults(), 16);
    auto& engine = *kit.engine;
    std::vector<std::pair<int, int>> hits;
    std::vector<int> toms{kit.pieceIndex ("tom")};
    for (int t = 1; t <= 16; ++t)
    {
        toms.push_back (kit.pieceIndex (("tom" + std::to_string (t)).c_str()));
        hits.emplace_back (0, 59 + t);
    }
    hits.emplace_back (0, NaturalKit::tomNote);
    kit.render (1024, hits);
    std::vector<PreparedPiece*> old;
    for (const int p : toms)
    {
        old.push_back (engine.pieceSlots[(std::size_t)p].load());
        ASSERT_EQ (engine.activeNaturalSlots (*old.back()), 1);
    }
    for (const int p : toms)
    {
        auto fresh = engine.prepare (p, 0, false);
        engine.swapPiece (p, fresh);
    }
    kit.render (512);
    EXPECT_EQ (engine.retiredInUseCount, Engine::retiredInUseCapacity);
    int stopped = 0;
    for (auto* piece : old)
        stopped += engine.activeNaturalSlots (*piece) == 0 ? 1 : 0;
    EXPECT_EQ (stopped, 1);

    engine.collectRetired();
    EXPECT_EQ (engine.retiredPieces.size(), 16u); // the stopped one is freed, the sounding ones wait
    for (int block = 0; block < 200 && engine.retiredInUseCount > 0; ++block)
        kit.render (512);
    EXPECT_EQ (engine.retiredInUseCount, 0);
    engine.collectRetired();
    EXPECT_TRUE (engine.retiredPieces.empty());
}

} // namespace
} // namespace halvek::sampler::testing
