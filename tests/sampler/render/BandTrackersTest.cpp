// Hi-hat band sets in the render: a duck's band-gain ramp lasts its 100 ms (150 steps of 32
// frames) whatever the host block size and however densely other MIDI cuts the segments.
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

namespace halvek::sampler::testing
{
namespace
{
class BandTrackersTest : public halvek::test::IsolatedTest
{
};

// Renders up to absolute frame `to` in host blocks of `block` frames, with `events` at absolute
// frames (only those in the range rendered are sent).
void renderTo (RenderKit& kit, int& done, int to, int block, const std::vector<MidiEvent>& events)
{
    while (done < to)
    {
        const int n = std::min (block, to - done);
        std::vector<MidiEvent> chunk;
        for (const auto& e : events)
            if (e.offset >= done && e.offset < done + n)
                chunk.push_back ({ e.offset - done, e.status, e.data1, e.data2 });
        kit.render (n, chunk);
        done += n;
    }
}

TEST_F (BandTrackersTest, DuckRampLastsOneHundredMillisecondsAtAnyBlockSizeAndMidiDensity)
{
    constexpr int second = 2000; // the masking hit
    constexpr int rampFrames = 150 * 32; // trunc (48000 x 0.1 / 32) steps of 32 frames
    for (const int block : { 32, 100, 256, 512 })
        for (const int spacing : { 0, 7, 61 })
        {
            RenderKit kit (env);
            std::vector<MidiEvent> events { noteOn (0, RenderKit::tipNote, 100), noteOn (second, RenderKit::tipNote, 100) };
            for (int f = second + 1; spacing > 0 && f < second + rampFrames + 200; f += spacing)
                events.push_back ({ f, 0x80, (std::uint8_t) RenderKit::kickNote, 0 }); // note-offs: events, no voices
            int done = 0;
            renderTo (kit, done, 64, block, events);
            ASSERT_GE (kit.engine->activeVoiceCount, 1);
            const int set = kit.engine->activeVoices[0]->bandSet;
            ASSERT_GE (set, 0);
            const auto& tracker = kit.engine->render.bandTrackers[(std::size_t) set];

            renderTo (kit, done, second + 1, block, events);
            ASSERT_EQ (tracker.rampBlocks, kit.engine->bandRampBlocks) << "block " << block << " spacing " << spacing;
            renderTo (kit, done, second + rampFrames - 33, block, events);
            EXPECT_GT (tracker.rampBlocks, 0) << "block " << block << " spacing " << spacing;
            renderTo (kit, done, second + rampFrames + 1, block, events);
            EXPECT_EQ (tracker.rampBlocks, 0) << "block " << block << " spacing " << spacing;
        }
}
} // namespace
} // namespace halvek::sampler::testing
