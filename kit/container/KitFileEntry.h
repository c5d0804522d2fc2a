// One entry of a packed kit container's index: a named byte range of the container file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::sampler
{
struct KitFileEntry
{
    std::string name;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;

    friend bool operator== (const KitFileEntry&, const KitFileEntry&) = default;
};

// The entries in file order; names need not be unique (lookups take the first).
using KitFileIndex = std::vector<KitFileEntry>;
} // namespace halvek::sampler
