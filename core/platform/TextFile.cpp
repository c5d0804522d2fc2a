// Bounded, checked whole-file text reads.
#include "core/platform/TextFile.h"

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
    std::string projected;
    projected.reserve ((std::size_t) text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        projected.push_back (*p < 0x80 ? (char) *p : (char) 0x80);
    return projected;
}
} // namespace halvek::platform
