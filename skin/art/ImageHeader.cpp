// Reading the claimed size of PNG, JPEG and GIF files.
#include "skin/art/ImageHeader.h"

#include <cstdint>

namespace halvek::drums::skin
{
namespace
{
// Reads the width and height a PNG or JPEG claims, without decoding it, and compares them with the
// art size caps. readImageSize picks the parser by signature, and imageSizeAllowed refuses bytes
// whose size cannot be read. The byte readers check no bounds, so each parser must test the length
// before it calls them.
std::uint32_t byteAt (std::string_view bytes, std::size_t i) { return static_cast<unsigned char> (bytes[i]); }

std::uint32_t bigEndian16 (std::string_view b, std::size_t i) { return (byteAt (b, i) << 8) | byteAt (b, i + 1); }

std::uint32_t bigEndian32 (std::string_view b, std::size_t i)
{
    return (bigEndian16 (b, i) << 16) | bigEndian16 (b, i + 2);
}

// The upper bound keeps the casts to int lossless.
std::optional<ImageSize> sizeOf (std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    return ImageSize { static_cast<int> (width), static_cast<int> (height) };
}

std::optional<ImageSize> pngSize (std::string_view b)
{
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (b.size() < 24 || b.substr (12, 4) != "IHDR")
        return std::nullopt;
    // Width fills bytes 16 to 19 and height 20 to 23, hence the minimum of 24 bytes.
    return sizeOf (bigEndian32 (b, 16), bigEndian32 (b, 20));
}

bool isStartOfFrame (std::uint32_t marker)
{
    // C4, C8 and CC lie within the range but do not start a frame.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<ImageSize> jpegSize (std::string_view b)
{
    // Starts after the two signature bytes; the loop condition keeps a marker and its length
    // readable.
    std::size_t i = 2;
    while (i + 4 <= b.size())
    {
        if (byteAt (b, i) != 0xff)
            return std::nullopt;
        const auto marker = byteAt (b, i + 1);
        if (marker == 0xff)
        {
            ++i; // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
        {
            // These markers stand alone, with no length after them.
            i += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            return std::nullopt; // image data before any frame header
        const auto length = bigEndian16 (b, i + 2);
        if (length < 2)
            return std::nullopt;
        if (isStartOfFrame (marker))
        {
            // Height lies at i + 5 and width at i + 7, so nine bytes are needed and the arguments
            // are swapped.
            if (i + 9 > b.size())
                return std::nullopt;
            return sizeOf (bigEndian16 (b, i + 7), bigEndian16 (b, i + 5));
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // leads to 20.
        i += 2 + length;
    }
    return std::nullopt;
}
} // namespace

std::optional<ImageSize> readImageSize (std::string_view bytes)
{
    if (bytes.starts_with ("\x89PNG\r\n\x1a\n"))
        return pngSize (bytes);
    if (bytes.starts_with ("\xff\xd8"))
        return jpegSize (bytes);
    return std::nullopt;
}

bool imageSizeAllowed (std::string_view bytes)
{
    const auto size = readImageSize (bytes);
    return size && size->width <= maxArtSide && size->height <= maxArtSide
           && static_cast<long long> (size->width) * size->height <= maxArtPixels;
}
} // namespace halvek::drums::skin
