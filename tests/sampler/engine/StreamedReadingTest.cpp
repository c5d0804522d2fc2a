// Resampled reading across a sample's preloaded head and its streamed tail gives what reading the
// whole sample from memory gives.
#include "sampler/engine/SampleCursor.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/PackWriter.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
using namespace testing;

class StreamedReadingTest : public halvek::test::IsolatedTest
{
};

// The same stereo sample is loaded twice, in full and with only 4096 frames preloaded, then
// rendered block by block through two cursors that share table, speed and start position. Where
// the frames come from is the only difference left, so a mismatch points at the head, the tail or
// the join between them.
TEST_F (StreamedReadingTest, HeadAndStreamedTailReadLikeTheWholeSample)
{
    const auto packPath = env.root().getChildFile ("tones.hsamples").getFullPathName().toStdString();
    PackSample s;
    s.name = "tone";
    s.bits = 24;
    // The channels carry different tones, so reading one in place of the other fails the
    // comparison.
    s.channels = { decayingSine (30000, 330.0, 48000, 0.8f, 0.5), decayingSine (30000, 440.0, 48000, 0.8f, 0.5) };
    PackWriter writer;
    writer.add (s);
    writer.writeTo (packPath);

    // A preload of 0 keeps the whole sample in memory, as the assertion on its frame count
    // confirms.
    const auto poolWith = [] (int preload) {
        SamplePool::Settings settings;
        settings.preloadFrames = preload;
        settings.trimDb = 0;
        return std::make_unique<SamplePool> (settings);
    };
    auto wholePool = poolWith (0);
    auto headPool = poolWith (4096);
    const auto whole = wholePool->get (packPath + "/tone");
    const auto headed = headPool->get (packPath + "/tone");
    ASSERT_EQ (headed->channels[0].frames, 4096);
    ASSERT_EQ (whole->channels[0].frames, whole->frames);

    Streamer streamer (4, true); // readers wait for frames not streamed yet
    for (const double speed : { 1.0, 0.91875, 1.37 })
    {
        auto* slot = streamer.acquire (*headed);
        ASSERT_NE (slot, nullptr);
        const auto* table = chooseSincTable (sincTableSet (2), speed);
        SampleCursor streamed { headed.get(), table, speed, 0.0, &streamer, slot };
        SampleCursor memory { whole.get(), table, speed, 0.0 };
        std::vector<float> a0 (256), a1 (256), b0 (256), b1 (256), scratch (2 * (256 * 2 + 64));
        float* streamedOut[] = { a0.data(), a1.data() };
        float* memoryOut[] = { b0.data(), b1.data() };
        std::int64_t lastMark = 0;
        // At the slowest speed, 30000 / 0.91875 is about 32650 output frames, or 128 blocks, so
        // 200 blocks are enough to reach the end.
        for (int block = 0; block < 200; ++block)
        {
            const int produced = renderResampled (streamed, streamedOut, 256, scratch.data(), nullptr);
            EXPECT_EQ (renderResampled (memory, memoryOut, 256, scratch.data(), nullptr), produced);
            // The head is stored re-scaled to the sample's peak, the tail streams from the pack's own
            // 24-bit frames: both agree to the 24-bit step.
            for (std::size_t i = 0; i < a0.size(); ++i)
            {
                // All 256 frames are compared even when fewer were produced, so the buffers must
                // also agree past the sample's end.
                ASSERT_NEAR (a0[i], b0[i], 1e-5f) << "speed " << speed << " block " << block << " frame " << i;
                ASSERT_NEAR (a1[i], b1[i], 1e-5f);
            }
            EXPECT_GE (slot->readPos.load(), lastMark);
            lastMark = slot->readPos.load();
            if (produced == 0)
                break;
        }
        EXPECT_GE (streamed.position, (double) headed->frames);
        // The streamed cursor still points at this slot, so it is given back only after the last
        // render at this speed.
        Streamer::release (*slot);
    }
}
} // namespace
} // namespace halvek::sampler
