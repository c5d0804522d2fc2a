// An offline render spread over several threads: a generated kit of natural drums, a hi-hat with
// its pedal, a ride and a crash with a choke, played through flams, chokes and a piece replaced
// mid-render, gives every output the same with two and four threads, bit for bit, and within
// rounding of the bus sums (far below -100 dBFS) of the one-thread render, at any block size; also
// with the natural drums pitched through the stream pool's pitch jobs, a pitch changed mid-render;
// and returns whose effects run side by side give the bits of the one-thread mixer.
#include "fx/module/Module.h"
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/engine/StreamPool.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/Streamer.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/sampler/render/NaturalKit.h"
#include "tests/support/TaskCount.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace halvek::sampler::testing::spread
{
namespace
{
constexpr double rate = 48000.0;
constexpr int sampleFrames = 28800; // 0.6 s: past the 16384-frame heads, so tails stream
constexpr int kickNote = 36, snareNote = 38, tomNote = 45, hatNote = 44, pedalController = 4;
constexpr int rideNote = 51, crashNote = 49, chokeNote = 50;

struct Drum
{
    const char* id;
    const char* type;
    double toneHz; // 0: noise only
    double decaySeconds;
};
constexpr std::array<Drum, 6> drums{{{"kick", "kick", 55.0, 0.25},
                                     {"snare", "snare", 190.0, 0.2},
                                     {"tom", "tom", 120.0, 0.3},
                                     {"hihat", "hihat", 0.0, 0.15},
                                     {"ride", "ride", 0.0, 0.5},
                                     {"crash", "cymbal", 0.0, 0.4}}};
const std::vector<std::pair<std::string, std::string>> stems{
    {"close", "close"}, {"oh_l", "oh"}, {"oh_r", "oh"}, {"room", "room"}};

// A decaying tone under noise, its level set by the layer, a little different per stem and take.
std::vector<float> take (const Drum& d, int layer, int takeIndex, int stem)
{
    std::vector<float> x ((std::size_t)sampleFrames);
    std::uint32_t seed = 2654435761u * (std::uint32_t) (1 + layer * 7 + takeIndex * 3 + stem * 11);
    const double level = (0.25 + 0.2 * layer) / (1.0 + 0.5 * stem);
    for (int f = 0; f < sampleFrames; ++f)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double)(seed >> 8) / 8388608.0 - 1.0;
        const double tone = d.toneHz > 0.0 ? std::sin (6.283185307179586 * d.toneHz * f / rate) : 0.0;
        const double decay = std::exp (-(double)f / (d.decaySeconds * rate));
        x[(std::size_t)f] = (float)(level * decay * (0.6 * tone + (d.toneHz > 0.0 ? 0.2 : 0.7) * noise));
    }
    return x;
}

struct SpreadKit
{
    SpreadKit (const halvek::test::TestEnvironment& env, int blockSize, int threads, bool offline = true,
               bool pitched = false)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        const std::string kitPath = (root / "kit.json").string();
        if (!fs::exists (kitPath))
            write (root, kitPath);
        kit = readKit (kitPath, nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = 16384;
        pool = std::make_unique<SamplePool> (poolSettings);
        Engine::Settings settings;
        settings.sampleRate = rate;
        settings.blockSize = blockSize;
        settings.deferTakeLoads = false;
        settings.ruleMode = 1;
        settings.streamSlots = 512;
        settings.streamWaits = true;
        // Few enough processors that busy moments refuse jobs: the refusals depend on the order the
        // ended slots gave theirs back.
        settings.naturalPitch = pitched;
        settings.naturalVoices = 24;
        engine = std::make_unique<Engine> (kit, *pool, settings);
        Engine::selectMapping (engine->triggerState, 0);
        // The kick and the ride send to the return, so that the units' mixes carry its row too.
        for (const char* id : {"kick", "ride"})
            engine->mixState.pieceSendDb[(std::size_t)pieceIndex (id) * kit.returns.size()].store (-6.0f);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
        engine->offline.store (offline ? 1 : 0);
        engine->setRenderThreads (threads);
        engine->spreadMinimumWork = 0; // every segment of two units or more is spread, however short
        if (pitched)
        {
            engine->qualities[3].store (2); // offline, every piece may take the natural pitch mode
            setPitch ("kick", -3.0f);
            setPitch ("snare", 2.0f);
            setPitch ("tom", -5.0f);
        }
        outputs.assign ((std::size_t)engine->outputChannelCount(),
                        std::vector<float> ((std::size_t)blockSize));
        captured.assign (outputs.size(), {});
    }

    static void write (const std::filesystem::path& root, const std::string& kitPath)
    {
        KitJsonBuilder builder ("Spread Kit");
        builder.bus (busJson ("close", false)).bus (busJson ("oh")).bus (busJson ("room"));
        builder.addReturn (returnJson ("verb")).addReturn (returnJson ("echo"));
        for (const auto& d : drums)
        {
            builder.piece (std::string (d.id) == "hihat" ? hiHatPieceJson (d.id, stems, {"std"}, 2, 2)
                                                         : pieceJson (d.id, d.type, stems, {"std"}, 2, 2));
        }
        const auto [closed, opened, pedal] = hiHatTriggersJson ("hat", "hihat");
        builder.trigger (triggerJson ("kick", "kick"))
            .trigger (triggerJson ("snare", "snare"))
            .trigger (triggerJson ("tom", "tom"))
            .trigger (closed)
            .trigger (opened)
            .trigger (pedal)
            .trigger (triggerJson ("ride", "ride"))
            .trigger (triggerJson ("crash", "crash"))
            .trigger (triggerJson ("crash_choke", "crash", "choke"))
            .mapping ("default", {{"kick", {kickNote}},
                                  {"snare", {snareNote}},
                                  {"tom", {tomNote}},
                                  {"hat_pedal", {hatNote}},
                                  {"ride", {rideNote}},
                                  {"crash", {crashNote}},
                                  {"crash_choke", {chokeNote}}});
        writeTextFile (kitPath, builder.text());
        const auto json = builder.json();
        WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        for (std::size_t p = 0; p < drums.size(); ++p)
            for (const auto& articulation : json.at ("pieces")[p].at ("variants")[0].at ("articulations"))
            {
                const auto& layers = articulation.at ("alterations")[0].at ("layers");
                for (std::size_t l = 0; l < layers.size(); ++l)
                    for (std::size_t t = 0; t < layers[l].at ("robins").size(); ++t)
                    {
                        int s = 0;
                        for (const auto& [stem, file] : layers[l].at ("robins")[t].at ("files").items())
                        {
                            const auto path = root / "Samples" / file.get<std::string>();
                            std::filesystem::create_directories (path.parent_path());
                            auto x = take (drums[p], (int)l, (int)t, s++);
                            if (articulation.at ("id") == "Open")
                                for (auto& v : x)
                                    v *= 1.5f;
                            writeWav (path.string(), {x}, spec);
                        }
                    }
            }
    }

    // The pattern: per 100 ms step a hi-hat (the pedal opening it every fourth step), rides on
    // every step, kicks and snares with flams, tom rolls, crashes choked, and the snare's piece
    // prepared anew and swapped in at `swapAt` while its slots ring.
    static std::vector<MidiEvent> pattern (int frames)
    {
        std::vector<MidiEvent> events;
        const auto on = [&] (int at, int note, int velocity)
        {
            if (at >= 0 && at < frames)
                events.push_back ({at, 0x90, (std::uint8_t)note, (std::uint8_t)velocity});
        };
        const int step = (int)(0.1 * rate);
        for (int s = 0, at = 0; at < frames - (int)(0.4 * rate); ++s, at = s * step)
        {
            events.push_back (
                {at, 0xB0, (std::uint8_t)pedalController, (std::uint8_t) (s % 4 == 3 ? 110 : 20)});
            on (at + 1, hatNote, 70 + (s * 13) % 57);
            on (at + 3, rideNote, 60 + (s * 29) % 67);
            if (s % 2 == 0)
                on (at + 5, kickNote, 90 + (s * 7) % 37);
            if (s % 4 == 2)
            {
                on (at - 1200, snareNote, 40); // a flam's grace note
                on (at, snareNote, 120);
            }
            if (s % 6 == 5)
                for (int r = 0; r < 4; ++r)
                    on (at + r * 1800, tomNote, 50 + 20 * r);
            if (s % 8 == 1)
                on (at + 7, crashNote, 127);
            if (s % 8 == 4)
                on (at + 11, chokeNote, 100);
        }
        std::sort (events.begin(), events.end(),
                   [] (const auto& a, const auto& b) { return a.offset < b.offset; });
        return events;
    }

    // Pitch of a piece in semitones in the natural pitch mode (with splices, the recorded time kept).
    void setPitch (const char* id, float semitones)
    {
        NaturalKit::setNaturalPitch (*engine, (std::size_t)pieceIndex (id), semitones, true);
    }

    void render (int frames, int swapAt, int repitchAt = -1)
    {
        const auto events = pattern (frames);
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        const int block = std::max (engine->settings.blockSize, 1);
        std::size_t next = 0;
        bool swapped = false;
        for (int done = 0; done < frames;)
        {
            if (!swapped && done >= swapAt)
            {
                const int p = pieceIndex ("snare");
                auto fresh = engine->prepare (p, 0, false);
                engine->swapPiece (p, fresh);
                swapped = true;
            }
            if (repitchAt >= 0 && done >= repitchAt)
            {
                setPitch ("tom", 4.0f);
                setPitch ("kick", 0.0f); // back to the recorded pitch: plain slots again
                repitchAt = -1;
            }
            const int n = std::min (block, frames - done);
            std::vector<MidiEvent> chunk;
            for (; next < events.size() && events[next].offset < done + n; ++next)
                chunk.push_back ({events[next].offset - done, events[next].status, events[next].data1,
                                  events[next].data2});
            engine->renderChunk (chunk.data(), (int)chunk.size(), pointers.data(), n);
            for (std::size_t c = 0; c < outputs.size(); ++c)
                captured[c].insert (captured[c].end(), outputs[c].begin(), outputs[c].begin() + n);
            done += n;
        }
    }

    int pieceIndex (const char* id) const
    {
        for (std::size_t p = 0; p < kit.pieces.size(); ++p)
            if (kit.pieces[p].id == id)
                return (int)p;
        return -1;
    }

    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<float>> captured;
};

constexpr int renderFrames = (int)(2.0 * rate);
constexpr int swapFrame = (int)(0.95 * rate);
constexpr int repitchFrame = (int)(1.3 * rate);

struct Rendered
{
    std::vector<std::vector<float>> channels;
    std::uint64_t voiceChannelFrames = 0, spreadSegments = 0;
    std::int32_t retiredLeft = 0;
    // Pitch jobs started and refused over every piece, and the pool's processors still taken.
    std::int64_t jobsStarted = 0, jobsRefused = 0;
    std::int32_t processorsTaken = 0;
    std::int32_t streamShortfalls = 0;
};

Rendered renderWith (const halvek::test::TestEnvironment& env, int block, int threads, bool offline = true,
                     bool pitched = false)
{
    SpreadKit kit (env, block, threads, offline, pitched);
    kit.render (renderFrames, swapFrame, pitched ? repitchFrame : -1);
    Rendered out{kit.captured, kit.engine->render.voiceChannelFrames, kit.engine->render.spreadSegments,
                 kit.engine->retiredInUseCount};
    if (kit.engine->streamer != nullptr)
        out.streamShortfalls = kit.engine->streamer->shortfalls.load();
    if (const auto* pool = kit.engine->streamPool.get())
    {
        for (int p = 0; p < pool->pieceCount; ++p)
        {
            out.jobsStarted += pool->pieceStates[(std::size_t)p].started.load();
            out.jobsRefused += pool->pieceStates[(std::size_t)p].refused.load();
        }
        out.processorsTaken = pool->count - pool->freeProcessorCount;
    }
    return out;
}

double peakDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        peak = std::max (peak, std::abs ((double)a[i] - (double)b[i]));
    return peak;
}

struct SpreadRenderTest : ::testing::TestWithParam<std::tuple<int, bool>>
{
    halvek::test::TestEnvironment env;
};

TEST_P (SpreadRenderTest, EveryOutputTheSameWithAnyThreadCount)
{
    const auto [block, pitched] = GetParam();
    const auto one = renderWith (env, block, 1, true, pitched);
    EXPECT_EQ (one.spreadSegments, 0u);
    // The render is busy on every bus and has played the slots of the replaced snare out.
    ASSERT_EQ (one.channels.size(), 12u); // three buses, the two returns and the master
    for (std::size_t c : {0u, 2u, 3u, 4u, 5u, 8u})
    {
        double energy = 0.0;
        for (const float x : one.channels[c])
            energy += (double)x * x;
        EXPECT_GT (energy, 1.0) << "channel " << c;
    }

    const auto two = renderWith (env, block, 2, true, pitched);
    const auto four = renderWith (env, block, 4, true, pitched);
    // A stream slot comes back only once the streaming thread has let it go: a render that runs
    // out of them plays what it gets as its timing falls, so each render has slots enough.
    for (const auto* rendered : {&one, &two, &four})
        EXPECT_EQ (rendered->streamShortfalls, 0);
    if (pitched)
    {
        // Pitch jobs ran, some were refused for want of processors, and every ended one gave its
        // processors back whatever the thread count.
        EXPECT_GT (one.jobsStarted, 0);
        EXPECT_GT (one.jobsRefused, 0);
        for (const auto* spread : {&two, &four})
        {
            EXPECT_EQ (spread->jobsStarted, one.jobsStarted);
            EXPECT_EQ (spread->jobsRefused, one.jobsRefused);
            EXPECT_EQ (spread->processorsTaken, one.processorsTaken);
        }
    }
    // Most segments really spread, not only a few between the busy ones.
    const auto segments = (std::uint64_t) ((renderFrames + block - 1) / block);
    EXPECT_GT (two.spreadSegments, segments / 2);
    EXPECT_EQ (two.spreadSegments, four.spreadSegments);
    EXPECT_EQ (two.voiceChannelFrames, one.voiceChannelFrames);
    EXPECT_EQ (four.voiceChannelFrames, one.voiceChannelFrames);
    EXPECT_EQ (four.retiredLeft, one.retiredLeft);
    for (std::size_t c = 0; c < one.channels.size(); ++c)
    {
        ASSERT_EQ (two.channels[c].size(), one.channels[c].size());
        EXPECT_TRUE (two.channels[c] == four.channels[c]) << "channel " << c;
        // -100 dBFS; the sums of the pieces' buses in another order differ by a few float steps.
        EXPECT_LT (peakDifference (one.channels[c], two.channels[c]), 1e-5) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizesPlainAndPitched, SpreadRenderTest,
                          ::testing::Combine (::testing::Values (512, 37, 100), ::testing::Bool()));

TEST (SpreadRenderThreads, OneThreadTakesNoWorkerAndMoreTakeTheirOwn)
{
    halvek::test::TestEnvironment env;
    SpreadKit kit (env, 512, 1);
    const int before = halvek::test::settledTaskCount();
    kit.engine->setRenderThreads (1);
    EXPECT_EQ (kit.engine->renderThreads(), 1);
    EXPECT_EQ (halvek::test::taskCountSettlesAt (before), before);
    kit.engine->setRenderThreads (3);
    EXPECT_EQ (kit.engine->renderThreads(), 3);
    EXPECT_EQ (halvek::test::taskCountSettlesAt (before + 2), before + 2);
    kit.engine->setRenderThreads (1);
    EXPECT_EQ (halvek::test::taskCountSettlesAt (before), before);
}

TEST (SpreadRenderThreads, ALiveRenderStaysOnTheCallingThread)
{
    halvek::test::TestEnvironment env;
    const auto live = renderWith (env, 512, 4, false);
    EXPECT_EQ (live.spreadSegments, 0u);
}
// A return effect with a long memory of its own: a feedback echo with a cross-fed recursion, so that
// a lost, repeated or mixed-up block changes everything after it.
struct EchoEffect : fx::Module
{
    explicit EchoEffect (int delayFrames, float feedback) : delay (delayFrames), gain (feedback) {}
    void prepare (double, std::int32_t) override {}
    void process (float* left, float* right, std::int32_t frames) noexcept override
    {
        for (int t = 0; t < frames; ++t)
        {
            auto& l = ring[(std::size_t) ((at + t) % delay)];
            auto& r = ring[(std::size_t) ((at + t) % delay + delay)];
            const float inLeft = left[t], inRight = right[t];
            left[t] = l;
            right[t] = r;
            const float heldLeft = l;
            l = inLeft + gain * (0.7f * l + 0.3f * r);
            r = inRight + gain * (0.7f * r + 0.3f * heldLeft);
        }
        at = (at + frames) % delay;
    }
    int delay;
    float gain;
    int at = 0;
    std::vector<float> ring = std::vector<float> ((std::size_t) (2 * delay), 0.0f);
};

struct ReturnsRendered
{
    std::vector<std::vector<float>> captured;
    std::uint64_t spreadReturnBlocks = 0;
};

ReturnsRendered renderWithReturns (const halvek::test::TestEnvironment& env, int block, int threads)
{
    SpreadKit kit (env, block, threads);
    // The voices stay on the calling thread, so that only the mixer's returns spread.
    kit.engine->spreadMinimumWork = std::numeric_limits<std::uint64_t>::max();
    EchoEffect verb (1733, 0.8f), echo (611, 0.6f);
    kit.engine->setReturnEffect (0, &verb);
    kit.engine->setReturnEffect (1, &echo);
    const auto returns = kit.kit.returns.size();
    for (std::size_t bus = 0; bus < kit.kit.buses.size(); ++bus)
        for (std::size_t r = 0; r < returns; ++r)
            kit.engine->mixState.busSendDb[bus * returns + r].store (-6.0f - 3.0f * (float)(bus + r));
    kit.engine->readMixSnapshot();
    kit.engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
    kit.render (renderFrames, swapFrame);
    EXPECT_EQ (kit.engine->render.spreadSegments, 0u);
    return {kit.captured, kit.engine->render.spreadReturnBlocks};
}

TEST (SpreadRenderReturns, ReturnsSideBySideGiveTheOneThreadMixerBits)
{
    for (const int block : {512, 37})
    {
        halvek::test::TestEnvironment env;
        const auto rendered = renderWithReturns (env, block, 1);
        EXPECT_EQ (rendered.spreadReturnBlocks, 0u) << "one thread mixes its returns in turn";
        const auto& one = rendered.captured;
        ASSERT_EQ (one.size(), 12u);
        for (std::size_t c : {8u, 9u, 10u, 11u}) // both returns sound
        {
            double energy = 0.0;
            for (const float x : one[c])
                energy += (double)x * x;
            EXPECT_GT (energy, 0.1) << "block " << block << ", channel " << c;
        }
        for (const int threads : {2, 3})
        {
            const auto rendered = renderWithReturns (env, block, threads);
            EXPECT_GT (rendered.spreadReturnBlocks, 0u) << "the returns ran side by side";
            const auto& spread = rendered.captured;
            for (std::size_t c = 0; c < one.size(); ++c)
                EXPECT_TRUE (spread[c] == one[c])
                    << "block " << block << ", " << threads << " threads, channel " << c;
        }
    }
}
} // namespace
} // namespace halvek::sampler::testing::spread
