// Fuzzes the sample pack reader: the header parser and index entry reader on the raw bytes, then
// the whole open (regions, seal, index checks) and the decoding of the first blocks of each entry.
#include "fuzz/kitbox/FuzzKey.h"

#include "sampler/samples/BlockDecoding.h"
#include "sampler/samples/SamplesFile.h"

#include "kit/seal/ContentKeyRing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::sampler;
    static const bool keyAdded = [] {
        addContentKey (halvek::fuzz::fuzzingKey());
        return true;
    }();
    (void) keyAdded;

    // The bytes after a 4-byte count as an index on their own.
    try
    {
        SamplesFile::Cursor cursor { data, size, std::min<std::size_t> (size, 4) };
        while (cursor.position < size)
            SamplesFile::readIndexEntry (cursor);
    }
    catch (const std::runtime_error&)
    {
    }

    std::vector<std::uint8_t> header (data, data + std::min<std::size_t> (size, SamplesFile::headerSize));
    header.resize (SamplesFile::headerSize);
    try
    {
        SamplesFile::parseHeader (header.data(), header.size(), nullptr, nullptr);
    }
    catch (const std::runtime_error&)
    {
    }

    // The bytes as a pack file, kept in memory and named through /proc.
    const int fd = ::memfd_create ("pack", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write (fd, data, size) == (ssize_t) size)
    {
        try
        {
            const auto pack = SamplesFile::open ("/proc/self/fd/" + std::to_string (fd));
            DecodeScratch scratch;
            std::vector<float> left, right;
            for (const auto& entry : pack->entries())
                for (int k = 0; k < entry.blockCount() && k < 4; ++k)
                {
                    left.resize ((std::size_t) entry.framesPerBlock);
                    right.resize ((std::size_t) entry.framesPerBlock);
                    decodeBlock (scratch, *pack, entry, k, { left.data(), right.data() });
                }
        }
        catch (const std::runtime_error&)
        {
        }
    }
    ::close (fd);
    return 0;
}
