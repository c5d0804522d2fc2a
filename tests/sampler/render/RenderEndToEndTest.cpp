// MIDI into a prepared engine, master output out: onset frame, layer level, alternating takes,
// a choke ending the choked voice within its fade and the pedal choosing the hi-hat articulation,
// all rendered without an allocation on the audio path.
#include "tests/sampler/render/RenderFixture.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
using halvek::test::countAllocations;

// Two stems (a mono bus and a stereo bus) of the same level meet in the master's left channel.
constexpr float stems = 2.0f;

class RenderEndToEndTest : public halvek::test::IsolatedTest
{
protected:
    void renderCounted (RenderKit& kit, int frames, std::vector<MidiEvent> events = {})
    {
        // The fixture's own bookkeeping allocates; only the engine's render is counted.
        std::vector<MidiEvent> sorted = events;
        kit.master.reserve (kit.master.size() + (std::size_t) frames + 512);
        std::array<float*, 256> pointers {};
        for (std::size_t c = 0; c < kit.outputs.size(); ++c)
            pointers[c] = kit.outputs[c].data();
        const int masterChannel = 2 * (int) kit.kit.buses.size();
        std::vector<MidiEvent> chunk;
        chunk.reserve (sorted.size());
        for (int done = 0; done < frames;)
        {
            const int n = std::min (512, frames - done);
            chunk.clear();
            for (const auto& e : sorted)
                if (e.offset >= done && e.offset < done + n)
                    chunk.push_back ({ e.offset - done, e.status, e.data1, e.data2 });
            const auto counted = countAllocations ([&] {
                kit.engine->renderChunk (chunk.data(), (int) chunk.size(), pointers.data(), n);
            });
            EXPECT_EQ (counted.total(), 0) << "render allocated at frame " << done;
            kit.master.insert (kit.master.end(), kit.outputs[(std::size_t) masterChannel].begin(),
                               kit.outputs[(std::size_t) masterChannel].begin() + n);
            done += n;
        }
    }
};

TEST_F (RenderEndToEndTest, NoteSoundsFromItsEventFrameAtTheLevelOfItsLayer)
{
    struct Case
    {
        int velocity;
        int layer;
        int offset;
    };
    for (const auto& c : { Case { 30, 0, 100 }, Case { 120, 1, 700 } })
    {
        RenderKit kit (env);
        renderCounted (kit, 2048, { noteOn (c.offset, RenderKit::kickNote, c.velocity) });
        ASSERT_EQ (kit.master.size(), 2048u);
        EXPECT_EQ (kit.master[(std::size_t) c.offset - 1], 0.0f) << "velocity " << c.velocity;
        EXPECT_FLOAT_EQ (kit.master[(std::size_t) c.offset], stems * takeLevel (c.layer, 0)) << "velocity " << c.velocity;
        EXPECT_FLOAT_EQ (kit.master[(std::size_t) c.offset + 1000], stems * takeLevel (c.layer, 0));
    }
}

TEST_F (RenderEndToEndTest, RepeatedHitsAlternateTheirTakesAcrossTheStreamedTail)
{
    RenderKit kit (env);
    const int gap = 30000; // the first hit rings past its head into the streamed part and ends
    renderCounted (kit, 2 * gap + 4096,
                   { noteOn (10, RenderKit::kickNote, 30), noteOn (gap + 10, RenderKit::kickNote, 30) });
    EXPECT_FLOAT_EQ (kit.master[20], stems * takeLevel (0, 0));
    // Past the preloaded head (16384 frames) the tail comes from the streaming thread.
    for (int f = 17000; f < 28000; ++f)
        ASSERT_EQ (kit.master[(std::size_t) f], stems * takeLevel (0, 0)) << "frame " << f;
    EXPECT_EQ (kit.master[(std::size_t) RenderKit::sampleFrames + 20], 0.0f);
    EXPECT_FLOAT_EQ (kit.master[(std::size_t) gap + 20], stems * takeLevel (0, 1));
    EXPECT_FLOAT_EQ (kit.master[(std::size_t) gap + 20000], stems * takeLevel (0, 1));
    EXPECT_EQ (kit.engine->activeVoiceCount, 0); // both voices ended with their samples
}

TEST_F (RenderEndToEndTest, TailLongerThanTheStreamRingPlaysWithoutAGap)
{
    RenderKit kit (env, 4096); // 24704 streamed frames: more than one ring of 16384
    renderCounted (kit, RenderKit::sampleFrames + 1024, { noteOn (0, RenderKit::kickNote, 30) });
    for (int f = 0; f < RenderKit::sampleFrames; ++f)
        ASSERT_EQ (kit.master[(std::size_t) f], stems * takeLevel (0, 0)) << "frame " << f;
    EXPECT_EQ (kit.master[(std::size_t) RenderKit::sampleFrames], 0.0f);
    EXPECT_EQ (kit.engine->activeVoiceCount, 0);
}

TEST_F (RenderEndToEndTest, ChokeEndsTheChokedVoiceWithinItsFade)
{
    RenderKit kit (env);
    const int chokeAt = 3000;
    const int step = 1440; // the cymbal choke's first 30 ms drop it by 6 dB
    const int longest = 10080; // and it lasts 210 ms at most
    renderCounted (kit, chokeAt + longest + 1024,
                   { noteOn (0, RenderKit::crashNote, 100), noteOn (chokeAt, RenderKit::chokeNote, 100) });
    const float full = stems * takeLevel (0, 0);
    EXPECT_FLOAT_EQ (kit.master[(std::size_t) chokeAt - 1], full);
    EXPECT_LT (kit.master[(std::size_t) chokeAt + step], full * std::pow (10.0f, -6.0f / 20.0f));
    EXPECT_GT (kit.master[(std::size_t) chokeAt + step], 0.0f);
    for (int f = chokeAt + longest; f < (int) kit.master.size(); ++f)
        ASSERT_EQ (kit.master[(std::size_t) f], 0.0f) << "frame " << f;
    EXPECT_EQ (kit.engine->activeVoiceCount, 0);
    EXPECT_EQ (kit.engine->voicesInUse, 0);
}

TEST_F (RenderEndToEndTest, PedalPositionChoosesTheHiHatArticulation)
{
    struct Case
    {
        int pedal;
        float level;
    };
    for (const auto& c : {Case{10, takeLevel (0, 0)}, Case{100, 0.375f}})
    {
        RenderKit kit (env);
        renderCounted (kit, 1024, { controller (0, RenderKit::pedalController, c.pedal), noteOn (64, RenderKit::hatNote, 100) });
        EXPECT_EQ (kit.master[63], 0.0f);
        EXPECT_FLOAT_EQ (kit.master[64], stems * c.level) << "pedal " << c.pedal;
    }
}

TEST_F (RenderEndToEndTest, SilenceStopsEveryVoiceAndGivesBackItsStreams)
{
    RenderKit kit (env);
    renderCounted (kit, 1024, { noteOn (0, RenderKit::kickNote, 100), noteOn (0, RenderKit::crashNote, 100) });
    EXPECT_EQ (kit.engine->activeVoiceCount, 2);
    kit.engine->silence();
    EXPECT_EQ (kit.engine->activeVoiceCount, 0);
    EXPECT_EQ (kit.engine->voicesInUse, 0);
    EXPECT_EQ (kit.engine->freeBandSetCount, Engine::bandSetCount);
    kit.master.clear();
    renderCounted (kit, 1024);
    for (float x : kit.master)
        ASSERT_EQ (x, 0.0f);
}
} // namespace
} // namespace halvek::sampler::testing
