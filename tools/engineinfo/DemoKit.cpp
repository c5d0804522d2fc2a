// engineinfo-demokit DIR: writes a small kit (kick, snare and hi-hat of known fundamentals, two
// buses, one return) with its WAV files into DIR, and a second kit with too many buses.
#include "core/platform/ProgramArguments.h"
#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"

#include <cmath>
#include <filesystem>
#include <iostream>

using namespace halvek::sampler::testing;

namespace
{
// Sums two sines, the second at 1.6 times the fundamental and 0.4 of its strength, under one
// shared envelope. The sum cannot pass 1.4, so with the factor 0.5 the samples stay within 0.7 of
// full scale and do not clip.
std::vector<float> hit (double fundamental, double rate, int frames)
{
    std::vector<float> out ((std::size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        // A linear rise over 2 ms, held at 1 by the min, times a decay that falls by a factor of e
        // every 0.25 s. The rise starts at 0, so a hit has no step at its first frame.
        const double envelope = std::min (1.0, t / 0.002) * std::exp (-t / 0.25);
        out[(std::size_t) i] = (float) (0.5 * envelope
                                        * (std::sin (2.0 * 3.14159265358979323846 * fundamental * t)
                                           + 0.4 * std::sin (2.0 * 3.14159265358979323846 * 1.6 * fundamental * t)));
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: engineinfo-demokit DIR";
    // A negative code means go on; zero or more is the exit status.
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    try
    {
        namespace fs = std::filesystem;
        const fs::path dir = argv[1];
        KitJsonBuilder kit ("Engine Demo");
        kit.bus (busJson ("close", false)).bus (busJson ("oh")).addReturn (returnJson ("hall"));
        const struct
        {
            const char* id;
            const char* type;
            double fundamental;
        } pieces[] = { { "kick", "kick", 58.0 }, { "snare", "snare", 196.0 }, { "hat", "hihat", 400.0 } };
        for (const auto& piece : pieces)
        {
            kit.piece (pieceJson (piece.id, piece.type, { { "close", "close" }, { "oh", "oh" } }, { "std" }, 2, 2));
            // Two layers, two takes and two stems make eight files a piece, 24 in all, such as
            // Samples/kick/std/v1_r1_close.wav.
            for (int layer = 1; layer <= 2; ++layer)
                for (int take = 1; take <= 2; ++take)
                    for (const char* stem : { "close", "oh" })
                    {
                        const auto path = dir / "Samples" / piece.id / "std"
                                          / ("v" + std::to_string (layer) + "_r" + std::to_string (take) + "_" + stem + ".wav");
                        // Creates DIR too if it is missing, and accepts folders left by an earlier
                        // pass of the loop.
                        fs::create_directories (path.parent_path());
                        WavSpec spec;
                        spec.bits = 24;
                        spec.rate = 44100;
                        // 26460 frames at 44100 Hz last 0.6 s, by which time the decay is down to
                        // about 0.09.
                        writeWav (path.string(), { hit (piece.fundamental, 44100, 26460) }, spec);
                    }
        }
        writeTextFile ((dir / "demo.json").string(), kit.text());

        KitJsonBuilder wide ("Too Wide");
        // Buses b0 to b127, with no pieces and so no samples to write.
        for (int b = 0; b < 128; ++b)
            wide.bus (busJson ("b" + std::to_string (b)));
        writeTextFile ((dir / "wide.json").string(), wide.text());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
