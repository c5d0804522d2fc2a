// Reading the ".hmovie" header and its frame records.
#include "editor/movie/MovieData.h"

#include <algorithm>
#include <cstring>

namespace halvek
{
namespace
{
// Reads a movie from a byte buffer without copying it. The constructor checks the header and
// records the first problem it finds as text, and that text is what makes the movie invalid. Frame
// requests then walk the length-prefixed records from the next unread offset and index each one
// once, so repeated requests are plain lookups. When the data runs out the walk stops for good.
// Integers are put together byte by byte, which works for any alignment and host byte order.
std::uint32_t readU32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}
} // namespace

MovieData::MovieData (const void* data, std::size_t size) : bytes (static_cast<const std::uint8_t*> (data)), byteCount (size)
{
    if (bytes == nullptr || byteCount < headerBytes)
    {
        problemText = "shorter than the " + std::to_string (headerBytes) + "-byte header (" + std::to_string (byteCount)
                      + " bytes)";
        byteCount = bytes == nullptr ? 0 : byteCount;
        return;
    }
    if (std::memcmp (bytes, "HMV1", 4) != 0)
    {
        problemText = "not a movie (no HMV1 magic)";
        return;
    }
    frames = readU32 (bytes + 4);
    fps = std::max<std::uint32_t> (1, readU32 (bytes + 8));
    pictureWidth = (std::int32_t) readU32 (bytes + 12);
    pictureHeight = (std::int32_t) readU32 (bytes + 16);

    // Each frame needs at least its 4-byte length: a count the rest cannot hold is not believed.
    const auto rest = byteCount - headerBytes;
    // Multiplied in 64 bits because 1073741824 frames times 4 would wrap to 0 in 32 bits and pass
    // the check.
    if ((std::uint64_t) frames * 4 > rest)
    {
        problemText = "the header promises " + std::to_string (frames) + " frames but only " + std::to_string (rest)
                      + " bytes follow it";
        frames = 0;
        return;
    }
    // Read as signed, counts above 2147483647 are refused too, so a valid count fits an int.
    if ((std::int32_t) frames <= 0)
        problemText = "no frames";
    else if (pictureWidth <= 0 || pictureHeight <= 0)
        problemText = "picture size " + std::to_string (pictureWidth) + " x " + std::to_string (pictureHeight)
                      + " is not positive";
}

MovieData::Frame MovieData::frame (std::size_t i)
{
    if (!isValid())
        return {};
    while (index.size() <= i && !atEnd)
    {
        // Cannot wrap: the offset moves on only by lengths that were checked to fit.
        const auto left = byteCount - nextOffset;
        if (left < 4)
        {
            atEnd = true;
            // Running out after the last promised frame is a normal end and leaves no text.
            if (index.size() < frames)
                endText = "frame " + std::to_string (index.size()) + " of " + std::to_string (frames)
                          + " is missing: the data ends at byte " + std::to_string (nextOffset);
            break;
        }
        const auto length = (std::size_t) readU32 (bytes + nextOffset);
        // Compared by subtraction, so a huge length cannot overflow a sum. With 10 bytes left, 6
        // can follow the length field and a claim of 7 ends the index.
        if (length > left - 4)
        {
            atEnd = true;
            endText = "frame " + std::to_string (index.size()) + " claims " + std::to_string (length)
                      + " bytes but only " + std::to_string (left - 4) + " are left";
            break;
        }
        index.push_back ({bytes + nextOffset + 4, length});
        nextOffset += 4 + length;
    }
    return i < index.size() ? index[i] : Frame{};
}
} // namespace halvek
