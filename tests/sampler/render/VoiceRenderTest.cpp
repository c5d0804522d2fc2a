// The voice render's stem path: stem equalisers applied alike to both sides of mono and stereo
// stems on mono and stereo buses (against the filter's analytic response), the attack and tail
// auditions around the split point, and sequence-word reads that give up on a writer held
// mid-write and keep the last consistent copy.
#include "tests/sampler/render/StemKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <complex>
#include <future>

namespace halvek::sampler::testing
{
namespace
{
class VoiceRenderTest : public halvek::test::IsolatedTest
{
};

// A low-pass section (cookbook design) at `hz` with Q 0.7071, normalised: b0, b1, b2, a1, a2.
std::array<float, 5> lowPass (double hz)
{
    const double w = 2.0 * 3.141592653589793 * hz / StemKit::rate;
    const double alpha = std::sin (w) / (2.0 * 0.7071067811865476);
    const double a0 = 1.0 + alpha;
    const double c = std::cos (w);
    return {(float) ((1.0 - c) / 2.0 / a0), (float) ((1.0 - c) / a0), (float) ((1.0 - c) / 2.0 / a0),
            (float) (-2.0 * c / a0), (float) ((1.0 - alpha) / a0)};
}

// |H| of a section at `hz`, in double from its (float) coefficients.
double magnitude (const std::array<float, 5>& s, double hz)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.141592653589793 * hz / StemKit::rate);
    const auto num = (double) s[0] + (double) s[1] * z1 + (double) s[2] * z1 * z1;
    const auto den = 1.0 + (double) s[3] * z1 + (double) s[4] * z1 * z1;
    return std::abs (num / den);
}

// Steady-state RMS of every bus output side, frames [4800, 9600): whole periods of the tone.
std::vector<double> sideLevels (StemKit& kit)
{
    std::vector<double> levels;
    for (const auto& channel : kit.captured)
        levels.push_back (rms (channel, 4800, 9600));
    return levels;
}

TEST_F (VoiceRenderTest, StemEqualiserCutsBothSidesOfEveryStemOnEveryBusAlike)
{
    StemKit dry (env);
    dry.render (9600, 0);
    const auto reference = sideLevels (dry);

    StemKit wet (env);
    const auto section = lowPass (700.0);
    wet.setStemFilters (section);
    wet.render (9600, 0);
    const auto filtered = sideLevels (wet);

    const double expected = magnitude (section, StemKit::toneHz);
    ASSERT_LT (expected, 0.8); // the cut is large enough to tell a filtered side from an open one
    for (std::size_t s = 0; s < StemKit::stems.size(); ++s)
        for (int side = 0; side < 2; ++side)
        {
            const auto c = 2 * s + (std::size_t) side;
            ASSERT_GT (reference[c], 0.01) << "stem " << s << " side " << side;
            EXPECT_NEAR (filtered[c] / reference[c], expected, 2e-3) << "stem " << s << " side " << side;
        }
}

TEST_F (VoiceRenderTest, StereoStemPlayingAMonoSampleFeedsTwoSides)
{
    StemKit kit (env);
    kit.render (64, 0);
    ASSERT_EQ (kit.engine->activeVoiceCount, 1);
    const Voice& voice = *kit.engine->activeVoices[0];
    for (std::size_t s = 0; s < StemKit::stems.size(); ++s)
        EXPECT_EQ (voice.channelOutputs[s], StemKit::stems[s].stereoStem ? 2 : 1) << "stem " << s;
}

// An engine with a stream pool, so that voices take the natural-pitch timing of their piece.
Engine::Settings naturalSettings()
{
    Engine::Settings settings;
    settings.naturalPitch = true;
    settings.naturalVoices = 4;
    return settings;
}

void setPitchTiming (Engine& engine, float holdMs, float rampMs)
{
    auto& setup = engine.mixState.piecePitchSetup[0];
    setup.sequence.fetch_add (1);
    setup.pitchHoldMs.store (holdMs);
    setup.pitchRampMs.store (rampMs);
    setup.sequence.fetch_add (1);
}

TEST_F (VoiceRenderTest, SplitAuditionKeepsTheAttackOrTheTailAroundTheSplitPoint)
{
    StemKit whole (env, naturalSettings());
    whole.render (2048, 0);
    for (const int mode : {1, 2})
    {
        StemKit kit (env, naturalSettings());
        kit.engine->mixState.naturalPitchSetting.store (mode);
        setPitchTiming (*kit.engine, 8.0f, 2.0f); // split 480 frames after the onset at frame 0
        kit.render (2048, 0);
        const double split = 480.0;
        for (int f = 0; f < 2048; ++f)
        {
            const double t = std::clamp ((f - split + 24.0) / 48.0, 0.0, 1.0);
            const double u = 0.5 - 0.5 * std::cos (3.141592653589793 * t);
            const double keep = mode == 1 ? 1.0 - u : u;
            for (std::size_t c = 0; c < kit.captured.size(); ++c)
                ASSERT_NEAR (kit.captured[c][(std::size_t) f], whole.captured[c][(std::size_t) f] * keep, 1e-6)
                    << "mode " << mode << " channel " << c << " frame " << f;
        }
        EXPECT_EQ (kit.captured[0][(std::size_t) (mode == 1 ? 504 : 455)], 0.0f) << "mode " << mode;
    }
}

// Runs `work` on a thread of its own and answers whether it ended within two seconds; `release`
// then lets a held writer finish, so that the thread ends either way.
template <typename Work, typename Release> bool endsWhileHeld (Work&& work, Release&& release)
{
    auto done = std::async (std::launch::async, std::forward<Work> (work));
    const bool ended = done.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    release();
    done.wait();
    return ended;
}

TEST_F (VoiceRenderTest, StemFilterHeldMidWriteKeepsTheLastConsistentCopy)
{
    StemKit kit (env);
    const auto section = lowPass (700.0);
    kit.setStemFilters (section);
    kit.render (4800, 0);

    // A writer stops half-way through a new record: the sequence word stays odd.
    auto& record = kit.engine->stemFilters[kit.engine->stemFilterBase[0]];
    record.sequence.fetch_add (1);
    record.sections[0] = {100.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const bool ended = endsWhileHeld ([&] { kit.render (4800); },
                                      [&]
                                      {
                                          record.sections[0] = section;
                                          record.sequence.fetch_add (1);
                                      });
    EXPECT_TRUE (ended) << "the render waited for the writer";

    StemKit dry (env);
    dry.render (9600, 0);
    EXPECT_NEAR (rms (kit.captured[0], 4800, 9600) / rms (dry.captured[0], 4800, 9600),
                 magnitude (section, StemKit::toneHz), 2e-3);
}

TEST_F (VoiceRenderTest, PitchTimingHeldMidWriteKeepsTheLastConsistentCopy)
{
    StemKit kit (env, naturalSettings());
    kit.engine->mixState.naturalPitchSetting.store (1);
    setPitchTiming (*kit.engine, 8.0f, 2.0f);
    kit.render (2048, 0);

    auto& setup = kit.engine->mixState.piecePitchSetup[0];
    setup.sequence.fetch_add (1);
    setup.pitchHoldMs.store (30.0f);
    const bool ended = endsWhileHeld ([&] { kit.render (2048, 0); }, [&] { setup.sequence.fetch_add (1); });
    EXPECT_TRUE (ended) << "the voice start waited for the writer";
    ASSERT_GE (kit.engine->activeVoiceCount, 1);
    EXPECT_EQ (kit.engine->activeVoices[kit.engine->activeVoiceCount - 1]->alignFrames, 480);
}
} // namespace
} // namespace halvek::sampler::testing
