// Bounded, checked whole-file reads of outside files.
#include "core/platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::platform
{
namespace
{
std::string systemProblem (const char* what, int error)
{
    return std::string (what) + ": " + std::strerror (error);
}

// Closes the descriptor however the read ends.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

WholeFile readWholeFile (const std::string& path, std::uint64_t maxBytes)
{
    WholeFile result;
    result.path = path;
    using Problem = WholeFile::Problem;
    const auto fail = [&result] (Problem kind, std::string problem)
    {
        result.kind = kind;
        result.problem = std::move (problem);
        return result;
    };
    if (path.empty() || path.find ('\0') != std::string::npos)
        return fail (Problem::missing, "no such file");

    // O_NONBLOCK: opening a FIFO must not wait for a writer. The kind is checked on the open
    // descriptor, so the file read is the file checked.
    Descriptor file;
    file.fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? fail (Problem::missing, "no such file")
                                                   : fail (Problem::unreadable, systemProblem ("cannot be opened", errno));
    struct stat info {};
    if (::fstat (file.fd, &info) != 0)
        return fail (Problem::unreadable, systemProblem ("cannot be read", errno));
    if (! S_ISREG (info.st_mode))
        return fail (Problem::notRegular, "not a regular file");
    const auto tooLarge = "larger than " + std::to_string (maxBytes) + " bytes";
    if (info.st_size < 0 || (std::uint64_t) info.st_size > maxBytes)
        return fail (Problem::tooLarge, tooLarge);

    // The size said is only a hint: the file may grow while it is read.
    std::string bytes;
    bytes.resize ((std::size_t) info.st_size + 1);
    std::size_t had = 0;
    for (;;)
    {
        if (had == bytes.size())
        {
            if (had > maxBytes)
                return fail (Problem::tooLarge, tooLarge);
            const auto oneMore = maxBytes < std::numeric_limits<std::uint64_t>::max() ? maxBytes + 1 : maxBytes;
            bytes.resize ((std::size_t) std::min<std::uint64_t> (oneMore, (std::uint64_t) had * 2 + 4096));
        }
        const auto got = ::read (file.fd, bytes.data() + had, bytes.size() - had);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail (Problem::unreadable, systemProblem ("cannot be read", errno));
        if (got == 0)
            break;
        had += (std::size_t) got;
    }
    if (had > maxBytes)
        return fail (Problem::tooLarge, tooLarge);
    bytes.resize (had);
    result.bytes = std::move (bytes);
    return result;
}

WholeFile readWholeFile (const juce::File& file, juce::int64 maxBytes)
{
    return readWholeFile (file.getFullPathName().toStdString(), (std::uint64_t) std::max<juce::int64> (0, maxBytes));
}

std::optional<juce::String> utf8Text (const std::string& bytes)
{
    const auto* data = bytes.data();
    auto size = bytes.size();
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }
    if (size > (std::size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return std::nullopt;
    return juce::String::fromUTF8 (data, (int) size);
}

std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto read = readWholeFile (file, maxBytes);
    if (! read.bytes.has_value())
        return std::nullopt;
    return utf8Text (*read.bytes);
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
