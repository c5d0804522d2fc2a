// A generated kit of a tom and a snare whose takes are decaying sines of known fundamental and
// T60 after a 5 ms noise attack, on close, overhead and room stems, longer than the preloaded
// head; rendered headless with the natural build and a stream pool, the master kept.
#pragma once

#include "kit/facts/NaturalFactsWriter.h"
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/engine/NaturalFactsExport.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/support/TestEnvironment.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler::testing
{
struct NaturalKit
{
    static constexpr double rate = 48000.0;
    static constexpr int sampleFrames = 96000; // 2 s
    static constexpr int preloadFrames = 16384;
    static constexpr int tomNote = 45, snareNote = 38;

    struct Drum
    {
        const char* id;
        const char* type;
        double hz, t60, amplitude;
        int note;
    };
    static constexpr std::array<Drum, 2> drums{
        {{"tom", "tom", 110.0, 1.2, 0.5, tomNote}, {"snare", "snare", 190.0, 0.5, 0.4, snareNote}}};
    // Stem, bus and level of the drum's ring in that stem.
    static constexpr std::array<std::pair<const char*, double>, 3> stems{
        {{"close", 1.0}, {"oh", 0.5}, {"room", 0.3}}};

    // The ring of a drum at frame f (no attack): the oracle every measurement is checked against.
    static double ring (const Drum& d, double f)
    {
        return d.amplitude * std::pow (10.0, -3.0 * f / rate / d.t60) *
               std::sin (2.0 * 3.141592653589793 * d.hz * f / rate);
    }

    static std::vector<float> take (const Drum& d, double level)
    {
        std::vector<float> x ((std::size_t)sampleFrames);
        std::uint32_t seed = 12345;
        const int attack = (int)(0.005 * rate);
        for (int f = 0; f < sampleFrames; ++f)
        {
            double v = ring (d, f);
            if (f < attack)
            {
                seed = seed * 1664525u + 1013904223u;
                v += 0.3 * (1.0 - (double)f / attack) * ((double)(seed >> 8) / 8388608.0 - 1.0);
            }
            x[(std::size_t)f] = (float)(level * v);
        }
        return x;
    }

    // `extraToms` more toms "tom1" ... play the tom's takes on notes 60, 61, ...
    explicit NaturalKit (const halvek::test::TestEnvironment& env, Engine::Settings settings = defaults(),
                         int extraToms = 0)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        KitJsonBuilder builder ("Natural Kit");
        builder.bus (busJson ("close", false)).bus (busJson ("oh")).bus (busJson ("room"));
        Json notes = Json::object();
        for (const auto& d : drums)
        {
            builder.piece (pieceJson (d.id, d.type, {{"close", "close"}, {"oh", "oh"}, {"room", "room"}},
                                      {"std"}, 1, 1));
            builder.trigger (triggerJson (d.id, d.id));
            notes[d.id] = {d.note};
        }
        for (int t = 1; t <= extraToms; ++t)
        {
            const auto id = "tom" + std::to_string (t);
            auto piece =
                pieceJson (id, "tom", {{"close", "close"}, {"oh", "oh"}, {"room", "room"}}, {"std"}, 1, 1);
            for (auto& [stem, file] :
                 piece["variants"][0]["articulations"][0]["alterations"][0]["layers"][0]["robins"][0]["files"]
                     .items())
                file = std::string ("tom/std/v1_r1_") + stem + ".wav";
            builder.piece (piece);
            builder.trigger (triggerJson (id, id));
            notes[id] = {59 + t};
        }
        builder.mapping ("default", notes);
        document = builder.json();
        kitPath = (root / "kit.json").string();
        writeTextFile (kitPath, builder.text());
        WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = rate;
        for (const auto& d : drums)
            for (const auto& [stem, level] : stems)
            {
                const fs::path path = root / "Samples" / (std::string (d.id) + "/std/v1_r1_" + stem + ".wav");
                fs::create_directories (path.parent_path());
                writeWav (path.string(), {take (d, level)}, spec);
            }
        load (settings);
    }

    // The kit as the natural-facts writer stores this engine's analysis beside it, loaded anew.
    void useStoredFacts()
    {
        NaturalFactsRecords records;
        for (auto& [key, facts] : naturalFactsOf (kit, *engine))
            records.emplace_back (key, facts);
        const auto folder = std::filesystem::path (kitPath).parent_path();
        writeTextFile ((folder / "facts.hnat").string(), encodeNaturalFacts (records));
        document["natural"] = "facts.hnat";
        writeTextFile (kitPath, document.dump (2));
        const auto settings = engine->settings;
        engine.reset();
        load (settings);
    }

    void load (const Engine::Settings& settings)
    {
        kit = readKit (kitPath, nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = preloadFrames;
        pool = std::make_unique<SamplePool> (poolSettings);
        engine = std::make_unique<Engine> (kit, *pool, settings);
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
        outputs.assign ((std::size_t)engine->outputChannelCount(), std::vector<float> (512, 0.0f));
    }

    static Engine::Settings defaults()
    {
        Engine::Settings settings;
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.ruleMode = 1;
        settings.naturalPitch = true;
        settings.naturalVoices = 16;
        settings.streamSlots = 64;
        settings.streamWaits = true; // faster than real time: the tail is waited for
        return settings;
    }

    int pieceIndex (const char* id) const
    {
        for (std::size_t p = 0; p < kit.pieces.size(); ++p)
            if (kit.pieces[p].id == id)
                return (int)p;
        return -1;
    }

    // Pitch of a piece in semitones; with `natural`, the natural pitch mode with splices, attack
    // speeds at the full pitch and the recorded time kept (pitch length 0).
    void setPitch (const char* id, float semitones, bool natural)
    {
        setNaturalPitch (*engine, (std::size_t)pieceIndex (id), semitones, natural);
    }

    static void setNaturalPitch (Engine& engine, std::size_t p, float semitones, bool natural)
    {
        auto& m = engine.mixState;
        m.beginWrite();
        m.piecePitch[p].store (semitones);
        auto& setup = m.piecePitchSetup[p];
        setup.sequence.fetch_add (1);
        setup.pitchMode.store (natural ? 1 : 0);
        setup.pitchSplitHz.store (1000.0f);
        setup.pitchAttackLow.store (1.0f);
        setup.pitchAttackHigh.store (1.0f);
        setup.pitchTailHigh.store (1.0f);
        setup.pitchLength.store (0.0f);
        setup.pitchHoldMs.store (3.0f);
        setup.pitchRampMs.store (6.0f);
        setup.pitchF0Hz.store (0.0f);
        setup.pitchSplices.store (1);
        setup.sequence.fetch_add (1);
        m.naturalPitchOn.store (natural ? 1 : 0);
        m.endWrite();
    }

    // Renders `frames` frames in blocks of `blockFrames` (at most 512) with the given note-ons at
    // their frames, appending the master's left channel to `master`.
    void render (int frames, const std::vector<std::pair<int, int>>& hits = {}) { play (frames, hits); }

    // The same with note-ons of their own velocities: {frame, note, velocity}.
    void renderHits (int frames, const std::vector<std::array<int, 3>>& hits) { play (frames, hits); }

    static std::array<int, 3> noteOn (const std::pair<int, int>& hit) { return {hit.first, hit.second, 127}; }
    static std::array<int, 3> noteOn (const std::array<int, 3>& hit) { return hit; }

    template <typename Hits> void play (int frames, const Hits& hits)
    {
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        for (int done = 0; done < frames;)
        {
            const int n = std::min (blockFrames, frames - done);
            std::array<MidiEvent, 32> events{};
            int count = 0;
            for (const auto& hit : hits)
            {
                const auto [at, note, velocity] = noteOn (hit);
                if (at >= done && at < done + n && count < (int)events.size())
                    events[(std::size_t)count++] =
                        MidiEvent{at - done, 0x90, (std::uint8_t)note, (std::uint8_t)velocity};
            }
            for (auto& channel : outputs)
                std::fill (channel.begin(), channel.end(), 0.0f);
            engine->renderChunk (events.data(), count, pointers.data(), n);
            master.insert (master.end(), outputs[0].begin(), outputs[0].begin() + n);
            done += n;
        }
    }

    Json document;
    std::string kitPath;
    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::vector<float> master;
    int blockFrames = 512;
};
} // namespace halvek::sampler::testing
