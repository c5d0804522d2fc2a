// Reading a WAV file's channel count and rate from its first bytes.
#include "sampler/samples/ReadWavFormat.h"

#include "sampler/samples/LittleEndian.h"
#include "sampler/samples/PositionedRead.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace halvek::sampler
{
// Walks the RIFF chunks within the bytes read until it meets the format chunk. The rate is
// returned as stored, without the isTakeRate test.
WavFormat readWavFormat (const std::string& path)
{
    std::vector<std::uint8_t> bytes (4096);
    const int fd = openRegularFileDescriptor (path);
    if (fd < 0)
        return {};
    const auto got = preadUpTo (fd, bytes.data(), bytes.size(), 0);
    ::close (fd);
    if (got < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    for (std::size_t c = 12; c + 8 <= got;)
    {
        // Held in 64 bits so that adding the header and padding to a size near 4 GiB does not wrap
        // at 32 bits.
        const std::uint64_t chunkSize = le::u32 (bytes.data() + c + 4);
        if (std::memcmp (bytes.data() + c, "fmt ", 4) == 0 && c + 8 + 16 <= got)
            return { le::u16 (bytes.data() + c + 10), (double) le::u32 (bytes.data() + c + 12) };
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        c += 8 + chunkSize + (chunkSize & 1);
    }
    return {};
}
} // namespace halvek::sampler
