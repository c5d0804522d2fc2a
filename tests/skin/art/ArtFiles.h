// Image files for art tests: PNG strips encoded by JUCE, and headers that claim sizes.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace halvek::test
{
// A strip whose pixel (x, y) has red x, green y and blue 7 (levels wrap at 256).
inline juce::Image gradientStrip (int width, int height, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x), static_cast<juce::uint8> (y), 7));
    return image;
}

inline std::string pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

inline std::string bigEndian32 (unsigned v)
{
    return { static_cast<char> (v >> 24), static_cast<char> (v >> 16), static_cast<char> (v >> 8), static_cast<char> (v) };
}

// A PNG signature and IHDR chunk claiming the size, with nothing after it.
inline std::string pngHeaderClaiming (unsigned width, unsigned height)
{
    return std::string ("\x89PNG\r\n\x1a\n", 8) + bigEndian32 (13) + "IHDR" + bigEndian32 (width) + bigEndian32 (height)
           + std::string ("\x08\x06\x00\x00\x00", 5) + bigEndian32 (0);
}

// A JPEG start, an APP0 segment and a baseline frame header claiming the size.
inline std::string jpegHeaderClaiming (unsigned width, unsigned height)
{
    const std::string app0 ("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    std::string sof ("\xff\xc0\x00\x11\x08", 5);
    sof += { static_cast<char> (height >> 8), static_cast<char> (height), static_cast<char> (width >> 8), static_cast<char> (width) };
    sof += std::string (12, '\x01');
    return std::string ("\xff\xd8", 2) + app0 + sof;
}

// The PNG with an ancillary chunk whose checksum is wrong inserted after its header chunk.
inline std::string pngWithBadChunk (const std::string& png)
{
    return png.substr (0, 33) + std::string ("\0\0\0\4pBIT\x08\x08\x08\x08\x7c\x08\x64\x88", 16) + png.substr (33);
}

inline std::string jpegBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality (1.0f);
    format.writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}
} // namespace halvek::test
