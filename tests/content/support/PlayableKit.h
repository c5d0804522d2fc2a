// A product kit that plays: the render tests' kit (kick, crash and hi-hat on a close and an
// overhead bus) as a packed kit, a version-2 sample pack that carries its own description and
// content record, its takes as decaying tones. What a content server would cut into parts.
#pragma once

#include "tests/sampler/render/RenderFixture.h"
#include "tests/sampler/samples/SampleFixtures.h"

#include <juce_core/juce_core.h>

namespace halvek::test
{
// Writes the kit named `name` to `file`; the description's sample paths are the pack's entries.
inline void writePlayableKit (const juce::File& file, const std::string& name,
                              const std::string& label = "1.0")
{
    using namespace sampler::testing;
    auto json = RenderKit::document();
    json["name"] = name;
    PackWriter writer (2);
    int tone = 0;
    for (const auto& piece : json.at ("pieces"))
        for (const auto& articulation : piece.at ("variants")[0].at ("articulations"))
            for (const auto& layer : articulation.at ("alterations")[0].at ("layers"))
                for (const auto& robin : layer.at ("robins"))
                    for (const auto& [stem, path] : robin.at ("files").items())
                    {
                        // Each take a tone of its own length, so that every take sounds different.
                        writer.add (packSample (path.get<std::string>(), 1,
                                                RenderKit::sampleFrames - 997 * tone++, PackCodec::flac, 24,
                                                false, RenderKit::rate, 4096));
                    }
    writer.addFile ("kit", json.dump (2));
    writer.addFile ("content.json", R"({"version": 26, "label": ")" + label + R"("})");
    const auto bytes = writer.bytes();
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData (bytes.data(), bytes.size()))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
}
} // namespace halvek::test
