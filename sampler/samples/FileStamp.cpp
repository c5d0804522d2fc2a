// Size and modification time of a file, and the regular-file-only open.
#include "sampler/samples/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::sampler
{
std::optional<FileStamp> fileStampOf (const std::string& path)
{
    struct stat st {};
    if (::stat (path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp { (std::uint64_t) st.st_size,
                       (std::int64_t) st.st_mtim.tv_sec * 1000000000LL + (std::int64_t) st.st_mtim.tv_nsec };
}

int openRegularFile (const std::string& path)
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
} // namespace halvek::sampler
