// Fuzzes the container readers: the index (trailer or pack header, sealed or not), entry lookup
// and kit text reading, over the input as a file.
#include "FuzzKey.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"
#include "kit/seal/ContentKeyRing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
// The input as a file without touching the disk: a memory file named through /proc.
struct MemoryFile
{
    explicit MemoryFile (const std::uint8_t* data, std::size_t size)
        : fd (::memfd_create ("kit", MFD_CLOEXEC))
    {
        if (fd >= 0 && ::write (fd, data, size) != ssize_t (size))
        {
            ::close (fd);
            fd = -1;
        }
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            ::close (fd);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string (fd); }
    int fd;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::sampler;
    static const bool keyAdded = []
    {
        addContentKey (halvek::fuzz::fuzzingKey());
        return true;
    }();
    (void) keyAdded;

    // The bytes as index bytes on their own.
    try
    {
        const auto index = parseKitFileIndex (std::string_view (reinterpret_cast<const char*> (data), size), size);
        findKitFileEntry (index, "KIT");
    }
    catch (const std::runtime_error&)
    {
    }

    // The bytes as a container file.
    const MemoryFile file (data, size);
    if (file.fd < 0)
        return 0;
    const auto path = file.path();
    if (const auto index = readKitFileIndex (path))
        for (const auto& entry : *index)
            readKitFileEntry (path, entry.name, nullptr);
    std::string error;
    readKitText (path, &error);
    readKitText (path + "/grooves\\a.mid", &error);
    kitFileHasGrooves (path);
    return 0;
}
