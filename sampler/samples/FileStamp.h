// Size and modification time of a file: the identity the pool and the packs compare to notice a
// changed file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvek::sampler
{
struct FileStamp
{
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch

    bool operator== (const FileStamp&) const = default;
};

// Empty when the path cannot be queried.
std::optional<FileStamp> fileStampOf (const std::string& path);
} // namespace halvek::sampler
