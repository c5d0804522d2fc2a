// The RIFF/WAVE parser: chunk walk, format check and conversion of every frame to float.
#include "sampler/samples/WavReader.h"

#include "sampler/samples/LittleEndian.h"
#include "sampler/samples/PcmConversion.h"
#include "sampler/samples/PositionedRead.h"
#include "sampler/samples/ReadWavFormat.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace halvek::sampler
{
namespace
{
// Loads a WAV file either as floats, one vector per channel, or as its stored bytes with the
// format and offset needed to find the frames in them. The float path is built on the stored one:
// the file is read whole into a buffer, its chunks are walked and checked, and only then are the
// channel vectors sized and filled. Offsets in a result count from the start of that buffer, so
// they mean something only alongside it.
enum class WholeRead { ok, cannotOpen, tooLarge, cannotRead };

// The whole of a regular file of at most `limit` bytes.
WholeRead readWholeFile (const std::string& path, std::uint64_t limit, WavReader::FileBytes& bytes)
{
    const int fd = openRegularFileDescriptor (path);
    if (fd < 0)
        return WholeRead::cannotOpen;
    const auto end = ::lseek (fd, 0, SEEK_END);
    auto result = WholeRead::ok;
    if (end < 0)
        result = WholeRead::cannotRead;
    else if ((std::uint64_t) end > limit)
        result = WholeRead::tooLarge;
    else
    {
        const auto size = (std::size_t) end;
        // A buffer passed in again is reallocated only for a larger file, so `size`, not
        // `capacity`, bounds the valid bytes.
        if (size > bytes.capacity)
        {
            bytes.data = std::make_unique_for_overwrite<std::uint8_t[]> (std::max<std::size_t> (size, 1));
            bytes.capacity = std::max<std::size_t> (size, 1);
        }
        bytes.size = size;
        // Reads from an explicit offset 0 because the seek above left the file position at the
        // end.
        if (! preadExactly (fd, bytes.data.get(), size, 0))
            result = WholeRead::cannotRead;
    }
    ::close (fd);
    return result;
}

bool isFourCc (const std::uint8_t* p, const char* id) { return std::memcmp (p, id, 4) == 0; }
} // namespace

WavReader::Result WavReader::open (const std::string& path, std::string* error)
{
    FileBytes bytes;
    auto result = openStored (path, bytes, error);
    if (! result.ok)
        return result;
    result.samples.resize ((std::size_t) result.channels);
    std::vector<float*> outputs;
    for (auto& channel : result.samples)
    {
        // Each channel gets its full length before its pointer is taken; resizing it later could
        // leave that pointer dangling.
        channel.resize ((std::size_t) result.frames);
        outputs.push_back (channel.data());
    }
    deinterleavePcm (bytes.data.get() + result.dataOffset, (int) result.frames, result.channels, result.bits,
                     result.floatFlag, outputs.data(), result.channels);
    return result;
}

WavReader::Result WavReader::openStored (const std::string& path, FileBytes& bytes, std::string* error)
{
    Result result;
    const auto failWith = [&] (const char* message) {
        if (error != nullptr)
            *error = path + ": " + message;
        return Result {};
    };

    switch (readWholeFile (path, maxFileBytes, bytes))
    {
        case WholeRead::cannotOpen: return failWith ("cannot open");
        case WholeRead::tooLarge: return failWith ("too large to read");
        case WholeRead::cannotRead: return failWith ("cannot read");
        case WholeRead::ok: break;
    }

    const std::uint8_t* file = bytes.data.get();
    const std::uint64_t size = bytes.size;
    if (size < 12 || ! isFourCc (file, "RIFF") || ! isFourCc (file + 8, "WAVE"))
        return failWith ("not a RIFF WAVE file");
    if (size < 20)
        return failWith ("no fmt chunk");

    int formatTag = 0, channels = 0, bits = 0;
    double rate = 0;
    std::uint64_t dataStart = 0, dataLength = 0;
    bool haveData = false;
    // `c` is 64-bit, so adding a 32-bit chunk size cannot wrap it back into the file.
    for (std::uint64_t c = 12; c + 8 <= size;)
    {
        const auto* header = file + c;
        const std::uint64_t chunkSize = le::u32 (header + 4);
        // A chunk that claims more than the file holds is cut to what is there: in 1000 bytes, a
        // header at 36 claiming 2000 yields 956. The loop condition keeps the subtraction from
        // going below zero.
        const auto usable = std::min (size - c - 8, chunkSize);
        const auto* body = header + 8;
        if (isFourCc (header, "fmt "))
        {
            if (usable >= 16)
            {
                formatTag = le::u16 (body);
                channels = le::u16 (body + 2);
                rate = le::u32 (body + 4);
                bits = le::u16 (body + 14);
                // The extensible format keeps the real tag in the first two bytes of its
                // subformat, at offset 24.
                if (formatTag == 0xFFFE && usable >= 26)
                    formatTag = le::u16 (body + 24);
            }
        }
        else if (isFourCc (header, "data"))
        {
            // The walk goes on past the data, so a format chunk may follow it; of several data
            // chunks the last counts.
            haveData = true;
            dataStart = c + 8;
            dataLength = usable;
        }
        // Chunks are padded to even length: a size of 5 advances 14 bytes.
        c += 8 + chunkSize + (chunkSize & 1);
    }

    // Also catches a format chunk under 16 bytes, which leaves these at zero, and keeps the frame
    // division below from dividing by zero.
    if (channels <= 0 || rate <= 0)
        return failWith ("no fmt chunk");
    if (! isTakeRate (rate))
        return failWith (takeRateProblem);
    if (! haveData)
        return failWith ("no data chunk");
    const bool isFloat = formatTag == 3 && bits == 32;
    if (! ((formatTag == 1 && (bits == 16 || bits == 24 || bits == 32)) || isFloat))
        return failWith ("unsupported sample format");

    const std::uint64_t frameBytes = (std::uint64_t) channels * (std::uint64_t) bits / 8;
    // A partial last frame is dropped: 956 bytes of 24-bit stereo, at 6 a frame, give 159 frames.
    result.frames = (std::int64_t) (dataLength / frameBytes);
    result.channels = channels;
    result.rate = rate;
    result.bits = bits;
    result.floatFlag = isFloat;
    result.dataOffset = (std::int64_t) dataStart;
    result.ok = true;
    return result;
}
} // namespace halvek::sampler
