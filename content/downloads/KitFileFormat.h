// The records of a kit file assembled from downloaded parts: its parts table, its header fields
// and what one downloaded part (".hpart") holds, with the limits every reader of them keeps.
#pragma once

#include "sampler/samples/SamplesFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums::content
{
// A part is held whole in memory while it is fetched and appended.
inline constexpr std::uint64_t maxPartBytes = 512ull * 1024 * 1024;
// The index of one part, and a parts table, are read whole.
inline constexpr std::uint64_t maxPartIndexBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t maxPartsTableBytes = 64ull * 1024 * 1024;

inline constexpr std::string_view partMagic = "HKITPART";
inline constexpr std::uint64_t partTrailerSize = 24;
inline constexpr std::uint64_t kitFileHeaderSize = 128;

// One record of the parts table, in the order the parts were appended.
struct PartsEntry
{
    std::string id;
    std::uint64_t offset = 0; // of the part in the kit file
    std::uint64_t length = 0;
    bool committed = false; // part of the kit's installed content

    friend bool operator== (const PartsEntry&, const PartsEntry&) = default;
};

using PartsTable = std::vector<PartsEntry>;

// The 128-byte header's fields, as the pack reader reads them; a kit file assembled from parts
// is version 2 and sealed (the sealed bit is set when the header is written).
using KitFileHeader = sampler::SamplesFile::Header;

// What one part describes: its samples (data offsets counted from the start of the part) and its
// files (offsets from the start of the part), each in stored order.
struct PartContents
{
    struct FileRecord
    {
        std::string name;
        std::uint64_t offset = 0, length = 0;

        friend bool operator== (const FileRecord&, const FileRecord&) = default;
    };

    std::vector<sampler::SamplesFile::Entry> samples;
    std::vector<FileRecord> files;
};

// Where a part's index lies, from its trailer.
struct PartIndexSpan
{
    std::uint64_t position = 0, length = 0;
};
} // namespace halvek::drums::content
