// A generated kit played headless for render tests: one mono and one stereo bus, a return, a kick with two
// velocity layers of two round-robin takes, a cymbal with a choke, and a hi-hat whose pedal picks
// "Closed" or "Open"; every sample a constant level that names its layer and take.
#pragma once

#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler::testing
{
// The level of a sample of layer l, take t (both from 0): exact in 24-bit PCM.
inline float takeLevel (int layer, int take)
{
    return 0.125f * (float)(layer + 1) + 0.03125f * (float)take;
}

struct RenderKit
{
    static constexpr double rate = 48000.0;
    static constexpr int sampleFrames = 28800; // 0.6 s: longer than the preloaded head
    static constexpr int rollNote = 35, kickNote = 36, crashNote = 49, chokeNote = 50, hatNote = 44,
                         tipNote = 45, pedalController = 4;

    static Json document()
    {
        KitJsonBuilder kit ("Render Kit");
        kit.bus (busJson ("close", false)).bus (busJson ("oh", true)).addReturn (returnJson ("verb"));
        kit.piece (pieceJson ("kick", "kick", {{"k_close", "close"}, {"k_oh", "oh"}}, {"std"}, 2, 2));
        kit.piece (pieceJson ("crash", "cymbal", {{"c_close", "close"}, {"c_oh", "oh"}}, {"std"}, 1, 1));
        auto hat = hiHatPieceJson ("hihat", {{"h_close", "close"}, {"h_oh", "oh"}}, {"std"}, 1, 1);
        auto& articulations = hat["variants"][0]["articulations"];
        auto tip = articulations[1];
        tip["id"] = "Tip";
        for (auto& layer : tip["alterations"][0]["layers"])
            for (auto& robin : layer["robins"])
                for (auto& [stem, file] : robin["files"].items())
                    file = "hihat/std/tip_" + stem + ".wav";
        articulations.push_back (tip);
        kit.piece (hat);

        const auto [closed, opened, pedal] = hiHatTriggersJson ("hat", "hihat");
        auto tipped = triggerJson ("hat_tip", "hihat");
        tipped["articulation"] = "Tip";
        auto roll = triggerJson ("kick_roll", "kick", "flam");
        roll["roll"] = {{"division", 8}, {"perSecond", 10}, {"weakHandDb", 0}};
        kit.trigger (triggerJson ("kick", "kick"))
            .trigger (roll)
            .trigger (triggerJson ("crash", "crash"))
            .trigger (triggerJson ("crash_choke", "crash", "choke"))
            .trigger (closed)
            .trigger (opened)
            .trigger (pedal)
            .trigger (tipped)
            .mapping ("default", {{"kick", {kickNote}},
                                  {"kick_roll", {rollNote}},
                                  {"crash", {crashNote}},
                                  {"crash_choke", {chokeNote}},
                                  {"hat_pedal", {hatNote}},
                                  {"hat_tip", {tipNote}}});
        return kit.json();
    }

    // Writes the kit's files and, unless `withEngine` is false (the files alone, for a test that
    // loads them its own way), builds its engine.
    explicit RenderKit (const halvek::test::TestEnvironment& env, int preloadFrames = 16384,
                        bool withEngine = true)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        const auto json = document();
        const std::string kitPath = (root / "kit.json").string();
        const fs::path samples = root / "Samples";
        writeTextFile (kitPath, json.dump (2));
        WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        for (const auto& piece : json.at ("pieces"))
            for (const auto& articulation : piece.at ("variants")[0].at ("articulations"))
            {
                const auto& layers = articulation.at ("alterations")[0].at ("layers");
                for (std::size_t l = 0; l < layers.size(); ++l)
                    for (std::size_t t = 0; t < layers[l].at ("robins").size(); ++t)
                        for (const auto& [stem, file] : layers[l].at ("robins")[t].at ("files").items())
                        {
                            const fs::path path = samples / file.get<std::string>();
                            fs::create_directories (path.parent_path());
                            float level = takeLevel ((int)l, (int)t);
                            if (articulation.at ("id") == "Open")
                                level = 0.375f;
                            writeWav (path.string(), {std::vector<float> ((std::size_t)sampleFrames, level)},
                                      spec);
                        }
            }
        kit = readKit (kitPath, nullptr);
        if (!withEngine)
            return;
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = preloadFrames;
        pool = std::make_unique<SamplePool> (poolSettings);
        Engine::Settings settings;
        settings.sampleRate = rate;
        settings.deferTakeLoads = false;
        settings.ruleMode = 1;         // as the processor sets it before every block
        settings.buildNatural = false; // plain voices: natural slots have tests of their own
        settings.streamSlots = 32;
        settings.streamWaits = true; // rendered faster than real time: the tail is waited for
        engine = std::make_unique<Engine> (kit, *pool, settings);
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
        outputs.assign ((std::size_t)engine->outputChannelCount(), std::vector<float> (512, 0.0f));
    }

    // Renders `frames` frames in chunks of at most 512 with `events` (offsets from the first frame
    // of this call) and appends the master's left channel to `master`.
    void render (int frames, std::vector<MidiEvent> events = {})
    {
        std::sort (events.begin(), events.end(),
                   [] (const auto& a, const auto& b) { return a.offset < b.offset; });
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        const int masterChannel = 2 * (int)kit.buses.size();
        for (int done = 0; done < frames;)
        {
            const int n = std::min (512, frames - done);
            std::vector<MidiEvent> chunk;
            for (const auto& e : events)
                if (e.offset >= done && e.offset < done + n)
                    chunk.push_back ({e.offset - done, e.status, e.data1, e.data2});
            engine->renderChunk (chunk.data(), (int)chunk.size(), pointers.data(), n);
            master.insert (master.end(), outputs[(std::size_t)masterChannel].begin(),
                           outputs[(std::size_t)masterChannel].begin() + n);
            done += n;
        }
    }

    std::string kitPath;
    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::vector<float> master;
};

inline MidiEvent noteOn (int offset, int note, int velocity)
{
    return {offset, 0x90, (std::uint8_t)note, (std::uint8_t)velocity};
}

inline MidiEvent controller (int offset, int number, int value)
{
    return {offset, 0xB0, (std::uint8_t)number, (std::uint8_t)value};
}
} // namespace halvek::sampler::testing
