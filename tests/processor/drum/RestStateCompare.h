// What an engine counts while it renders nothing but rest, compared between two engines of the same
// kit that rendered the same blocks: the clocks, the quiet counts of the buses and chains, every
// meter's record and the pieces' hand-overs. The first engine's render is woken first, so that
// whatever a sleeping render owes is in place.
#pragma once

#include "sampler/engine/Engine.h"

#include <gtest/gtest.h>

#include <string>

namespace halvek::drums::testing
{
inline void expectSameRestState (sampler::Engine& a, const sampler::Engine& b, const std::string& what)
{
    a.wake();
    EXPECT_EQ (a.now, b.now) << what;
    EXPECT_EQ (a.audioPosition.load(), b.audioPosition.load()) << what;
    EXPECT_EQ (a.blockCounter.load(), b.blockCounter.load()) << what;
    EXPECT_EQ (a.render.publishedNow.load(), b.render.publishedNow.load()) << what;
    EXPECT_EQ (a.render.mixerQuietFrames, b.render.mixerQuietFrames) << what;
    EXPECT_EQ (a.render.mixerRestFrames, b.render.mixerRestFrames) << what;
    EXPECT_EQ (a.render.inputQuietFrames, b.render.inputQuietFrames) << what;
    ASSERT_EQ (a.render.chainRests.size(), b.render.chainRests.size()) << what;
    for (std::size_t r = 0; r < a.render.chainRests.size(); ++r)
    {
        EXPECT_EQ (a.render.chainRests[r].quietFrames, b.render.chainRests[r].quietFrames)
            << what << ", chain " << r;
        EXPECT_EQ (a.render.chainRests[r].resting, b.render.chainRests[r].resting) << what << ", chain " << r;
    }
    EXPECT_EQ (a.render.meterWindowCount, b.render.meterWindowCount) << what;
    ASSERT_EQ (a.meters.channelCount, b.meters.channelCount) << what;
    for (int c = 0; c < a.meters.channelCount; ++c)
    {
        const auto& ra = a.meters.levels[(std::size_t)c];
        const auto& rb = b.meters.levels[(std::size_t)c];
        const auto where = what + ", meter " + a.meters.names[(std::size_t)c];
        EXPECT_EQ (ra.updates.load(), rb.updates.load()) << where;
        EXPECT_EQ (ra.levelUpdates.load(), rb.levelUpdates.load()) << where;
        for (int side = 0; side < ra.sides(); ++side)
        {
            EXPECT_EQ (ra.peaks[(std::size_t)side].load(), rb.peaks[(std::size_t)side].load()) << where;
            EXPECT_EQ (ra.levels[(std::size_t)side].load(), rb.levels[(std::size_t)side].load()) << where;
        }
    }
    // A piece installed at rest is taken by the next block: its job need not wait for a note.
    for (int i = 0; i < a.pieceCount(); ++i)
        EXPECT_EQ (a.ackedSlots[(std::size_t)i].load() == a.pieceSlots[(std::size_t)i].load(),
                   b.ackedSlots[(std::size_t)i].load() == b.pieceSlots[(std::size_t)i].load())
            << what << ", piece " << i;
}
} // namespace halvek::drums::testing
