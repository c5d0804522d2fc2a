// Fuzzes the readers of downloaded parts and of kit files assembled from parts: the bytes as a
// part, as a parts table, and as a kit file whose table is read, reopened and committed final
// (which reads every listed part back).
#include "fuzz/kitbox/FuzzKey.h"

#include "content/downloads/KitFileSections.h"
#include "content/downloads/PartFormat.h"
#include "content/downloads/PartsFile.h"
#include "content/downloads/PartsTable.h"

#include "kit/seal/ContentKeyRing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::drums::content;
    const auto key = halvek::fuzz::fuzzingKey();
    static const bool keyAdded = [&]
    {
        halvek::sampler::addContentKey (key);
        return true;
    }();
    (void)keyAdded;
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);

    std::string error;
    parsePart (bytes, key, error);
    try
    {
        parsePartsTable (bytes);
    }
    catch (const std::runtime_error&)
    {
    }

    // A kit file is opened for writing by path: a file of this process's own in the temp folder,
    // removed when the fuzzer exits.
    struct TempFile
    {
        TempFile()
        {
            name = (std::filesystem::temp_directory_path() / "fuzz-kit-parts-XXXXXX").string();
            const int fd = ::mkstemp (name.data());
            if (fd >= 0)
                ::close (fd);
        }
        ~TempFile() { ::unlink (name.c_str()); }
        std::string name;
    };
    static const TempFile temp;
    const auto& path = temp.name;
    const int fd = ::open (path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0)
        return 0;
    const bool written = ::write (fd, data, size) == ssize_t (size);
    ::close (fd);
    if (!written)
        return 0;
    if (const auto table = readPartsTable (path))
    {
        try
        {
            auto file = PartsFile::open (path, key);
            // A header may name regions far past the input; a commit there would write a huge
            // sparse file.
            if (file.end() > size + 65536)
                return 0;
            std::vector<std::string> ids;
            for (const auto& entry : file.table())
                ids.push_back (entry.id);
            file.commit (true, ids);
        }
        catch (const std::runtime_error&)
        {
        }
    }
    return 0;
}
