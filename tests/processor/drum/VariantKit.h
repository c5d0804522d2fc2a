// A generated kit for variant and user-sample tests: a mono bus "close"; a kick (variant "std"),
// a snare with the variants "std" and "soft", and a user piece "pad" with one microphone and no
// variant of its own; a trigger and a note for each. Every sample is flat, at a level per variant,
// so a variant shows as a level ratio; the user sample written beside it is flat too.
#pragma once

#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace halvek::drums::testing
{
struct VariantKit
{
    static constexpr double rate = 48000.0;
    static constexpr int sampleFrames = 4800;
    static constexpr int kickNote = 36, snareNote = 38, padNote = 40;
    static constexpr int kick = 0, snare = 1, pad = 2; // piece indexes in kit order
    static constexpr float kickLevel = 0.1f, stdLevel = 0.2f, softLevel = 0.05f, userLevel = 0.3f;

    // Writes "kit.json" and its samples into `folder`, and "user.wav" beside them; answers the
    // kit path.
    static std::string write (const std::filesystem::path& folder)
    {
        using namespace halvek::sampler::testing;
        KitJsonBuilder kit ("Variant Kit");
        kit.bus (busJson ("close", false));
        kit.piece (pieceJson ("kick", "kick", {{"k_close", "close"}}, {"std"}, 1, 1));
        kit.piece (pieceJson ("snare", "snare", {{"s_close", "close"}}, {"std", "soft"}, 1, 1));
        kit.piece (pieceJson ("pad", "user", {{"p_close", "close"}}, {}, 1, 1));
        kit.trigger (triggerJson ("kick", "kick"))
            .trigger (triggerJson ("snare", "snare"))
            .trigger (triggerJson ("pad", "pad"));
        kit.mapping ("default", {{"kick", {kickNote}}, {"snare", {snareNote}}, {"pad", {padNote}}});
        const auto path = (folder / "kit.json").string();
        writeTextFile (path, kit.json().dump (2));
        for (const auto& [file, level] : {std::pair{"kick/std/v1_r1_k_close.wav", kickLevel},
                                          std::pair{"snare/std/v1_r1_s_close.wav", stdLevel},
                                          std::pair{"snare/soft/v1_r1_s_close.wav", softLevel}})
            flat (folder / "Samples" / file, level);
        flat (userSample (folder), userLevel);
        return path;
    }

    static std::filesystem::path userSample (const std::filesystem::path& folder)
    {
        return folder / "user.wav";
    }

    static void flat (const std::filesystem::path& path, float level)
    {
        std::filesystem::create_directories (path.parent_path());
        sampler::testing::WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        sampler::testing::writeWav (path.string(), {std::vector<float> ((std::size_t)sampleFrames, level)},
                                    spec);
    }
};
} // namespace halvek::drums::testing
