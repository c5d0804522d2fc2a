// Probing a path for a sample source.
#include "sampler/samples/ProbeSamplesPack.h"

#include "sampler/samples/LittleEndian.h"
#include "sampler/samples/PackIdHex.h"
#include "sampler/samples/PositionedRead.h"
#include "sampler/samples/SamplesFile.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::sampler
{
namespace
{
// Decides whether a path holds the samples of a source. An id is compared with the one in the
// pack's header; without an id, the path itself or the probe files inside it must exist. Every
// failure to open or read counts as no match.
bool exists (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0;
}

bool isFolder (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

} // namespace

std::optional<std::string> readPackIdText (const std::string& path)
{
    const int fd = openRegularFileDescriptor (path);
    if (fd < 0)
        return std::nullopt;
    std::uint8_t bytes[SamplesFile::probeSize];
    const bool complete = preadExactly (fd, bytes, sizeof bytes, 0);
    ::close (fd);
    // The length is tested first, so a short read never gets its unfilled bytes compared.
    if (! complete || std::memcmp (bytes, "HSMP", 4) != 0)
        return std::nullopt;
    const auto version = le::u32 (bytes + 4);
    if (version != 1 && version != 2)
        return std::nullopt;
    // The id fills bytes 12 to 27, so probeSize must be at least 28.
    return packIdHex (std::span<const std::uint8_t, 16> (bytes + 12, 16));
}

bool probeSamplesPack (const SampleSource& source, const std::string& path) noexcept
{
    try
    {
        if (path.empty())
            return false;
        // The id alone decides, and the probes are not looked at. An empty optional equals no
        // string, so an unreadable pack gives false.
        if (! source.id.empty())
            return readPackIdText (path) == source.id;
        if (source.probes.empty())
            return exists (path);
        if (! isFolder (path))
            return false;
        for (const auto& probe : source.probes)
            if (! exists (path + "/" + probe))
                return false;
        return true;
    }
    catch (...) // only allocation can throw here; a probe never fails loudly
    {
        return false;
    }
}
} // namespace halvek::sampler
