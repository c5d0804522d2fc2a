// Size and modification time of a file.
#include "sampler/samples/FileStamp.h"

#include <sys/stat.h>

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
} // namespace halvek::sampler
