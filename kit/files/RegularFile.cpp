// Regular-file opening on POSIX: open without blocking, check the kind, then hand to stdio.
#include "kit/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek
{
UniqueFile openRegularFile (const std::string& path)
{
    if (path.empty() || path.find ('\0') != std::string::npos)
        return nullptr;

    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is dropped once the file
    // is known to be regular.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return nullptr;
    }
    const int flags = ::fcntl (fd, F_GETFL);
    if (flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (fd);
        return nullptr;
    }
    auto* file = ::fdopen (fd, "rb");
    if (file == nullptr)
    {
        ::close (fd);
        return nullptr;
    }
    return UniqueFile (file);
}

std::optional<std::uint64_t> openFileSize (std::FILE* file)
{
    if (file == nullptr)
        return std::nullopt;
    struct stat info {};
    if (::fstat (::fileno (file), &info) != 0 || info.st_size < 0)
        return std::nullopt;
    return std::uint64_t (info.st_size);
}
} // namespace halvek
