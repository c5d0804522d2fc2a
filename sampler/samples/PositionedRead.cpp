// Regular-file descriptors and positioned reads.
#include "sampler/samples/PositionedRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::sampler
{
int openRegularFileDescriptor (const std::string& path)
{
    // Non-blocking so that a pipe put in place of a file cannot stall the open.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

std::size_t preadUpTo (int fd, void* buffer, std::size_t length, std::uint64_t offset)
{
    auto* out = static_cast<std::uint8_t*> (buffer);
    std::size_t got = 0;
    while (got < length)
    {
        const auto n = ::pread (fd, out + got, length - got, (off_t) (offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    return got;
}
} // namespace halvek::sampler
