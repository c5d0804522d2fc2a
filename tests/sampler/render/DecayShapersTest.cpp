// Whole-signal decay shapers of cymbal voices through the engine: a voice's band energies follow
// its take's measured band powers and its smoothed power against the power the take was measured
// with, and the masking pass, on the engine's grid of 512 frames, masks an older cymbal voice at
// the first grid point where a newer, louder one's energy, grown by the smoothing from its start,
// reaches it (oracles: the takes' known DC levels
// and the smoothing's exponential rise, computed here).
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
class DecayShapersTest : public halvek::test::IsolatedTest
{
};

Voice* newestVoice (Engine& engine, int piece)
{
    Voice* newest = nullptr;
    for (int i = 0; i < engine.activeVoiceCount; ++i)
        if (engine.activeVoices[i]->pieceIndex == piece &&
            (newest == nullptr || engine.activeVoices[i]->position < newest->position))
            newest = engine.activeVoices[i];
    return newest;
}

int pieceIndex (const RenderKit& kit, const char* id)
{
    for (std::size_t p = 0; p < kit.kit.pieces.size(); ++p)
        if (kit.kit.pieces[p].id == id)
            return (int)p;
    return -1;
}

TEST_F (DecayShapersTest, CymbalVoiceEnergiesFollowTheTakeAndALouderHitMasksItWhenItsPowerHasGrown)
{
    const double tau = 0.03 * RenderKit::rate; // the engine's power smoothing, in frames
    const double x = takeLevel (0, 0);         // every crash stem is DC at this level
    for (const float olderLevel : {0.5f, 1.0f})
    {
        RenderKit kit (env);
        const int crash = pieceIndex (kit, "crash");
        kit.render (9600, {noteOn (0, RenderKit::crashNote, 100)});
        Voice* older = newestVoice (*kit.engine, crash);
        ASSERT_NE (older, nullptr);
        ASSERT_GE (older->shaperSlot, 0);
        older->level = olderLevel; // as a softer hit would have started it
        // After 200 ms of DC the smoothed power equals the measured one: two stems of x^2 in the
        // lowest band, nothing above it.
        const auto e = kit.engine->bandEnergies (*older);
        const double level2 = (double)older->level * older->level;
        EXPECT_NEAR (e[0], 2.0 * x * x * level2, 0.01 * 2.0 * x * x * level2);
        for (int k = 1; k < 4; ++k)
            EXPECT_LT (e[(std::size_t)k], 1e-3 * e[0]) << k;

        kit.render (32, {noteOn (0, RenderKit::crashNote, 100)});
        Voice* newer = newestVoice (*kit.engine, crash);
        ASSERT_NE (newer, older);
        const double d = std::pow (10.0, -0.3);
        const double newer2 = (double)newer->level * newer->level;
        // Render 32 frames at a time; before each that starts on the engine's masking grid, the
        // oracle says whether its masking pass masks the older voice: d x the newer voice's
        // lowest-band energy (its power risen as 1 - e^(-t / tau) of x^2 over t frames) reaches the
        // older one's (its band gain ducked by the band set).
        int expected = -1, observed = -1;
        for (int chunk = 1; chunk < 300 && observed < 0; ++chunk)
        {
            const auto& tracker = kit.engine->render.bandTrackers[(std::size_t)older->bandSet];
            const double g = tracker.bandGain[0];
            const double t = 32.0 * chunk;
            const double grown = 2.0 * x * x * (1.0 - std::exp (-t / tau)) * newer2;
            const bool onGrid = (9600 + 32 * chunk) % Engine::cymbalMaskFrames == 0;
            if (expected < 0 && onGrid && d * grown >= 2.0 * x * x * level2 * g * g)
                expected = chunk;
            kit.render (32);
            if (older->cut != 0)
                observed = chunk;
        }
        if (d * newer2 > 1.05 * level2)
        {
            EXPECT_GT (expected, 1) << "the newer voice's power needs time to grow";
            EXPECT_EQ (observed, expected) << "older level " << olderLevel;
        }
        else
            EXPECT_EQ (observed, -1) << "a softer hit never masks";
    }
}
} // namespace
} // namespace halvek::sampler::testing
