// Hi-hat and cymbal band sets in the render: a duck's band-gain ramp lasts its 100 ms (150 steps of
// 32 frames) whatever the host block size and however densely other MIDI cuts the segments; a
// choke pulls the bands down by the damping block's figures and ends the voice once the room is
// under its floor.
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>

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
// The cymbal block's figures: a first drop of 6 dB over the first 30 ms step, then 7 dB per step
// in the lowest band, and a room floor of -36 dB there. The crash's takes are a steady level of
// 0.125, all of it in the lowest band, so the choke's gain and its end follow from these alone.
TEST_F (BandTrackersTest, CymbalChokeFollowsTheBlocksDropRateAndRoomFloor)
{
    constexpr double step = 0.03 * RenderKit::rate; // frames per step at speed 1
    constexpr double fadeFrames = 0.21 * RenderKit::rate; // the block's longest choke
    const auto attenuationDb = [] (double p) { return 6.0 * std::min (p, 1.0) + 7.0 * std::max (p - 1.0, 0.0); };
    for (const int block : { 64, 512 })
    {
        RenderKit kit (env);
        constexpr int chokeAt = 9600;
        kit.render (chokeAt, { noteOn (0, RenderKit::crashNote, 127) });
        ASSERT_EQ (kit.engine->activeVoiceCount, 1);
        const auto& voice = *kit.engine->activeVoices[0];
        ASSERT_GE (voice.bandSet, 0);
        const double before = kit.master.back();
        ASSERT_GT (before, 0.01);
        const double levelDb = 20.0 * std::log10 ((double) voice.level);

        const auto renderBlocks = [&] (int frames, std::vector<MidiEvent> events) {
            for (int f = 0; f < frames; f += block)
            {
                std::vector<MidiEvent> here;
                for (const auto& e : events)
                    if (e.offset >= f && e.offset < f + block)
                        here.push_back ({ e.offset - f, e.status, e.data1, e.data2 });
                kit.render (std::min (block, frames - f), here);
            }
        };
        renderBlocks (8000, { noteOn (0, RenderKit::chokeNote, 100) });

        // The room (both lanes: none is a room microphone) reaches -36 dB when
        // 20 log10 (0.125) + level - attenuation = -36.
        const double endStep = 1.0 + (20.0 * std::log10 (0.125) + levelDb + 36.0 - 6.0) / 7.0;
        const int endFrame = (int) std::ceil (endStep * step);
        ASSERT_LT (endFrame, 6000);
        for (int f = 0; f < endFrame - 1; ++f)
        {
            const double fade = 1.0 - (f + 1) / fadeFrames;
            // Gains step at most every 32 frames: the gain lies between those of f - 31 and f.
            const double high = before * fade * std::pow (10.0, -attenuationDb (std::max (f - 31, 0) / step) / 20.0);
            const double low = before * fade * std::pow (10.0, -attenuationDb (f / step) / 20.0);
            const double out = kit.master[(std::size_t) (chokeAt + f)];
            ASSERT_GE (out, low * 0.999 - 1e-6) << "block " << block << " frame " << f;
            ASSERT_LE (out, high * 1.001 + 1e-6) << "block " << block << " frame " << f;
        }
        // Silent from the first of the voice's 32-frame blocks that starts past the floor.
        for (int f = endFrame + 32; f < 8000; ++f)
            ASSERT_EQ (kit.master[(std::size_t) (chokeAt + f)], 0.0f) << "block " << block << " frame " << f;
        EXPECT_EQ (kit.engine->activeVoiceCount, 0);
    }
}
} // namespace
} // namespace halvek::sampler::testing
