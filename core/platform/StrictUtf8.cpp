// Strict UTF-8 checking and decoding.
#include "core/platform/StrictUtf8.h"

namespace halvek
{
namespace
{
// Calls back with each code point, or with -1 for a byte that starts no well-formed sequence.
template <typename Visit> void walk (const unsigned char* bytes, std::size_t size, Visit&& visit)
{
    std::size_t i = 0;
    while (i < size)
    {
        // The lead byte sets the length and the first bits. 0xC0 and 0xC1 are left out because
        // they could only begin overlong two-byte forms; a stray continuation byte or 0xF5 and up
        // keeps len at 0 and fails.
        const auto b = bytes[i];
        juce::uint32 c = 0;
        std::size_t len = 0;
        if (b < 0x80)
        {
            c = b;
            len = 1;
        }
        else if (b >= 0xC2 && b <= 0xDF)
        {
            c = b & 0x1Fu;
            len = 2;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            c = b & 0x0Fu;
            len = 3;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            c = b & 0x07u;
            len = 4;
        }
        bool ok = len > 0 && i + len <= size;
        for (std::size_t k = 1; ok && k < len; ++k)
        {
            ok = (bytes[i + k] & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            c = (c << 6) | (bytes[i + k] & 0x3Fu);
        }
        // The lead byte alone cannot rule these out: E0 80 80 is overlong, ED A0 80 is a
        // surrogate, and F4 90 80 80 gives 0x110000.
        if (ok)
            ok = !(len == 3 && c < 0x800) && !(len == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                 !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok)
        {
            visit (-1);
            // Only one byte is skipped, so a valid character after a broken sequence survives: E2
            // 82 41 gives -1, -1 and 'A'.
            ++i;
            continue;
        }
        visit ((long)c);
        i += len;
    }
}

} // namespace

bool isStrictUtf8 (const char* bytes, std::size_t size)
{
    bool ok = true;
    // Above zero refuses both the -1 of a malformed byte and a NUL.
    walk (reinterpret_cast<const unsigned char*> (bytes), size, [&] (long c) { ok = ok && c > 0; });
    return ok;
}

juce::String decodeStrictUtf8 (const char* bytes, std::size_t size)
{
    juce::String out;
    out.preallocateBytes (size + 8);
    walk (reinterpret_cast<const unsigned char*> (bytes), size,
          [&] (long c) { out += juce::String::charToString ((juce::juce_wchar) (c < 0 ? 0xFFFD : c)); });
    return out;
}
} // namespace halvek
