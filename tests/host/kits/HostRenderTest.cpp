// A kit loaded through the kit host, its takes loaded by the measuring thread, renders sample for
// sample what the same kit loaded whole up front renders.
#include "host/kits/KitHost.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
TEST_F (DrumProcessorTest, AKitLoadedThroughTheHostRendersLikeOneLoadedWholeUpFront)
{
    using sampler::testing::RenderKit;
    const std::vector<HostEvent> groove{
        noteOn (100, RenderKit::kickNote, 100),    noteOn (9000, RenderKit::kickNote, 40),
        noteOn (15000, RenderKit::crashNote, 90),  noteOn (21000, RenderKit::hatNote, 70),
        noteOn (30000, RenderKit::kickNote, 127),  noteOn (30500, RenderKit::tipNote, 64),
        noteOn (41000, RenderKit::chokeNote, 100),
    };
    const int frames = 96000;

    auto whole = makeProcessor (512);
    publish (*whole);
    const auto expected = run (*whole, frames, 512, groove);

    auto hosted = makeProcessor (512);
    {
        KitHost host (hosted->kits);
        host.load (kitPath(), RenderKit::rate);
        host.waitUntilLoaded();
        ASSERT_NE (host.current(), nullptr) << host.lastError();
        EXPECT_GT (host.current()->engine->takeLoadOrder.size(), 0u)
            << "takes were deferred to the measuring thread";
        const auto actual = run (*hosted, frames, 512, groove);
        ASSERT_EQ (actual.size(), expected.size());
        for (std::size_t c = 0; c < actual.size(); ++c)
            EXPECT_EQ (actual[c], expected[c]) << "channel " << c;
        EXPECT_GT (*std::max_element (actual[0].begin(), actual[0].end()), 0.1f);
    }
}
} // namespace halvek::drums::testing
