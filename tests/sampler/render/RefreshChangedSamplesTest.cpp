// Sample files that change on disk while the kit plays: the refresh prepares again only the pieces
// whose chosen variant uses them, and the render plays the new data.
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler::testing
{
class RefreshChangedSamplesTest : public halvek::test::IsolatedTest
{
protected:
    std::string sample (const std::string& name) { return kit.kit.samples + "/" + name; }

    void rewrite (const std::string& name, float level)
    {
        WavSpec spec;
        spec.bits = 24;
        spec.rate = RenderKit::rate;
        writeWav (sample (name), {std::vector<float> ((std::size_t)RenderKit::sampleFrames, level)}, spec);
        touch (name);
    }

    // A later modification time than any file of the kit had: the file counts as changed.
    void touch (const std::string& name)
    {
        ++touches;
        ASSERT_TRUE (juce::File (sample (name))
                         .setLastModificationTime (juce::Time::getCurrentTime() +
                                                   juce::RelativeTime::seconds (30 + touches)));
    }

    // The loudest master sample of one crash hit, after every earlier voice has ended.
    float crashPeak()
    {
        kit.render (2 * RenderKit::sampleFrames);
        kit.master.clear();
        kit.render (4096, {noteOn (0, RenderKit::crashNote, 100)});
        float peak = 0.0f;
        for (const float v : kit.master)
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    PreparedPiece* slot (int piece) { return kit.engine->pieceSlots[(std::size_t)piece].load(); }

    static constexpr int kick = 0, crash = 1, hihat = 2;
    static constexpr const char* crashClose = "crash/std/v1_r1_c_close.wav";
    static constexpr const char* crashOh = "crash/std/v1_r1_c_oh.wav";
    RenderKit kit{env};
    int touches = 0;
};

TEST_F (RefreshChangedSamplesTest, ARewrittenSampleReachesOnlyItsPieceAndPlays)
{
    const float before = crashPeak();
    ASSERT_GT (before, 0.0f);
    auto* kickSlot = slot (kick);
    auto* crashSlot = slot (crash);
    auto* hihatSlot = slot (hihat);

    rewrite (crashClose, 2.0f * takeLevel (0, 0));
    rewrite (crashOh, 2.0f * takeLevel (0, 0));
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 1);
    EXPECT_NE (slot (crash), crashSlot);
    EXPECT_EQ (slot (kick), kickSlot);
    EXPECT_EQ (slot (hihat), hihatSlot);
    EXPECT_EQ (slot (crash)->variantIndex, crashSlot->variantIndex);

    // Every stem at twice the level: the same hit is twice as loud.
    EXPECT_NEAR (crashPeak() / before, 2.0f, 1e-3f);
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 0) << "the next run reports nothing";

    // A plain file rewritten with the same size and time is not noticed.
    const auto stamp = juce::File (sample (crashClose)).getLastModificationTime();
    rewrite (crashClose, takeLevel (0, 0));
    ASSERT_TRUE (juce::File (sample (crashClose)).setLastModificationTime (stamp));
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 0);
}

TEST_F (RefreshChangedSamplesTest, AFailedSampleThatComesBackIsPreparedOnceAndPlays)
{
    // As if the file had been missing at load: gone from disk and from the pool.
    ASSERT_TRUE (juce::File (sample (crashOh)).deleteFile());
    kit.pool->forget ({sample (crashOh)});
    touch (crashClose);
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 1);
    const auto& take = slot (crash)->articulations[0].alterations[0].layers[0].takes[0];
    ASSERT_EQ (take.samples.size(), 2u);
    EXPECT_NE (take.samples[0].sample, nullptr);
    EXPECT_EQ (take.samples[1].sample, nullptr) << "the missing stem plays silent";
    EXPECT_EQ (kit.pool->failures().count (sample (crashOh)), 1u);
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 0) << "a file still missing is not reported";

    rewrite (crashOh, takeLevel (0, 0));
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 1);
    const auto& back = slot (crash)->articulations[0].alterations[0].layers[0].takes[0];
    EXPECT_NE (back.samples[1].sample, nullptr);
    EXPECT_EQ (kit.pool->failures().count (sample (crashOh)), 0u);
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 0) << "one report per change";
}

TEST_F (RefreshChangedSamplesTest, APieceWithoutAChosenVariantIsNeverPreparedAgain)
{
    std::unique_ptr<PreparedPiece> none;
    kit.engine->swapPiece (crash, none);
    rewrite (crashClose, 0.5f);
    EXPECT_EQ (kit.engine->refreshChangedSamples (400), 0);
    EXPECT_EQ (slot (crash), nullptr);
}
} // namespace halvek::sampler::testing
