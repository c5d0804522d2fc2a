// Writes a packed kit: one sample pack (version 2) whose header also locates the index of the kit's
// files (its description, content record and skin), so the one file is the kit and its samples.
// Everything goes to a temporary file beside the target, which takes the target's place only once
// it is complete; a writer destroyed before that removes it.
#pragma once

#include "tools/kitimport/SampleEncoding.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
class PackedKitWriter
{
public:
    // Throws std::runtime_error "target: cannot be written" when no file can be made beside it.
    explicit PackedKitWriter (std::filesystem::path target);
    ~PackedKitWriter();

    PackedKitWriter (const PackedKitWriter&) = delete;
    PackedKitWriter& operator= (const PackedKitWriter&) = delete;

    // Appends a sample's blocks to the data region. Throws "target: cannot be written".
    void addSample (EncodedSample sample);
    // A file of the kit ("kit", "content.json", "skin/skin.json" ...), written by finish.
    void addFile (std::string name, std::string bytes);

    // The pack id of the samples added so far: a hash of their content stamps.
    std::array<std::uint8_t, 16> packId() const;

    // Writes the sample index, the kit's files, their index and the header, then puts the file in
    // the target's place (replacing a file there). Throws "target: problem".
    void finish();

private:
    void write (const void* data, std::size_t size);
    [[noreturn]] void fail (const std::string& problem) const;

    std::filesystem::path target, temporary;
    int descriptor = -1;
    std::uint64_t written = 0;
    std::vector<sampler::testing::PackEntryFields> entries;
    struct File
    {
        std::string name, bytes;
    };
    std::vector<File> files;
    bool done = false;
};
} // namespace halvek::tools::kitimport
