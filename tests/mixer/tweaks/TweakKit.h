// A generated kit for tweak render tests: one tom with two microphones ("close" and "oh") on two mono
// buses, or both on the bus "close", and two triggers "a" (note 60) and "b" (note 61) that play it.
// Every take is a decaying sine after a short noise burst, written at the engine's rate. The kit
// plays as a loaded kit, with plain voices or with natural slots, and the tweaks reach it through
// `Tweaks::applyTo` as the processor applies them.
#pragma once

#include "host/kits/LoadedKit.h"
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "mixer/tweaks/Tweaks.h"
#include "processor/state/PluginState.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/support/TestEnvironment.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace halvek::drums::testing
{
struct TweakKit
{
    static constexpr int sampleFrames = 24000;
    static constexpr int noteA = 60, noteB = 61;
    static constexpr int closeChannel = 0, ohChannel = 2; // left outputs of the two buses

    // One take: a decaying sine of `hz` with a T60 of 0.25 s after a 5 ms noise burst.
    static std::vector<float> take (double rate, double hz, double level, std::uint32_t seed)
    {
        std::vector<float> x ((std::size_t)sampleFrames);
        const int burst = (int)(0.005 * rate);
        for (int f = 0; f < sampleFrames; ++f)
        {
            double v =
                std::pow (10.0, -3.0 * f / rate / 0.25) * std::sin (2.0 * 3.141592653589793 * hz * f / rate);
            if (f < burst)
            {
                seed = seed * 1664525u + 1013904223u;
                v += 0.3 * (1.0 - (double)f / burst) * ((double)(seed >> 8) / 8388608.0 - 1.0);
            }
            x[(std::size_t)f] = (float)(level * v);
        }
        return x;
    }

    TweakKit (const halvek::test::TestEnvironment& env, double rate, bool natural, bool sharedBus)
    {
        namespace fs = std::filesystem;
        using namespace halvek::sampler::testing;
        const fs::path root = env.root().getFullPathName().toStdString();
        KitJsonBuilder builder ("Tweak Kit");
        builder.bus (busJson ("close", false)).bus (busJson ("oh", false));
        builder.piece (pieceJson ("tom", "tom", {{"close", "close"}, {"oh", sharedBus ? "close" : "oh"}},
                                  {"std"}, 1, 1));
        builder.trigger (triggerJson ("a", "tom")).trigger (triggerJson ("b", "tom"));
        builder.mapping ("default", {{"a", {noteA}}, {"b", {noteB}}});
        const auto json = builder.json();
        const std::string kitPath = (root / "kit.json").string();
        writeTextFile (kitPath, json.dump (2));
        WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = rate;
        const auto& files = json.at ("pieces")[0]
                                .at ("variants")[0]
                                .at ("articulations")[0]
                                .at ("alterations")[0]
                                .at ("layers")[0]
                                .at ("robins")[0]
                                .at ("files");
        for (const auto& [stem, file] : files.items())
        {
            const fs::path path = root / "Samples" / file.get<std::string>();
            fs::create_directories (path.parent_path());
            const bool close = stem == "close";
            writeWav (path.string(), {take (rate, 150.0, close ? 0.5 : 0.3, close ? 12345u : 777u)}, spec);
        }

        loaded = std::make_unique<LoadedKit> (sampler::readKit (kitPath, nullptr));
        sampler::SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = 65536; // every take wholly in memory
        auto pool = std::make_unique<sampler::SamplePool> (poolSettings);
        sampler::Engine::Settings settings;
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.ruleMode = 1;
        settings.buildNatural = natural;
        settings.naturalPitch = natural;
        settings.naturalVoices = 16;
        settings.streamSlots = 64;
        settings.streamWaits = true;
        auto engine = std::make_unique<sampler::Engine> (loaded->kit, *pool, settings);
        loaded->attachEngine (std::move (pool), std::move (engine));
        sampler::Engine::selectMapping (loaded->engine->triggerState, 0);
        refreshMix();
        captured.assign ((std::size_t)loaded->outputChannels, {});
    }

    // Applies an edited set as the processor does: stored in the settings, pushed into the kit,
    // and the engine's gains taken up at once.
    void applyTweaks (const TweakSet& set)
    {
        tweaks.apply (set, {});
        tweaks.reload();
        tweaks.applyTo (*loaded);
        refreshMix();
    }

    void refreshMix()
    {
        loaded->engine->readMixSnapshot();
        loaded->engine->applyTargets (sampler::BlockInstruction{1, 0, false, 0, 0}, true);
    }

    // Renders `frames` frames in host blocks of at most `block` frames with note-ons (frame, note),
    // appending every output channel to `captured`.
    void render (int frames, int block, const std::vector<std::pair<int, int>>& hits = {})
    {
        for (int done = 0; done < frames;)
        {
            const int n = std::min ({block, frames - done, LoadedKit::outputFrames});
            std::array<sampler::MidiEvent, 8> events{};
            int count = 0;
            for (const auto& [at, note] : hits)
                if (at >= done && at < done + n && count < (int)events.size())
                    events[(std::size_t)count++] =
                        sampler::MidiEvent{at - done, 0x90, (std::uint8_t)note, 127};
            for (int c = 0; c < loaded->outputChannels; ++c)
                std::fill (loaded->outputs[(std::size_t)c], loaded->outputs[(std::size_t)c] + n, 0.0f);
            loaded->engine->renderChunk (events.data(), count, loaded->outputs.data(), n);
            for (int c = 0; c < loaded->outputChannels; ++c)
                captured[(std::size_t)c].insert (captured[(std::size_t)c].end(),
                                                 loaded->outputs[(std::size_t)c],
                                                 loaded->outputs[(std::size_t)c] + n);
            done += n;
        }
    }

    const std::vector<float>& channel (int c) const { return captured[(std::size_t)c]; }

    PluginState state{"TEST"};
    Tweaks tweaks{state.tweaks, state.curves};
    std::unique_ptr<LoadedKit> loaded;
    std::vector<std::vector<float>> captured;
};
} // namespace halvek::drums::testing
