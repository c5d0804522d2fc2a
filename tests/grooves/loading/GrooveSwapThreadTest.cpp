// Groove swaps beside a render thread: the loader publishes and retires grooves on this thread
// while a render thread plays whatever is published, allocating nothing; every groove the render
// may still read stays alive until it acknowledged a newer one.
#include "grooves/loading/GrooveLoader.h"
#include "grooves/testing/MidiBytes.h"
#include "tests/grooves/maps/MapKitFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace halvek::drums
{
namespace
{
class GrooveSwaps : public halvek::test::IsolatedTest
{
};

TEST_F (GrooveSwaps, LoadsBesideARenderThreadAreSafeAndAllocateNothingThere)
{
    const auto kitFolder = env.root().getChildFile ("Kit");
    kitFolder.getChildFile ("grooves").createDirectory();
    for (int i = 0; i < 4; ++i)
    {
        testing::TrackBytes track;
        for (int n = 0; n < 8; ++n)
            track.noteOn (n == 0 ? 0 : 60, 36, 100).noteOff (60, 36);
        track.endOfTrack (i * 96);
        const auto bytes = testing::MidiFileBytes{0, 96, 6, {}, {track}, {}}.bytes();
        kitFolder.getChildFile ("grooves/g" + juce::String (i) + ".mid")
            .replaceWithData (bytes.data(), bytes.size());
    }
    kitFolder.getChildFile ("kit.json").replaceWithText ("{}");
    const auto loaded = drums::test::sharedKit (
        drums::test::mapKit ({"kick"}, {{"Kiru Vazez", {{"kick", {36}}}}, {"GM", {{"kick", {36}}}}}),
        kitFolder.getChildFile ("kit.json").getFullPathName().toStdString());

    KitSurface surface;
    surface.drumMaps.kitHost = [loaded] { return loaded; };
    GroovePlayback playback;
    playback.tempoSetting = 6000.0f; // many passes a block
    std::string groove;
    {
        GrooveLoader loader (surface, playback);
        loader.settings.groove = [&groove] { return groove; };

        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> allocations{0}, events{0};
        std::thread render (
            [&]
            {
                std::array<sampler::MidiEvent, 512> out{};
                const GrooveControls play{1.0f, 2.0f, 0.0f};
                while (!stop.load())
                {
                    const auto counted = halvek::test::countAllocations (
                        [&] {
                            events += playback.renderGroove (256, out.data(), 0, (int)out.size(), {}, play,
                                                             48000.0);
                        });
                    allocations += counted.total();
                }
            });
        for (int i = 0; i < 200; ++i)
        {
            groove = "g" + std::to_string (i % 5) + ".mid"; // g4 does not exist: nothing published
            loader.load();
            loader.freeRetired();
            std::this_thread::yield();
        }
        stop = true;
        render.join();
        EXPECT_EQ (allocations.load(), 0);
        EXPECT_GT (events.load(), 0);
        // The next block takes up the last swap; after it nothing retired is needed.
        std::array<sampler::MidiEvent, 512> out{};
        playback.renderGroove (256, out.data(), 0, (int)out.size(), {}, {1.0f, 2.0f, 0.0f}, 48000.0);
        loader.freeRetired();
        EXPECT_EQ (playback.acknowledgedGroove.load(), loader.current());
        EXPECT_EQ (loader.retiredCount(), 0u);
    }
    EXPECT_EQ (playback.publishedGroove.load(), nullptr);
}
} // namespace
} // namespace halvek::drums
