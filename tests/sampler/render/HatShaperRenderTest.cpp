// The decay shaper of a hi-hat voice through the engine: an open hat whose recording rings on far
// below hearing ends once its shaper reports every stem silent (power under -100 dB at the voice
// level), long before its sample does, and sounds unchanged until then. Oracle: the take's known
// exponential decay of noise power, followed by the engine's 30 ms power smoothing, solved for the
// moment it falls under the silence floor.
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string_view>

namespace halvek::sampler::testing
{
namespace
{
constexpr double hatShaperRenderRate = 48000.0;
constexpr int sampleFrames = 144000; // 3 s
constexpr int hatNote = 46;
// A quiet recording: its stems fall under the -100 dB floor of hearing some 170 ms before the
// loader's trim of what lies 90 dB under the peak would end the sample.
constexpr double amplitude = 0.02, t60 = 0.5;
constexpr std::array<std::pair<const char*, double>, 2> stemLevels{{{"close", 1.0}, {"oh", 0.5}}};

// Uniform noise under an exponential decay of t60 seconds: power a²/3 · 10^(-6t/t60).
std::vector<float> take (double level, std::uint32_t seed)
{
    std::vector<float> x ((std::size_t)sampleFrames);
    for (int f = 0; f < sampleFrames; ++f)
    {
        seed = seed * 1664525u + 1013904223u;
        const double u = (double)(seed >> 8) / 8388608.0 - 1.0;
        x[(std::size_t)f] =
            (float)(level * amplitude * std::pow (10.0, -3.0 * f / hatShaperRenderRate / t60) * u);
    }
    return x;
}

struct HatKit
{
    explicit HatKit (const halvek::test::TestEnvironment& env, const char* role = "hihat", bool runs = true)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        KitJsonBuilder builder ("Hat Kit");
        builder.bus (busJson ("close", false)).bus (busJson ("oh", false));
        builder.piece (pieceJson ("hat", role, {{"close", "close"}, {"oh", "oh"}}, {"std"}, 1, 1));
        builder.trigger (triggerJson ("hat", "hat"));
        builder.mapping ("default", {{"hat", {hatNote}}});
        const auto kitPath = (root / "kit.json").string();
        writeTextFile (kitPath, builder.text());
        WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = hatShaperRenderRate;
        std::uint32_t seed = 99;
        for (const auto& [stem, level] : stemLevels)
        {
            const fs::path path = root / "Samples" / (std::string ("hat/std/v1_r1_") + stem + ".wav");
            fs::create_directories (path.parent_path());
            writeWav (path.string(), {take (level, seed++)}, spec);
        }
        kit = readKit (kitPath, nullptr);
        pool = std::make_unique<SamplePool> (SamplePool::Settings{});
        Engine::Settings settings;
        settings.sampleRate = hatShaperRenderRate;
        settings.deferTakeLoads = false;
        settings.ruleMode = 1;
        settings.buildNatural = false;
        settings.streamSlots = 32;
        settings.streamWaits = true;
        engine = std::make_unique<Engine> (kit, *pool, settings);
        engine->render.powersInRuns = runs;
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
        outputs.assign ((std::size_t)engine->outputChannelCount(), std::vector<float> (512, 0.0f));
    }

    void render (int n, int velocity = 0)
    {
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        MidiEvent hit{0, 0x90, (std::uint8_t)hatNote, (std::uint8_t)velocity};
        engine->renderChunk (&hit, velocity > 0 ? 1 : 0, pointers.data(), n);
        master.insert (master.end(), outputs[0].begin(), outputs[0].begin() + n);
        for (const auto& output : outputs)
            every.insert (every.end(), output.begin(), output.begin() + n);
    }

    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::vector<float> master;
    std::vector<float> every; // each block's outputs one after another
};

struct HatShaperRenderTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (HatShaperRenderTest, AnOpenHatEndsWhenItsShaperReportsEveryStemSilent)
{
    HatKit kit (env);
    kit.render (512); // the engine takes up its pieces
    kit.master.clear();
    kit.render (512, 127);
    ASSERT_EQ (kit.engine->activeVoiceCount, 1);
    // The close stem reaches its bus at the voice level times its microphone's mix gain.
    const auto& ramp = kit.engine->gainSlots.ramps[(std::size_t)kit.engine->mixState.firstStem[0]];
    const double level = kit.engine->activeVoices[0]->level;
    const double mix = std::fabs (ramp.start + ramp.step);
    ASSERT_GE (kit.engine->activeVoices[0]->shaperSlot, 0);

    int endedAt = -1;
    for (int done = 512; done < sampleFrames && endedAt < 0; done += 512)
    {
        kit.render (512);
        if (kit.engine->activeVoiceCount == 0)
            endedAt = done + 512;
    }
    ASSERT_GT (endedAt, 0) << "the voice played to the end of its sample";

    // The close stem is the louder: its power a²/3 · 10^(-6t/t60) decays at λ per second; the
    // smoothed power, a one-pole follower of time constant τ = 30 ms, then runs 1 / (1 - λτ)
    // above it. It falls under 1e-10 / (level · mix gain)² at t. The four bands' powers add to
    // about 1 dB less than the whole (the crossovers' power dips), some 8 ms earlier.
    const double lambda = 6.0 * std::log (10.0) / t60, tau = 0.03;
    const double start = amplitude * amplitude / 3.0 / (1.0 - lambda * tau);
    const double expected = std::log (start * level * level * mix * mix / 1e-10) / lambda;
    EXPECT_NEAR (endedAt / hatShaperRenderRate, expected, 0.04);

    // Until then the hat sounds as recorded: the close bus carries the close take at the level.
    const auto close = take (1.0, 99);
    for (int f = 0; f < 4800; ++f)
        ASSERT_NEAR (kit.master[(std::size_t)f], level * close[(std::size_t)f], 1e-5) << f;
}

// Hi-hat and cymbal hits in a row, where the band trackers' energies set the ducks of the voices
// before and a cymbal's whole-signal power decides which older voices the newer ones mask: the
// powers followed over whole runs render as the frame-by-frame follower does, far below hearing,
// at every block size.
TEST_F (HatShaperRenderTest, PowersFollowedOverRunsRenderAsFollowedFrameByFrame)
{
    struct Hit
    {
        int at, velocity;
    };
    const Hit hits[] = {{0, 127}, {7000, 90}, {9500, 127}, {30011, 127}, {52000, 127}, {52100, 60}};
    constexpr int frames = 110000;
    struct Played
    {
        std::vector<float> outputs;
        std::vector<float> powers; // after each block, every voice's tracker energy and shaper power
        int cuts = 0;              // voices found cut, summed over the blocks
    };
    const auto play = [&] (const char* role, int block, bool runs)
    {
        Played played;
        HatKit kit (env, role, runs);
        kit.render (512); // the engine takes up its pieces
        kit.every.clear();
        std::size_t next = 0;
        for (int done = 0; done < frames;)
        {
            int n = std::min (block, frames - done);
            int velocity = 0;
            if (next < std::size (hits) && hits[next].at == done)
                velocity = hits[next++].velocity;
            if (next < std::size (hits))
                n = std::min (n, hits[next].at - done); // a hit starts its own block
            kit.render (n, velocity);
            for (int v = 0; v < kit.engine->activeVoiceCount; ++v)
            {
                const Voice& voice = *kit.engine->activeVoices[v];
                played.cuts += voice.cut != 0 ? 1 : 0;
                if (voice.bandSet >= 0)
                    played.powers.push_back (
                        kit.engine->render.bandTrackers[(std::size_t)voice.bandSet].energy);
                if (voice.shaperSlot >= 0)
                    played.powers.push_back (
                        kit.engine->render.decayShapers[(std::size_t)voice.shaperSlot].broadPower);
            }
            done += n;
        }
        played.outputs = kit.every;
        return played;
    };
    for (const char* role : {"hihat", "cymbal"})
        for (const int block : {512, 100, 37})
        {
            SCOPED_TRACE (::testing::Message() << role << ", block " << block);
            const auto framewise = play (role, block, false);
            const auto inRuns = play (role, block, true);
            // The powers the ducks and the masking read: the two followers round apart.
            ASSERT_EQ (inRuns.powers.size(), framewise.powers.size());
            EXPECT_NE (inRuns.powers, framewise.powers);
            for (std::size_t i = 0; i < framewise.powers.size(); ++i)
                ASSERT_NEAR (inRuns.powers[i], framewise.powers[i], 1e-5 * framewise.powers[i]) << i;
            ASSERT_EQ (inRuns.outputs.size(), framewise.outputs.size());
            double peak = 0.0, difference = 0.0;
            for (std::size_t i = 0; i < framewise.outputs.size(); ++i)
            {
                peak = std::max (peak, (double)std::abs (framewise.outputs[i]));
                difference =
                    std::max (difference, (double)std::abs (inRuns.outputs[i] - framewise.outputs[i]));
            }
            EXPECT_GT (peak, 1e-3);
            EXPECT_LT (difference, 1e-5) << "peak difference " << 20.0 * std::log10 (difference) << " dBFS";
            EXPECT_EQ (inRuns.cuts, framewise.cuts);
            if (std::string_view (role) == "cymbal")
                EXPECT_GT (framewise.cuts, 0) << "no older cymbal voice was masked";
        }
}
} // namespace
} // namespace halvek::sampler::testing
