// Read-only descriptors for regular files and positioned reads on them: what every reader of
// pack and WAV bytes uses, so that no thread moves a shared file position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvek::sampler
{
// A read-only descriptor for a regular file (never a folder, pipe or device), or -1.
int openRegularFileDescriptor (const std::string& path);

// Reads at `offset` until `length` bytes arrived, the file ended or a read failed (interrupted
// reads are retried); returns the bytes read.
std::size_t preadUpTo (int fd, void* buffer, std::size_t length, std::uint64_t offset);

// Exactly `length` bytes at `offset`.
inline bool preadExactly (int fd, void* buffer, std::size_t length, std::uint64_t offset)
{
    return preadUpTo (fd, buffer, length, offset) == length;
}
} // namespace halvek::sampler
