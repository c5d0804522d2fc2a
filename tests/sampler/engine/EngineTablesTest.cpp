// Delay compensation of table sets, table publication and return effects, stem EQ band rules,
// delay lines, voice records, and an engine that waits for kit-thread workers before it goes.
#include "tests/sampler/engine/EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#ifdef HALVEK_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Checks the parts of the engine that change or move data after construction: delay compensation
// and publication of table sets, freeing of retired objects, EQ sections, delay lines, voice
// records and destruction. The module declared here passes audio untouched and only reports a
// latency, so a chain's delay is the sum of the numbers put into it. Tests play the audio thread
// or a kit-thread worker by setting the engine's counters themselves, and the last one runs a real
// thread. Delay lines, EQ cascades and arenas are tested without an engine.
struct LatentModule : fx::Module
{
    explicit LatentModule (int samples) : latency (samples) {}
    void prepare (double, std::int32_t) override {}
    void process (float*, float*, std::int32_t) noexcept override {}
    std::int32_t latencySamples() const noexcept override { return latency; }
    int latency;
};

class EngineTablesTest : public halvek::test::IsolatedTest
{
protected:
    // Gives six chain rows: buses a, b and c are 0 to 2, returns r1 and r2 are 3 and 4, and the
    // master is 5.
    Json threeBusesTwoReturns()
    {
        return KitJsonBuilder()
            .bus (busJson ("a"))
            .bus (busJson ("b"))
            .bus (busJson ("c"))
            .addReturn (returnJson ("r1"))
            .addReturn (returnJson ("r2"))
            .json();
    }
};

TEST_F (EngineTablesTest, BusAndReturnLatenciesAreCompensatedToTheLargest)
{
    KitFixture fixture (env, threeBusesTwoReturns(), {}, 48000, 16384, 0.1, false);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    LatentModule m64 (64), m128 (128), m10 (10), m20000 (20000);
    EngineTables set (6);
    set.chains[1][0] = &m64;
    set.chainLengths[1] = 1;
    set.chains[2][0] = &m64;
    set.chains[2][1] = &m64;
    set.chainLengths[2] = 2;
    set.chains[4][0] = &m10; // return r2
    set.chainLengths[4] = 1;
    set.chains[5][0] = &m20000; // master
    set.chainLengths[5] = 1;
    engine.computeTableDelays (set);
    // The buses have latencies 0, 64 and 64 + 64 = 128, and each is delayed by what it lacks to
    // the largest: 128, 64 and 0. Without this they would reach the mix out of step.
    EXPECT_EQ (set.busCompensation, (std::vector<std::int32_t>{128, 64, 0}));
    EXPECT_EQ (set.maxBusLatency, 128);
    // Returns are aligned among themselves, apart from the buses: r1 has latency 0 and waits 10
    // frames for r2.
    EXPECT_EQ (set.returnCompensation, (std::vector<std::int32_t>{10, 0}));
    EXPECT_EQ (set.maxReturnLatency, 10);
    EXPECT_EQ (set.masterLatency, 20000);
    // The sum is 128 + 10 + 20000 = 20138, but the total is held to 16384, the longest delay a
    // line can give. The master's own figure above is not limited.
    EXPECT_EQ (set.totalLatency, 16384);

    // A return effect's latency adds to its row.
    engine.setReturnEffect (0, &m128);
    // The engine's own tables have empty chains, unlike the local set above, so the 128 frames of
    // the effect on r1 are the only latency and r2 is delayed to match.
    EXPECT_EQ (engine.tables->returnCompensation, (std::vector<std::int32_t>{0, 128}));
    EXPECT_EQ (engine.tables->sequence, 1u);
    EXPECT_EQ (engine.publishedTables.load(), engine.tables.get());
    ASSERT_EQ (engine.retiredTables.size(), 1u);
    EXPECT_NE (engine.retiredTables[0].tables, nullptr);

    // Valid rows are 0 and 1. An index outside them is ignored and publishes nothing, which the
    // unchanged sequence shows.
    engine.setReturnEffect (2, &m128);
    engine.setReturnEffect (-1, &m128);
    EXPECT_EQ (engine.tables->sequence, 1u);
}

TEST_F (EngineTablesTest, NoBusesNoReturnsLeaveOnlyTheMasterLatency)
{
    KitFixture fixture (env, KitJsonBuilder().json(), {}, 48000, 16384, 0.1, false);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    LatentModule m (300);
    auto set = std::make_unique<EngineTables> (*engine.tables);
    // With neither buses nor returns the master is row 0, so its 300 frames are the whole latency.
    set->chains[0][0] = &m;
    set->chainLengths[0] = 1;
    engine.publishTables (std::move (set), {});
    EXPECT_EQ (engine.tables->maxBusLatency, 0);
    EXPECT_EQ (engine.tables->maxReturnLatency, 0);
    EXPECT_EQ (engine.tables->totalLatency, 300);
}

TEST_F (EngineTablesTest, RetiredTablesAndPiecesAreFreedOnlyOnceTheAudioThreadIsPast)
{
    KitFixture fixture (env,
                        KitJsonBuilder()
                            .bus (busJson ("a"))
                            .piece (pieceJson ("k", "kick", {{"c", "a"}}, {"std"}, 1, 1))
                            .json(),
                        {}, 48000, 16384, 0.1);
    Engine engine (fixture.kit, *fixture.pool, fixture.settings());
    // Three kinds of object are retired before the first collection: a table set by publishing a
    // copy, a piece by swapping in another, and an audition that was prepared but never installed.
    engine.publishTables (std::make_unique<EngineTables> (*engine.tables), {});
    auto replacement = engine.prepare (0, 0, false);
    engine.swapPiece (0, replacement);
    engine.retireAudition (engine.prepare (0, 0, false));
    engine.collectRetired();
    EXPECT_EQ (engine.retiredTables.size(), 1u); // no block since, and the new set is not adopted
    EXPECT_EQ (engine.retiredPieces.size(), 1u);
    EXPECT_EQ (engine.retiredAuditions.size(), 1u);

    // A finished block is enough to free the audition. The table set also needs the audio thread
    // to have adopted the newer one, and the piece also needs the load workers to be done.
    engine.blockCounter.fetch_add (1);
    engine.loadWorkers.fetch_add (1); // the kit thread is loading takes: pieces stay
    engine.collectRetired();
    EXPECT_EQ (engine.retiredTables.size(), 1u);
    EXPECT_EQ (engine.retiredPieces.size(), 1u);
    EXPECT_TRUE (engine.retiredAuditions.empty());

    // The count must be back at zero before the test ends as well, because the engine's destructor
    // waits for it.
    engine.loadWorkers.fetch_sub (1);
    engine.adoptedSequence.store (engine.tables->sequence);
    engine.collectRetired();
    EXPECT_TRUE (engine.retiredTables.empty());
    EXPECT_TRUE (engine.retiredPieces.empty());
    EXPECT_EQ (engine.ownedPieces.size(), 1u);
}

TEST (EqBandTest, LevelBandsAtZeroAndBandsSwitchedOffAddNoSection)
{
    // Bells and shelves at 0 dB change nothing and are left out. Cuts and notches have no level,
    // so 0 dB does not drop them. A band that is off adds nothing even at 6 dB.
    const struct
    {
        EqBandType type;
        float db;
        bool on;
        int sections;
    } cases[] = {{EqBandType::bell, 0.0f, true, 0},      {EqBandType::lowShelf, 0.0f, true, 0},
                 {EqBandType::highShelf, 3.0f, true, 1}, {EqBandType::lowCut, 0.0f, true, 1},
                 {EqBandType::notch, 0.0f, true, 1},     {EqBandType::bell, 6.0f, false, 0}};
    for (const auto& c : cases)
    {
        EqBands bands = defaultEqBands();
        bands[0] = {c.type, 1000.0f, c.db, 1.0f, c.on};
        Engine::EqCascade cascade;
        appendEqBands (cascade, bands, 48000);
        EXPECT_EQ (cascade.sectionCount, c.sections) << (int)c.type;
    }
}

TEST (EqBandTest, FilterFrequencyIsLimitedBelowNyquist)
{
    EqBands low = defaultEqBands(), high = defaultEqBands();
    // 23520 Hz is 0.49 times the rate of 48000. A request for 30000 Hz, above Nyquist, must give
    // the very same coefficients, which shows that it was brought down to this limit.
    low[0] = {EqBandType::highCut, 23520.0f, 0.0f, 1.0f, true};
    high[0] = {EqBandType::highCut, 30000.0f, 0.0f, 1.0f, true};
    Engine::EqCascade a, b;
    appendEqBands (a, low, 48000);
    appendEqBands (b, high, 48000);
    EXPECT_EQ (a.sections[0], b.sections[0]);
}

TEST (DelayLineTest, DelaysByTheAskedFramesAndPassesWithoutDelay)
{
    Engine::DelayLine line;
    line.ring.assign (Engine::delayLineFrames, 0.0f);
    std::vector<float> buffer (200);
    for (int i = 0; i < 200; ++i)
        buffer[(std::size_t)i] = (float)(i + 1);
    auto copy = buffer;
    Engine::DelayLine::process (line, copy.data(), 200, 0);
    EXPECT_EQ (copy, buffer);
    // A fresh line is needed because a call with no delay still writes its frames into the ring,
    // and the first line would give them back as old audio.
    Engine::DelayLine other;
    other.ring.assign (Engine::delayLineFrames, 0.0f);
    copy = buffer;
    Engine::DelayLine::process (other, copy.data(), 200, 70);
    // The input at frame i is i + 1, so after 70 frames of silence the output is (i - 70) + 1 = i
    // - 69: frame 70 gives 1.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ (copy[(std::size_t)i], i < 70 ? 0.0f : (float)(i - 69));
}

// Blocks of every length into small rings, with the delay changing from block to block (none,
// short, longer than the block, clamped to the ring): the same frames out and the same ring as a
// ring written frame by frame.
TEST (DelayLineTest, BlockCopiesGiveTheFrameByFrameRing)
{
    // A fixed seed makes a failure repeat exactly. The low 8 bits are dropped because in a
    // generator of this kind they repeat after a short cycle.
    std::uint32_t state = 5;
    const auto next = [&state] (std::uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (int)((state >> 8) % range);
    };
    for (const int size : {2, 3, 37, 200})
    {
        Engine::DelayLine line;
        line.ring.assign ((std::size_t)size, 0.0f);
        std::vector<float> ring ((std::size_t)size, 0.0f);
        int write = 0;
        float value = 1.0f;
        for (int block = 0; block < 300; ++block)
        {
            const int frames = 1 + next (150);
            // A quarter of the draws ask for no delay outright. The rest run from -1 to 2 * size,
            // so negative delays, which count as none, and delays beyond the ring are tried too.
            const int delay = next (4) == 0 ? 0 : next (2 * size + 2) - 1;
            std::vector<float> buffer ((std::size_t)frames);
            for (auto& x : buffer)
                x = value++;
            auto expected = buffer;
            const int d = std::min (delay, size - 1);
            for (auto& x : expected)
            {
                const float incoming = x;
                // The old frame is read before the new one is written. Adding size keeps the index
                // from going negative: with size 3, write 0 and delay 2 the slot is (0 - 2 + 3) %
                // 3 = 1.
                if (d > 0)
                    x = ring[(std::size_t) ((write - d + size) % size)];
                ring[(std::size_t)write] = incoming;
                write = (write + 1) % size;
            }
            Engine::DelayLine::process (line, buffer.data(), frames, delay);
            ASSERT_EQ (buffer, expected) << "size " << size << " block " << block << " delay " << delay;
            // The ring is compared as well as the output, since a wrong slot might only be heard
            // when a later block asks for a longer delay.
            ASSERT_TRUE (std::equal (line.ring.begin(), line.ring.end(), ring.begin(), ring.end()))
                << "size " << size << " block " << block;
            ASSERT_EQ (line.write, write);
        }
    }
}

TEST (VoiceRecordTest, RecordsAreLinkedInOrderAndATooSmallArenaThrows)
{
    EngineArena arena;
    // Room for four records and 8 bytes to spare, so the request for one more record below finds
    // too little left. The arena is not rewound between calls.
    arena.reserve (sizeof (Voice) * 4 + 8);
    Voice* head = nullptr;
    // The starting 7 is a leftover value that the call must reset to 0.
    std::int32_t count = 0, inUse = 7;
    Engine::initVoiceRecords (head, count, inUse, arena, 4);
    EXPECT_EQ (count, 4);
    EXPECT_EQ (inUse, 0);
    EXPECT_EQ (head->next, head + 1);
    EXPECT_EQ (head[3].next, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (arena.base) % 64, 0u);
    EXPECT_THROW (Engine::initVoiceRecords (head, count, inUse, arena, 1), std::bad_alloc);
    EngineArena missing;
    EXPECT_THROW (Engine::initVoiceRecords (head, count, inUse, missing, 1), std::bad_alloc);
}

#ifdef HALVEK_POISON_BLOCKS
// An arena's room in a huge-page block, once left, is unaddressable as freed heap room would be.
TEST (VoiceRecordTest, ArenaRoomLeftInTheBlockIsUnaddressable)
{
    HugePageBlock block (HugePageBlock::pageBytes);
    EngineArena arena;
    arena.reserve (4096, &block);
    ASSERT_TRUE (block.owns (arena.base));
    // The old address is kept because the second reserve moves arena.base to new room in the same
    // block. Both ends of the old room are then checked, as poisoning might cover only part of it.
    const std::uint8_t* left = arena.base;
    EXPECT_FALSE (__asan_address_is_poisoned (left + 4095));
    arena.reserve (4096, &block);
    EXPECT_TRUE (__asan_address_is_poisoned (left));
    EXPECT_TRUE (__asan_address_is_poisoned (left + 4095));
    EXPECT_FALSE (__asan_address_is_poisoned (arena.base + 4095));
}
#endif

TEST_F (EngineTablesTest, MetersAtLowRatesAndMonoPanLaws)
{
    KitFixture fixture (env, threeBusesTwoReturns(), {}, 48000, 16384, 0.1, false);
    Meters meters;
    Engine::buildMeters (meters, fixture.kit, 39.0);
    // 50 ms at 39 Hz is 1.95 frames, which is cut down to 1 and not rounded to 2.
    EXPECT_EQ (meters.windowFrames, 1);
    GainSlots slots;
    Engine::buildGainSlots (slots, fixture.kit, 44100.0);
    // Three buses have 9 slots for left, right and width, then come 3 * 2 = 6 sends and 2 returns,
    // which puts the master at 17.
    EXPECT_EQ (slots.masterSlot, 3u * 3 + 3 * 2 + 2);
    // The 20 ms ramp follows the rate passed in: 0.02 * 44100 = 882 frames.
    EXPECT_EQ (slots.slots[0].rampLength, 882);
    EXPECT_EQ (slots.sendPreNow.size(), 6u);
}

TEST_F (EngineTablesTest, DestructionWaitsForKitThreadWorkers)
{
    KitFixture fixture (env, KitJsonBuilder().json(), {}, 48000, 16384, 0.1, false);
    auto engine = std::make_unique<Engine> (fixture.kit, *fixture.pool, fixture.settings());
    Engine* inside = engine.get();
    // The count is raised before the thread starts. If the worker did it, the destructor could run
    // first, find no workers and free the engine under the thread.
    inside->loadWorkers.fetch_add (1);
    std::atomic<bool> sawStopping{false};
    std::thread worker (
        [inside, &sawStopping]
        {
            while (!inside->stopping.load())
                std::this_thread::yield();
            // The flag is stored before the count drops, because the destructor may finish as soon
            // as it does. For the same reason the worker does not touch the engine after the
            // decrement.
            sawStopping.store (true);
            inside->loadWorkers.fetch_sub (1);
        });
    // The destructor must set stopping before it waits, or the worker would spin forever. Once it
    // returns, the flag is known to be set, even before the thread is joined.
    engine.reset();
    EXPECT_TRUE (sawStopping.load());
    worker.join();
}
} // namespace
} // namespace halvek::sampler
