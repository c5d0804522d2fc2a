// Bounded, checked whole-file text reads.
#include "core/platform/TextFile.h"

#include <cstdint>
#include <cstring>

#include <sys/stat.h>

namespace halvek::platform
{
std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size > maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxBytes)
        return std::nullopt;

    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = (int) bytes.getSize();
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (data, size))
        return std::nullopt;
    return juce::String::fromUTF8 (data, size);
}

std::string asciiProjection (const juce::String& text)
{
    // Decoded as JUCE's parsers read characters (CharPointer_UTF8::getAndAdvance): a lead byte's
    // high bits ask for up to three continuation bytes, and the first byte that is not one ends
    // the character and is read next. A 0 byte is never a continuation, so this stops at the end.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto size = std::strlen (text.toRawUTF8());
    std::string projected;
    projected.reserve (size);
    for (std::size_t i = 0; i < size;)
    {
        std::uint32_t n = bytes[i++];
        if (n >= 0x80)
        {
            std::uint32_t mask = 0x7f, bit = 0x40;
            int extra = 0;
            while ((n & bit) != 0 && bit > 0x8)
            {
                mask >>= 1;
                ++extra;
                bit >>= 1;
            }
            n &= mask;
            for (; extra > 0 && i < size && (bytes[i] & 0xc0) == 0x80; --extra)
                n = (n << 6) | (bytes[i++] & 0x3f);
        }
        projected.push_back (n < 0x80 ? (char) n : (char) 0x80);
    }
    return projected;
}
} // namespace halvek::platform
