// Writes the seed corpus of the container and natural-facts fuzzers into the folder given as the
// only argument (subfolders kit_container and natural_facts). Seeds are reproducible.
#include "FuzzKey.h"

#include "kit/container/KitContainerWriter.h"
#include "kit/facts/NaturalFactsWriter.h"
#include "kit/seal/SealEnvelope.h"

#include <filesystem>
#include <iostream>

using namespace halvek::sampler;

namespace
{
// Builds containers, packs, a sealed text and natural-facts files in memory and writes each into
// the subfolder of its fuzzer. Two helpers supply the same sample kit and sample piece to several
// seeds, which then differ in wrapping and sealing. The pack id, the key and the numbers handed to
// seal are constants, so no seed depends on a random value drawn here.
const std::array<std::uint8_t, 16> packId { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

KitContainerWriter sampleKit()
{
    KitContainerWriter writer;
    writer.addEntry ("kit", "{\"format\":\"halvek-kit\",\"version\":1}");
    writer.addEntry ("grooves/a.mid", "MThd");
    writer.addEntry ("natural.hnat", "HNAT");
    return writer;
}

// Fills two profiles of a single cell, one with eleven values running from 0 to 255 and one with
// just two, so both a long and a short list get encoded.
PieceFacts samplePiece()
{
    PieceFacts piece;
    piece.fingerprint = 0x1234;
    piece.reference = 0.5;
    CellFacts cell;
    cell.duration = 0.25f;
    cell.profiles[0] = { 1.0f, { 0, 2, 4, 8, 16, 32, 64, 128, 200, 254, 255 } };
    cell.profiles[1] = { 0.5f, { 0, 1 } };
    piece.cells = { cell };
    return piece;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kitbox_seeds FOLDER\n";
        return 1;
    }
    const std::filesystem::path root (argv[1]);
    const auto containers = root / "kit_container";
    const auto facts = root / "natural_facts";
    std::filesystem::create_directories (containers);
    std::filesystem::create_directories (facts);
    // A failed write is reported and the remaining seeds are still attempted.
    auto put = [] (const std::filesystem::path& path, const std::string& bytes)
    {
        if (! writeBytesToFile (path.string(), bytes))
            std::cerr << "cannot write " << path << "\n";
    };

    // The container fuzzer adds this same key to its ring; under another key the sealed seeds
    // would not open there.
    const auto key = halvek::fuzz::fuzzingKey();
    put (containers / "plain.hkit", sampleKit().toKitFile());
    put (containers / "empty.hkit", KitContainerWriter().toKitFile());
    put (containers / "pack.hsamples", sampleKit().toSamplePack (packId));
    put (containers / "sealed-header.hsamples", sampleKit().toSamplePack (packId, 2, &key));
    {
        KitContainerWriter writer;
        // Only the entry's content is sealed here; toKitFile gets no key.
        writer.addEntry ("kit", seal ("{\"format\":\"halvek-kit\"}", key, 7));
        put (containers / "sealed-entry.hkit", writer.toKitFile());
    }
    {
        // Index sealed under a fixed key id, so the seed is the same on every run.
        const std::string entry = "{}";
        // The file is put together by hand: the entry takes bytes 0 and 1, the sealed index starts
        // at offset 2, and the trailer records that offset with the sealed length, not the plain
        // one.
        const auto index = seal (encodeKitFileIndex ({ { "kit", 0, entry.size() } }), key, 11);
        put (containers / "sealed-index.hkit", entry + index + encodeKitFileTrailer (entry.size(), index.size()));
    }
    // A sealed text on its own, with no container around it.
    put (containers / "sealed-text.json", seal ("{\"format\":\"halvek-kit\"}", key, 13));

    put (facts / "empty.hnat", encodeNaturalFacts ({}));
    put (facts / "one-drum.hnat", encodeNaturalFacts ({ { "kick/-", samplePiece() } }));
    put (facts / "two-drums.hnat", encodeNaturalFacts ({ { "kick/-", samplePiece() }, { "snare/rim", samplePiece() } }));
    return 0;
}
