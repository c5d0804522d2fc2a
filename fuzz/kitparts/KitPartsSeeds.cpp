// Writes the seed corpus of the kit parts fuzzer: parts with sample and file records (index plain
// and sealed with the fuzzing key), a parts table, and kit files assembled from them, sealed with
// the fuzzing key. Usage: kitparts_seeds FOLDER
#include "fuzz/kitbox/FuzzKey.h"

#include "content/downloads/KitFileSections.h"
#include "content/downloads/PartDigest.h"
#include "content/downloads/PartWriter.h"
#include "content/downloads/PartsFile.h"

#include "sampler/samples/SamplesFile.h"
#include "sampler/samples/testing/PackWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
void put (const std::string& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace halvek::drums::content;
    using namespace halvek::sampler::testing;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kitparts_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const auto key = halvek::fuzz::fuzzingKey();

    // Entries as the pack reader gives them, with their stored bytes.
    PackWriter pack (2);
    for (const auto codec : {PackCodec::pcm, PackCodec::flac})
    {
        PackSample s;
        s.name = codec == PackCodec::flac ? "snare" : "kick";
        s.codec = codec;
        s.framesPerBlock = 64;
        s.channels = {decayingSine (150, 440.0, 48000, 0.5f, 0.002)};
        pack.add (s);
    }
    const auto packPath = folder + "/.pack";
    pack.writeTo (packPath);
    const auto samples = halvek::sampler::SamplesFile::open (packPath);
    std::remove (packPath.c_str());

    std::vector<std::string> parts;
    for (const auto* indexKey : {static_cast<const halvek::sampler::ContentKey*> (nullptr), &key})
    {
        PartWriter writer;
        writer.addFile ("kit", "{\"format\": \"halvek-kit\"}");
        for (const auto& e : samples->entries())
        {
            std::string data (e.dataLength, '\0');
            samples->readAt (samples->dataRegionOffset() + e.dataOffset, data.data(), data.size());
            writer.addSample (e, data);
        }
        parts.push_back (std::move (writer).finish (indexKey));
    }
    put (folder + "/plain.hpart", parts[0]);
    put (folder + "/sealed.hpart", parts[1]);
    put (folder + "/table", partsTableBytes ({{"a", 135, 20, true}, {"b", 155, 30, false}}));

    auto file = PartsFile::create (folder + "/final.hkit", "Kit", key);
    for (const auto& part : parts)
    {
        file.addPart (sha256Hex (part), part);
        file.commit (false, {});
    }
    auto partial = PartsFile::create (folder + "/partial.hkit", "Kit", key);
    partial.addPart (sha256Hex (parts[0]), parts[0]);
    partial.commit (false, {});
    file.commit (true, {sha256Hex (parts[0]), sha256Hex (parts[1])});
    return 0;
}
