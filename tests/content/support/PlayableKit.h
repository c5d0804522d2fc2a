// A product kit that plays: the render tests' kit (kick, crash and hi-hat on a close and an
// overhead bus) as a packed kit, a version-2 sample pack that carries its own description and
// content record, its takes as decaying tones. What a content server would cut into parts.
#pragma once

#include "content/downloads/KitCutter.h"
#include "kit/seal/ContentKey.h"
#include "tests/sampler/render/RenderFixture.h"
#include "tests/sampler/samples/SampleFixtures.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace halvek::test
{
// Writes the kit named `name` to `file`; the description's sample paths are the pack's entries.
// Its content record is `record` when given, else the content version and the label.
inline void writePlayableKit (const juce::File& file, const std::string& name,
                              const std::string& label = "1.0", const std::string& record = {})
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
    writer.addFile ("content.json",
                    record.empty() ? R"({"version": 26, "label": ")" + label + R"("})" : record);
    const auto bytes = writer.bytes();
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData (bytes.data(), bytes.size()))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
}

// The content server's folder for the kit: cut into parts of at most 40000 bytes under
// folder/parts, with folder/content-v26.json listing it.
inline drums::content::CutKit servePlayableKit (const juce::File& folder, const std::string& name,
                                                const std::string& label = "1.0")
{
    const auto source =
        folder.getSiblingFile (folder.getFileName() + "-source").getChildFile (name + ".hkit");
    writePlayableKit (source, name, label);
    drums::content::CutOptions options;
    options.name = name;
    options.partSize = 40000;
    auto cut = drums::content::cutKit (source.getFullPathName().toStdString(), folder.getChildFile ("parts"),
                                       options);
    if (!folder.getChildFile ("content-v26.json")
             .replaceWithText (juce::String (drums::content::catalogueWithEntry ({}, options, cut))))
        ADD_FAILURE() << "cannot write the catalogue in " << folder.getFullPathName();
    return cut;
}

// A random content key in a key file, which HALVEK_CONTENT_KEY_FILE names while this lives.
class ContentKeyFile
{
public:
    explicit ContentKeyFile (const juce::File& file) : path (file)
    {
        const auto bytes = sampler::randomContentKey().toBytes();
        if (!file.replaceWithData (bytes.data(), bytes.size()))
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
        ::setenv ("HALVEK_CONTENT_KEY_FILE", file.getFullPathName().toRawUTF8(), 1);
    }
    ~ContentKeyFile() { ::unsetenv ("HALVEK_CONTENT_KEY_FILE"); }
    ContentKeyFile (const ContentKeyFile&) = delete;
    ContentKeyFile& operator= (const ContentKeyFile&) = delete;

private:
    juce::File path;
};
} // namespace halvek::test
