// Writes packed kit containers and sample packs that carry a kit index, for tests, fuzz seeds
// and tools. Entry data is stored as given (seal it first with kit/seal to store it sealed).
#pragma once

#include "kit/container/KitFileEntry.h"
#include "kit/seal/ContentKey.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halvek::sampler
{
// The index bytes: u32 count, then per entry u16 name length, name, u64 offset, u64 size.
std::string encodeKitFileIndex (const KitFileIndex& entries);

// The 24-byte ".hkit" trailer.
std::string encodeKitFileTrailer (std::uint64_t indexOffset, std::uint64_t indexLength);

// A 128-byte sample pack header ("HSMP", version, pack id, index location), not sealed.
std::string encodeSamplePackHeader (std::int32_t version, const std::array<std::uint8_t, 16>& packId,
                                    std::uint64_t indexOffset, std::uint64_t indexLength);

class KitContainerWriter
{
public:
    void addEntry (std::string name, std::string data);

    // Entry data back to back, the index (sealed with indexKey when given), then the trailer.
    std::string toKitFile (const ContentKey* indexKey = nullptr) const;

    // A sample pack: the 128-byte header (sealed with headerKey when given), the entry data and
    // then the index (sealed with indexKey when given); no trailer.
    std::string toSamplePack (const std::array<std::uint8_t, 16>& packId, std::int32_t version = 2,
                              const ContentKey* headerKey = nullptr, const ContentKey* indexKey = nullptr) const;

private:
    std::string dataAndIndex (std::uint64_t dataStart, const ContentKey* indexKey, std::uint64_t& indexOffset,
                              std::uint64_t& indexLength) const;

    struct Item
    {
        std::string name, data;
    };
    std::vector<Item> items;
};

// Writes bytes to a file, replacing it; false when it cannot be written.
bool writeBytesToFile (const std::string& path, const std::string& bytes);
} // namespace halvek::sampler
