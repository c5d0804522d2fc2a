// Natural pieces prepared and swapped on a message thread while the audio thread renders their
// ringing slots and starts new hits, with the streaming thread filling their tails: every
// replaced piece is freed once its slots are silent, and the output stays finite and sounding.
#include "tests/sampler/render/NaturalKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace halvek::sampler::testing
{
namespace
{
struct NaturalSwapThreadTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (NaturalSwapThreadTest, PiecesSwappedFromAMessageThreadWhileTheirSlotsRender)
{
    NaturalKit kit (env, NaturalKit::defaults(), 2);
    auto& engine = *kit.engine;
    std::vector<int> toms { kit.pieceIndex ("tom"), kit.pieceIndex ("tom1"), kit.pieceIndex ("tom2") };
    std::atomic<bool> done { false };
    std::atomic<int> swaps { 0 };
    std::thread message ([&] {
        for (int round = 0; ! done.load(); ++round)
        {
            const int p = toms[(std::size_t) round % toms.size()];
            auto fresh = engine.prepare (p, 0, false);
            engine.swapPiece (p, fresh);
            engine.collectRetired();
            swaps.fetch_add (1);
            std::this_thread::yield();
        }
    });
    // Hits on all three toms every 8 blocks, for at least 64 blocks and on until six pieces have
    // been swapped (a loaded machine may not run the message thread for a while).
    const std::vector<int> notes { NaturalKit::tomNote, 60, 61 };
    for (int block = 0; block < 64 || (swaps.load() < 6 && block < 20000); ++block)
    {
        std::vector<std::pair<int, int>> hits;
        if (block % 8 == 0)
            for (std::size_t t = 0; t < notes.size(); ++t)
                hits.emplace_back ((int) t * 100, notes[t]);
        kit.render (512, hits);
        if (block >= 64)
            std::this_thread::yield();
    }
    done.store (true);
    message.join();
    EXPECT_GE (swaps.load(), 6);

    double energy = 0.0;
    for (const float x : kit.master)
    {
        ASSERT_TRUE (std::isfinite (x));
        energy += (double) x * x;
    }
    EXPECT_GT (energy, 0.0);

    // The retired pieces play out and are freed once silent. The message thread's last swap may
    // have come after the last block: two more blocks let the engine take it up and the block
    // counter pass it, even with no retired piece still sounding.
    for (int block = 0; block < 400 && (block < 2 || engine.retiredInUseCount > 0); ++block)
        kit.render (512);
    EXPECT_EQ (engine.retiredInUseCount, 0);
    engine.collectRetired();
    EXPECT_TRUE (engine.retiredPieces.empty());
}
} // namespace
} // namespace halvek::sampler::testing
