// A generated kit of one "user" piece whose six stems cover every pairing of stem width, sample
// channels and bus width, each stem on a bus of its own; every sample a 1 kHz cosine (the right
// channel of a stereo sample at half the left's amplitude). Rendered headless, every bus kept.
#pragma once

#include "sampler/engine/MidiEvent.h"
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/support/TestEnvironment.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler::testing
{
struct StemKit
{
    static constexpr double rate = 48000.0;
    static constexpr double toneHz = 1000.0;
    static constexpr int sampleFrames = 24000;
    static constexpr int note = 60;

    struct Stem
    {
        bool stereoStem;
        int sampleChannels;
        bool stereoBus;
    };
    static constexpr std::array<Stem, 6> stems{{{false, 1, false},
                                                {false, 1, true},
                                                {true, 1, false},
                                                {true, 1, true},
                                                {true, 2, false},
                                                {true, 2, true}}};

    static float tone (int frame)
    {
        return 0.5f * (float) std::cos (2.0 * 3.141592653589793 * toneHz * frame / rate);
    }

    explicit StemKit (const halvek::test::TestEnvironment& env, Engine::Settings settings = {})
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        KitJsonBuilder builder ("Stem Kit");
        std::vector<std::pair<std::string, std::string>> stemBuses;
        for (std::size_t s = 0; s < stems.size(); ++s)
        {
            builder.bus (busJson ("b" + std::to_string (s), stems[s].stereoBus));
            stemBuses.emplace_back ("s" + std::to_string (s), "b" + std::to_string (s));
        }
        auto piece = pieceJson ("tone", "user", stemBuses, {"std"}, 1, 1);
        for (std::size_t s = 0; s < stems.size(); ++s)
            piece["stems"][s]["stereo"] = stems[s].stereoStem;
        builder.piece (piece).trigger (triggerJson ("tone", "tone")).mapping ("default", {{"tone", {note}}});
        const std::string kitPath = (root / "kit.json").string();
        writeTextFile (kitPath, builder.text());

        WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = rate;
        std::vector<float> left ((std::size_t) sampleFrames), right ((std::size_t) sampleFrames);
        for (int f = 0; f < sampleFrames; ++f)
        {
            left[(std::size_t) f] = tone (f);
            right[(std::size_t) f] = 0.5f * tone (f);
        }
        for (std::size_t s = 0; s < stems.size(); ++s)
        {
            const fs::path path = root / "Samples" / ("tone/std/v1_r1_s" + std::to_string (s) + ".wav");
            fs::create_directories (path.parent_path());
            if (stems[s].sampleChannels == 2)
                writeWav (path.string(), {left, right}, spec);
            else
                writeWav (path.string(), {left}, spec);
        }

        kit = readKit (kitPath, nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = 65536; // every sample wholly in memory
        pool = std::make_unique<SamplePool> (poolSettings);
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.buildNatural = false; // plain voices: natural slots have tests of their own
        engine = std::make_unique<Engine> (kit, *pool, settings);
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
        outputs.assign ((std::size_t) engine->outputChannelCount(), std::vector<float> (512, 0.0f));
        captured.assign (2 * stems.size(), {});
    }

    // Renders `frames` frames in host blocks of at most 512 with the tone hit at `hitAt` (when in
    // range), appending every bus output channel to `captured`.
    void render (int frames, int hitAt = -1)
    {
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        for (int done = 0; done < frames;)
        {
            const int n = std::min (512, frames - done);
            MidiEvent hit{hitAt - done, 0x90, (std::uint8_t)note, 127};
            const bool hits = hitAt >= done && hitAt < done + n;
            engine->renderChunk (&hit, hits ? 1 : 0, pointers.data(), n);
            for (std::size_t c = 0; c < captured.size(); ++c)
                captured[c].insert (captured[c].end(), outputs[c].begin(), outputs[c].begin() + n);
            done += n;
        }
    }

    // Writes one second-order section into every articulation row of every stem filter of the
    // piece, as the mixer host's writer does: the sequence word odd while the record changes.
    void setStemFilters (const std::array<float, 5>& section)
    {
        for (std::size_t i = engine->stemFilterBase[0]; i < engine->stemFilterBase[1]; ++i)
        {
            auto& record = engine->stemFilters[i];
            record.sequence.fetch_add (1);
            record.sectionCount = 1;
            record.sections[0] = section;
            record.sequence.fetch_add (1);
        }
    }

    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<float>> captured; // bus b: channels 2b and 2b + 1
};

// RMS of frames [from, to) of a channel.
inline double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int f = from; f < to; ++f)
        sum += (double) x[(std::size_t) f] * x[(std::size_t) f];
    return std::sqrt (sum / (to - from));
}
} // namespace halvek::sampler::testing
