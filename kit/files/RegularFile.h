// Opens files that come from data or configuration: only regular files are opened (never a
// folder, FIFO or device, which could block or read forever), and closing is automatic.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace halvek
{
struct FileCloser
{
    void operator() (std::FILE* file) const
    {
        if (file != nullptr)
            std::fclose (file);
    }
};

using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The file opened for binary reading, or null when it cannot be opened or is no regular file.
UniqueFile openRegularFile (const std::string& path);

// The size of an open file; nullopt when it cannot be taken.
std::optional<std::uint64_t> openFileSize (std::FILE* file);
} // namespace halvek
