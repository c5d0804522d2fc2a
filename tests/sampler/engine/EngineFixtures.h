// Kits for engine tests: a kit description from the kit builder, written with one WAV file of a
// decaying tone (of a known fundamental per piece) for every file it names outside a sample pack,
// read back as a kit record, with a sample pool around it.
#pragma once

#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/PackWriter.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/support/TestEnvironment.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace halvek::sampler::testing
{
// A drum-like hit: a quick attack, then partials at f, 1.6 f and 2.3 f (the strongest at f)
// decaying over `decaySeconds`.
inline std::vector<float> drumHit (int frames, double fundamental, double rate, double decaySeconds = 0.25)
{
    std::vector<float> out ((std::size_t) frames);
    const double partials[3][2] = { { 1.0, 1.0 }, { 1.6, 0.4 }, { 2.3, 0.2 } };
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const double envelope = std::min (1.0, t / 0.002) * std::exp (-t / decaySeconds);
        double v = 0.0;
        for (const auto& p : partials)
            v += p[1] * std::sin (2.0 * 3.14159265358979323846 * fundamental * p[0] * t);
        out[(std::size_t) i] = (float) (0.5 * envelope * v);
    }
    return out;
}

struct KitFixture
{
    std::string kitPath;
    std::string samplesFolder;
    KitDescription kit;
    std::unique_ptr<SamplePool> pool;

    // Writes the kit and one WAV per named file, `fundamentals` by piece id (default 100 Hz),
    // recorded at `fileRate`, then reads the kit and makes a pool with `preloadFrames`.
    KitFixture (const halvek::test::TestEnvironment& env, const Json& document,
                const std::map<std::string, double>& fundamentals = {}, double fileRate = 48000,
                int preloadFrames = 16384, double seconds = 0.6, bool writeSamples = true)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        kitPath = (root / "kit.json").string();
        samplesFolder = (root / document.value ("samples", std::string ("Samples"))).string();
        fs::create_directories (samplesFolder);
        writeTextFile (kitPath, document.dump (2));
        if (writeSamples)
            for (const auto& piece : document.at ("pieces"))
            {
                const auto id = piece.at ("id").get<std::string>();
                const auto found = fundamentals.find (id);
                const double f = found != fundamentals.end() ? found->second : 100.0;
                for (const auto& variant : piece.at ("variants"))
                    for (const auto& articulation : variant.at ("articulations"))
                        for (const auto& alteration : articulation.at ("alterations"))
                            for (const auto& layer : alteration.at ("layers"))
                                for (const auto& robin : layer.at ("robins"))
                                    for (const auto& [stem, file] : robin.at ("files").items())
                                    {
                                        if (file.get<std::string>().find (".hsamples/") != std::string::npos)
                                            continue; // pack entries are the test's own business
                                        const fs::path path = fs::path (samplesFolder) / file.get<std::string>();
                                        fs::create_directories (path.parent_path());
                                        WavSpec spec;
                                        spec.bits = 24;
                                        spec.rate = fileRate;
                                        writeWav (path.string(), { drumHit ((int) (seconds * fileRate), f, fileRate) }, spec);
                                    }
            }
        kit = readKit (kitPath, nullptr);
        SamplePool::Settings settings;
        settings.preloadFrames = preloadFrames;
        pool = std::make_unique<SamplePool> (settings);
    }

    Engine::Settings settings (bool defer = false, int threads = 0) const
    {
        Engine::Settings s;
        s.deferTakeLoads = defer;
        s.preparationThreads = threads;
        s.streamSlots = 8;
        return s;
    }
};
} // namespace halvek::sampler::testing
