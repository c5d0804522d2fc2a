// Kits for the kit-file tests: a packed kit made by the test pack writer (samples of every stored
// format, a kit description, a groove and a content description), cut into parts, the parts'
// bytes by id, and every sample of a kit file decoded into whole channels.
#pragma once

#include "content/downloads/KitCutter.h"
#include "content/downloads/PartsFile.h"

#include "kit/container/KitText.h"
#include "kit/seal/Seal.h"
#include "sampler/samples/BlockDecoding.h"
#include "sampler/samples/SamplesFile.h"
#include "tests/sampler/samples/SampleFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace halvek::drums::content::test
{
using Channels = std::vector<std::vector<float>>;
using Decoded = std::map<std::string, Channels>;

inline const char* kitDescription = R"({"format": "halvek-kit", "version": 1, "name": "Fixture"})";

struct SourceKit
{
    std::vector<sampler::testing::PackSample> samples;
    std::map<std::string, std::string> files;

    // The oracle: what each sample must decode to (the writer's input, already quantised).
    Decoded expected() const
    {
        Decoded out;
        for (const auto& s : samples)
            out[s.name] = s.channels;
        return out;
    }
};

// Four samples of different formats, block sizes and lengths; `variant` changes one sample's
// content (the snare), so that two variants share every other part.
inline SourceKit sourceKit (int variant = 0)
{
    using namespace sampler::testing;
    SourceKit kit;
    kit.samples.push_back (packSample ("kick/close", 2, 12000, PackCodec::pcm, 24, false, 48000, 4096));
    kit.samples.push_back (
        packSample ("snare/top", 1, 9000 + 100 * variant, PackCodec::flac, 16, false, 44100, 2048));
    kit.samples.push_back (packSample ("hat/open", 2, 5000, PackCodec::pcm, 32, true, 48000, 1000));
    kit.samples.push_back (packSample ("tom/rack", 1, 7000, PackCodec::flac, 24, false, 96000, 4096));
    kit.files["kit"] = kitDescription;
    kit.files["grooves/rock.mid"] = std::string ("MThd\0\0\0\x06", 8);
    kit.files["content.json"] = R"({"label": "2.1", "version": 26, "notes": "kept"})";
    return kit;
}

inline std::vector<std::uint8_t> packedKit (const SourceKit& kit, const sampler::ContentKey* key)
{
    sampler::testing::PackWriter writer (2);
    writer.packId (sampler::testing::fixturePackId());
    for (const auto& sample : kit.samples)
        writer.add (sample);
    for (const auto& [name, bytes] : kit.files)
        writer.addFile (name, bytes);
    if (key != nullptr)
        writer.sealWith (*key);
    return writer.bytes();
}

inline Decoded decodeKitFile (const std::string& path)
{
    const auto pack = sampler::SamplesFile::open (path);
    Decoded out;
    sampler::DecodeScratch scratch;
    for (const auto& e : pack->entries())
    {
        Channels channels (e.channels, std::vector<float> ((std::size_t)e.frames));
        for (int k = 0; k < e.blockCount(); ++k)
        {
            sampler::ChannelOutputs outputs{};
            for (std::size_t c = 0; c < channels.size(); ++c)
                outputs[c] = channels[c].data() + (std::size_t)k * (std::size_t)e.framesPerBlock;
            EXPECT_TRUE (sampler::decodeBlock (scratch, *pack, e, k, outputs)) << e.name << " block " << k;
        }
        out[e.name] = std::move (channels);
    }
    return out;
}

inline std::string fileText (const std::string& kitPath, const std::string& name)
{
    std::string error;
    const auto text = sampler::readKitText (kitPath + "/" + name, &error);
    return text ? *text : "(" + error + ")";
}

// The text of the std::runtime_error the call throws; "(nothing thrown)" when it returns.
inline std::string thrownBy (const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

// The bytes of each part kitparts wrote, by id, in catalogue order.
struct CutParts
{
    std::vector<std::string> ids;
    std::map<std::string, std::string> bytes;

    static CutParts read (const juce::File& partsFolder, const CutKit& kit)
    {
        CutParts parts;
        for (const auto& part : kit.parts)
        {
            juce::MemoryBlock block;
            EXPECT_TRUE (partsFolder.getChildFile (juce::String (part.id) + ".hpart").loadFileAsData (block));
            parts.ids.push_back (part.id);
            parts.bytes[part.id] = std::string (static_cast<const char*> (block.getData()), block.getSize());
        }
        return parts;
    }
};

class KitFileTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override { sampler::addContentKey (key); }

    std::string path (const std::string& name) const
    {
        return env.root().getChildFile (juce::String (name)).getFullPathName().toStdString();
    }

    std::string writeKit (const std::string& name, const SourceKit& kit, const sampler::ContentKey* sealWith)
    {
        const auto bytes = packedKit (kit, sealWith);
        const auto target = path (name);
        EXPECT_TRUE (juce::File (target).replaceWithData (bytes.data(), bytes.size()));
        return target;
    }

    // Cuts the kit into parts of at most partSize bytes under a folder of its own.
    CutParts cut (const std::string& kitPath, const std::string& folder, std::uint64_t partSize = 40000)
    {
        CutOptions options;
        options.name = "Fixture";
        options.partSize = partSize;
        const auto parts = env.root().getChildFile (juce::String (folder));
        return CutParts::read (parts, cutKit (kitPath, parts, options));
    }

    // A new kit file at the path holding the first `count` parts, each committed.
    PartsFile startedWith (const std::string& work, const CutParts& parts, std::size_t count) const
    {
        auto file = PartsFile::create (work, "Fixture", key);
        for (std::size_t i = 0; i < count; ++i)
        {
            file.addPart (parts.ids[i], parts.bytes.at (parts.ids[i]));
            file.commit (false, {});
        }
        return file;
    }

    // Appends and commits each part from the first'th on, then commits the kit final.
    static void assemble (PartsFile& file, const CutParts& parts, std::size_t first = 0)
    {
        for (auto i = first; i < parts.ids.size(); ++i)
        {
            file.addPart (parts.ids[i], parts.bytes.at (parts.ids[i]));
            file.commit (false, {});
        }
        file.commit (true, parts.ids);
    }

    const sampler::ContentKey key = sampler::randomContentKey();
};
} // namespace halvek::drums::content::test
