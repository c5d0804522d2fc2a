// A generated kit for mixer tests: a mono bus "close" and a stereo bus "oh", two returns "plate"
// and "hall", and two pieces ("kick", "snare") with one microphone on each bus. Every sample is a
// steady sine, so a level change shows as a ratio of RMS values.
#pragma once

#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace halvek::drums::testing
{
struct MixKit
{
    static constexpr double rate = 48000.0;
    static constexpr int sampleFrames = 96000; // 2 s: longer than any test renders
    static constexpr int kickNote = 36, snareNote = 38;
    static constexpr float amplitude = 0.25f;

    // Writes the kit into the folder "mixkit" of `root` (made here), beside whatever else the root
    // holds; answers the kit path.
    static std::string writeBeside (const std::filesystem::path& root)
    {
        std::filesystem::create_directories (root / "mixkit");
        return write (root / "mixkit");
    }

    // Writes "kit.json" and its samples into `folder`; answers the kit path.
    static std::string write (const std::filesystem::path& folder)
    {
        using namespace halvek::sampler::testing;
        KitJsonBuilder kit ("Mix Kit");
        kit.bus (busJson ("close", false)).bus (busJson ("oh", true));
        kit.addReturn (returnJson ("plate")).addReturn (returnJson ("hall"));
        kit.piece (pieceJson ("kick", "kick", {{"k_close", "close"}, {"k_oh", "oh"}}, {"std"}, 1, 1));
        kit.piece (pieceJson ("snare", "snare", {{"s_close", "close"}, {"s_oh", "oh"}}, {"std"}, 1, 1));
        kit.trigger (triggerJson ("kick", "kick")).trigger (triggerJson ("snare", "snare"));
        kit.mapping ("default", {{"kick", {kickNote}}, {"snare", {snareNote}}});
        const auto json = kit.json();
        const auto path = (folder / "kit.json").string();
        writeTextFile (path, json.dump (2));

        WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        int index = 0;
        for (const auto& piece : json.at ("pieces"))
            for (const auto& layer :
                 piece.at ("variants")[0].at ("articulations")[0].at ("alterations")[0].at ("layers"))
                for (const auto& robin : layer.at ("robins"))
                    for (const auto& [stem, file] : robin.at ("files").items())
                    {
                        const auto wav = folder / "Samples" / file.get<std::string>();
                        std::filesystem::create_directories (wav.parent_path());
                        // A frequency per file, each an exact number of cycles per 480 frames.
                        const double hz = 400.0 + 100.0 * index++;
                        std::vector<float> samples ((std::size_t)sampleFrames);
                        for (std::size_t f = 0; f < samples.size(); ++f)
                            samples[f] = amplitude * (float)std::sin (2.0 * 3.14159265358979323846 * hz *
                                                                      (double)f / rate);
                        writeWav (wav.string(), {samples}, spec);
                    }
        return path;
    }
};

// The RMS of frames [from, to) of a channel, in double precision.
inline double rms (const std::vector<float>& channel, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t f = from; f < to && f < channel.size(); ++f)
        sum += (double)channel[f] * channel[f];
    return to > from ? std::sqrt (sum / (double)(to - from)) : 0.0;
}
} // namespace halvek::drums::testing
