// Hi-hat and cymbal band sets in the render: a duck's band-gain ramp lasts its 100 ms (150 steps of
// 32 frames) whatever the host block size and however densely other MIDI cuts the segments; a
// choke pulls the bands down by the damping block's figures and ends the voice once the room is
// under its floor; idle splitters are brought up to date from the history, stems summed by bus
// sound as their lanes do, and a choked hat and a masked cymbal sound alike at every block size.
#include "sampler/dsp/CrossoverLanes.h"
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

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
                chunk.push_back ({e.offset - done, e.status, e.data1, e.data2});
        kit.render (n, chunk);
        done += n;
    }
}

TEST_F (BandTrackersTest, DuckRampLastsOneHundredMillisecondsAtAnyBlockSizeAndMidiDensity)
{
    constexpr int second = 2000;         // the masking hit
    constexpr int rampFrames = 150 * 32; // trunc (48000 x 0.1 / 32) steps of 32 frames
    for (const int block : {32, 100, 256, 512})
        for (const int spacing : {0, 7, 61})
        {
            RenderKit kit (env);
            std::vector<MidiEvent> events{noteOn (0, RenderKit::tipNote, 100),
                                          noteOn (second, RenderKit::tipNote, 100)};
            for (int f = second + 1; spacing > 0 && f < second + rampFrames + 200; f += spacing)
                events.push_back (
                    {f, 0x80, (std::uint8_t)RenderKit::kickNote, 0}); // note-offs: events, no voices
            int done = 0;
            renderTo (kit, done, 64, block, events);
            ASSERT_GE (kit.engine->activeVoiceCount, 1);
            const int set = kit.engine->activeVoices[0]->bandSet;
            ASSERT_GE (set, 0);
            const auto& tracker = kit.engine->render.bandTrackers[(std::size_t)set];

            renderTo (kit, done, second + 1, block, events);
            ASSERT_EQ (tracker.rampBlocks, kit.engine->bandRampBlocks)
                << "block " << block << " spacing " << spacing;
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
    constexpr double step = 0.03 * RenderKit::rate;       // frames per step at speed 1
    constexpr double fadeFrames = 0.21 * RenderKit::rate; // the block's longest choke
    const auto attenuationDb = [] (double p)
    { return 6.0 * std::min (p, 1.0) + 7.0 * std::max (p - 1.0, 0.0); };
    for (const int block : {64, 512})
    {
        RenderKit kit (env);
        constexpr int chokeAt = 9600;
        kit.render (chokeAt, {noteOn (0, RenderKit::crashNote, 127)});
        ASSERT_EQ (kit.engine->activeVoiceCount, 1);
        const auto& voice = *kit.engine->activeVoices[0];
        ASSERT_GE (voice.bandSet, 0);
        const double before = kit.master.back();
        ASSERT_GT (before, 0.01);
        const double levelDb = 20.0 * std::log10 ((double)voice.level);

        const auto renderBlocks = [&] (int frames, std::vector<MidiEvent> events)
        {
            for (int f = 0; f < frames; f += block)
            {
                std::vector<MidiEvent> here;
                for (const auto& e : events)
                    if (e.offset >= f && e.offset < f + block)
                        here.push_back ({e.offset - f, e.status, e.data1, e.data2});
                kit.render (std::min (block, frames - f), here);
            }
        };
        renderBlocks (8000, {noteOn (0, RenderKit::chokeNote, 100)});

        // The room (both lanes: none is a room microphone) reaches -36 dB when
        // 20 log10 (0.125) + level - attenuation = -36.
        const double endStep = 1.0 + (20.0 * std::log10 (0.125) + levelDb + 36.0 - 6.0) / 7.0;
        const int endFrame = (int)std::ceil (endStep * step);
        ASSERT_LT (endFrame, 6000);
        for (int f = 0; f < endFrame - 1; ++f)
        {
            const double fade = 1.0 - (f + 1) / fadeFrames;
            // Gains step at most every 32 frames: the gain lies between those of f - 31 and f.
            const double high =
                before * fade * std::pow (10.0, -attenuationDb (std::max (f - 31, 0) / step) / 20.0);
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

// A kit of decaying noise for the block-size tests: a hi-hat ("Open" and "Closed") and a crash,
// each with a bright close microphone (on a mono bus), a stereo overhead pair and a mono spot
// microphone (on one stereo bus) and a dull room microphone (alone on a stereo bus), so that every
// band of every lane carries energy and the band sets measure, duck, mask and choke for real.
struct NoiseKit
{
    static constexpr double rate = 48000.0;
    static constexpr int sampleFrames = 96000; // 2 s: past the preloaded head, so the tails stream
    static constexpr int openNote = 46, closedNote = 42, crashNote = 49;

    // Uniform noise through a one-pole low-pass of coefficient `dull`, under a decay of t60 seconds.
    static std::vector<float> noise (double level, double dull, double t60, std::uint32_t seed)
    {
        std::vector<float> x ((std::size_t)sampleFrames);
        double low = 0.0;
        for (int f = 0; f < sampleFrames; ++f)
        {
            seed = seed * 1664525u + 1013904223u;
            const double u = (double)(seed >> 8) / 8388608.0 - 1.0;
            low += (u - low) * (1.0 - dull);
            x[(std::size_t)f] = (float)(level * std::pow (10.0, -3.0 * f / rate / t60) * low);
        }
        return x;
    }

    // `preloadFrames` 0 keeps every sample whole in memory.
    explicit NoiseKit (const halvek::test::TestEnvironment& env, int preloadFrames = 16384)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        KitJsonBuilder builder ("Noise Kit");
        builder.bus (busJson ("close", false)).bus (busJson ("oh", true)).bus (busJson ("room", true));
        const std::vector<std::pair<std::string, std::string>> stems{
            {"close", "close"}, {"oh", "oh"}, {"room", "room"}, {"spot", "oh"}};
        auto hat = pieceJson ("hihat", "hihat", stems, {"std"}, 1, 1);
        auto crash = pieceJson ("crash", "cymbal", stems, {"std"}, 1, 1);
        for (auto* piece : {&hat, &crash})
            for (auto& stem : (*piece)["stems"])
                if (stem["id"] == "oh")
                    stem["stereo"] = true;
        auto& articulations = hat["variants"][0]["articulations"];
        articulations[0]["id"] = "Closed";
        auto open = articulations[0];
        open["id"] = "Open";
        for (auto& layer : open["alterations"][0]["layers"])
            for (auto& robin : layer["robins"])
                for (auto& [stem, file] : robin["files"].items())
                    file = "hihat/std/open_" + stem + ".wav";
        articulations.push_back (open);
        builder.piece (hat).piece (crash);
        auto closed = triggerJson ("hat_closed", "hihat");
        closed["articulation"] = "Closed";
        auto opened = triggerJson ("hat_open", "hihat");
        opened["articulation"] = "Open";
        builder.trigger (closed).trigger (opened).trigger (triggerJson ("crash", "crash"));
        builder.mapping ("default",
                         {{"hat_closed", {closedNote}}, {"hat_open", {openNote}}, {"crash", {crashNote}}});
        const auto kitPath = (root / "kit.json").string();
        writeTextFile (kitPath, builder.text());

        WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = rate;
        std::uint32_t seed = 7;
        const auto json = builder.json();
        for (const auto& piece : json.at ("pieces"))
        {
            const bool isCrash = piece.at ("id") == "crash";
            for (const auto& articulation : piece.at ("variants")[0].at ("articulations"))
            {
                const double t60 = isCrash ? 1.6 : (articulation.at ("id") == "Open" ? 0.9 : 0.15);
                for (const auto& [stem, file] : articulation.at ("alterations")[0]
                                                    .at ("layers")[0]
                                                    .at ("robins")[0]
                                                    .at ("files")
                                                    .items())
                {
                    const fs::path path = root / "Samples" / file.get<std::string>();
                    fs::create_directories (path.parent_path());
                    std::vector<std::vector<float>> channels;
                    const double dull =
                        stem == "close" ? 0.0 : (stem == "oh" ? 0.5 : (stem == "spot" ? 0.2 : 0.9));
                    const double level =
                        stem == "close" ? 0.5 : (stem == "oh" ? 0.3 : (stem == "spot" ? 0.25 : 0.2));
                    for (int c = 0; c < (stem == "oh" ? 2 : 1); ++c)
                        channels.push_back (noise (level, dull, t60, seed++));
                    writeWav (path.string(), channels, spec);
                }
            }
        }
        kit = readKit (kitPath, nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = preloadFrames;
        pool = std::make_unique<SamplePool> (poolSettings);
        Engine::Settings settings;
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.ruleMode = 1;
        settings.buildNatural = false;
        settings.streamSlots = 32;
        settings.streamWaits = true;
        engine = std::make_unique<Engine> (kit, *pool, settings);
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
    }

    // Renders `frames` frames in host blocks of `block` with `events` at absolute frames; answers
    // every output channel, frame by frame.
    std::vector<std::vector<float>> render (int frames, int block, const std::vector<MidiEvent>& events)
    {
        const auto channels = (std::size_t)engine->outputChannelCount();
        std::vector<std::vector<float>> out (channels, std::vector<float> ((std::size_t)frames, 0.0f));
        std::array<float*, 256> pointers{};
        for (int done = 0; done < frames; done += block)
        {
            const int n = std::min (block, frames - done);
            std::vector<MidiEvent> here;
            for (const auto& e : events)
                if (e.offset >= done && e.offset < done + n)
                    here.push_back ({e.offset - done, e.status, e.data1, e.data2});
            for (std::size_t c = 0; c < channels; ++c)
                pointers[c] = out[c].data() + done;
            engine->renderChunk (here.data(), (int)here.size(), pointers.data(), n);
        }
        return out;
    }

    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
};

// A cymbal voice's bands sit at unity until a later hit ducks it, and its splitters do not run
// meanwhile: when the duck comes they are brought up to date from the band set's history. Their
// states then equal a splitter run over the take from the voice's first frame (oracle: the
// sample's frames as the voice reads them, whole in memory, through one lane's band pass, whose
// arithmetic the lane kernels' own tests hold to Crossover::process): to the bit for a voice
// younger than the history, within single-precision rounding for an older one.
TEST_F (BandTrackersTest, AnIdleCymbalsSplittersAreUpToDateWhenItsBandsMove)
{
    for (const int age : {300, 20000})
    {
        NoiseKit kit (env, 0);
        // A level meter on the crash keeps its stems on their own lanes (not summed by bus).
        kit.engine->meters.levels[(std::size_t) (kit.engine->meters.pieceChannelBase + 1)].taps.store (1);
        constexpr int first = 1000,
                      block = 512; // whole blocks: each takes the room of the history it follows
        const int duck = first + age;
        kit.render (duck + 2 * block, block,
                    {noteOn (first, NoiseKit::crashNote, 60), noteOn (duck, NoiseKit::crashNote, 127)});
        const Voice* older = nullptr;
        for (int i = 0; i < kit.engine->activeVoiceCount; ++i)
            if (kit.engine->activeVoices[i]->position == duck + 2 * block - first)
                older = kit.engine->activeVoices[i];
        ASSERT_NE (older, nullptr) << "age " << age;
        ASSERT_GE (older->bandSet, 0);
        const auto& tracker = kit.engine->render.bandTrackers[(std::size_t)older->bandSet];
        ASSERT_LT (tracker.bandGain[0], 1.0f) << "the later hit ducked it";
        const auto& set = kit.engine->bandSets[(std::size_t)older->bandSet];
        // Lanes 0 to 3: the close microphone, the overhead pair, the room microphone.
        const std::array<std::pair<int, int>, 4> lanes{{{0, 0}, {1, 0}, {1, 1}, {2, 0}}}; // stem, channel
        for (std::size_t lane = 0; lane < lanes.size(); ++lane)
        {
            const auto [stem, channel] = lanes[lane];
            const SampleData* sample = older->cursors[(std::size_t)stem].sample;
            ASSERT_NE (sample, nullptr);
            std::vector<float> read ((std::size_t)older->position);
            SampleData::readHead (sample->channels[(std::size_t)channel], 0, (int)read.size(), read.data());
            Crossover expected;
            const float splits[] = {500.0f, 2000.0f, 8000.0f};
            expected.prepare (splits, 3, NoiseKit::rate);
            Crossover* lone[] = {&expected};
            float* at[] = {read.data()};
            const std::array<float, 4> unity{};
            addBandOffsetsTogether (lone, at, 1, (int)read.size(), &unity);
            const auto& actual = set.splitters[lane];
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t q = 0; q < expected.splits[k].state.size(); ++q)
                {
                    const float want = expected.splits[k].state[q], got = actual.splits[k].state[q];
                    if (age < kit.engine->bandHistoryFrames)
                        ASSERT_EQ (got, want) << "lane " << lane << " split " << k;
                    else
                        ASSERT_NEAR (got, want, 1e-6f * std::max (1.0f, std::abs (want)))
                            << "lane " << lane << " split " << k;
                }
        }
    }
}

// A cymbal voice whose stems' gains hold through a segment sums them by bus side (and fade lane)
// before its band pass, one splitter per sum: it sounds as its stems run lane by lane do (the path
// a piece's level meter keeps it on), to single-precision rounding. The crash is ducked by a later
// hit, then masked (its fade on the summed stems), on a mono bus, a stereo bus that takes a stereo
// and a mono stem, and one that takes a mono stem only.
TEST_F (BandTrackersTest, CymbalStemsSummedByBusSoundAsTheirLanesRunOneByOne)
{
    constexpr int frames = 72000;
    const std::vector<MidiEvent> events{noteOn (1000, NoiseKit::crashNote, 70),
                                        noteOn (9011, NoiseKit::crashNote, 90),
                                        noteOn (30007, NoiseKit::crashNote, 127)};
    std::vector<std::vector<float>> outputs[2];
    for (const bool metered : {false, true})
    {
        NoiseKit kit (env);
        if (metered)
            kit.engine->meters.levels[(std::size_t) (kit.engine->meters.pieceChannelBase + 1)].taps.store (1);
        outputs[metered ? 1 : 0] = kit.render (frames, 512, events);
    }
    double worst = 0.0, loudest = 0.0;
    for (std::size_t c = 0; c < outputs[0].size(); ++c)
        for (std::size_t f = 0; f < outputs[0][c].size(); ++f)
        {
            worst = std::max (worst, std::abs ((double)outputs[0][c][f] - outputs[1][c][f]));
            loudest = std::max (loudest, std::abs ((double)outputs[1][c][f]));
        }
    ASSERT_GT (loudest, 0.1);
    EXPECT_LT (20.0 * std::log10 (std::max (worst, 1e-30)), -120.0);
}

// Two open hats (the second ducks the first by the bands it measured), a soft crash masked by a
// loud one, and a closed hat that chokes both open hats through their bands: every host block size
// renders them alike, to well under -100 dBFS on every output. The band energies, their reference,
// the masking and the stems' ends were measured per render call, so blocks of 1 and 512 frames
// once differed by -44 dBFS.
TEST_F (BandTrackersTest, ChokedHatAndMaskedCymbalSoundAlikeAtEveryHostBlockSize)
{
    constexpr int frames = 110000;
    const std::vector<MidiEvent> events{
        noteOn (1000, NoiseKit::openNote, 110),   noteOn (3001, NoiseKit::crashNote, 45),
        noteOn (7013, NoiseKit::openNote, 90),    noteOn (14007, NoiseKit::crashNote, 127),
        noteOn (21111, NoiseKit::closedNote, 80), noteOn (30011, NoiseKit::openNote, 20)};
    std::vector<std::vector<float>> reference;
    for (const int block : {512, 1, 17, 64})
    {
        NoiseKit kit (env);
        const auto out = kit.render (frames, block, events);
        if (reference.empty())
        {
            reference = out;
            // The choke has silenced the first open hats, the last one has rung out under the floor
            // of hearing before its sample's end, and the masked crash has faded out: one crash voice
            // is left.
            ASSERT_EQ (kit.engine->activeVoiceCount, 1);
            EXPECT_EQ (kit.engine->activeVoices[0]->pieceIndex, 1);
            float loudest = 0.0f;
            for (const auto& channel : out)
                for (const float x : channel)
                    loudest = std::max (loudest, std::abs (x));
            ASSERT_GT (loudest, 0.1f);
            continue;
        }
        double worst = 0.0;
        int worstChannel = 0, worstFrame = 0;
        for (std::size_t c = 0; c < out.size(); ++c)
            for (std::size_t f = 0; f < out[c].size(); ++f)
                if (const double d = std::abs ((double)out[c][f] - reference[c][f]); d > worst)
                {
                    worst = d;
                    worstChannel = (int)c;
                    worstFrame = (int)f;
                }
        EXPECT_LT (20.0 * std::log10 (std::max (worst, 1e-30)), -100.0)
            << "block " << block << ": channel " << worstChannel << " frame " << worstFrame;
    }
}
} // namespace
} // namespace halvek::sampler::testing
