// File-name encoding of user preset names.
#include "presets/FileNameCoding.h"

#include <cstring>

namespace halvek
{
namespace
{
constexpr juce::juce_wchar divisionSlash = 0x2215;
constexpr juce::juce_wchar reverseSolidus = 0x29F5;
constexpr juce::juce_wchar letterColon = 0xA789;
constexpr juce::juce_wchar asteriskOperator = 0x2217;
constexpr juce::juce_wchar fullwidthQuestion = 0xFF1F;
constexpr juce::juce_wchar doublePrime = 0x02BA;
constexpr juce::juce_wchar leftArrowhead = 0x02C2;
constexpr juce::juce_wchar rightArrowhead = 0x02C3;
constexpr juce::juce_wchar divides = 0x2223;

juce::juce_wchar encodeOne (juce::juce_wchar c, bool colonAsSlash)
{
    switch (c)
    {
    case '/':
        return divisionSlash;
    case '\\':
        return reverseSolidus;
    case ':':
        return colonAsSlash ? divisionSlash : letterColon;
    case '*':
        return asteriskOperator;
    case '?':
        return fullwidthQuestion;
    case '"':
        return doublePrime;
    case '<':
        return leftArrowhead;
    case '>':
        return rightArrowhead;
    case '|':
        return divides;
    default:
        return c;
    }
}

juce::juce_wchar decodeOne (juce::juce_wchar c, bool colonAsSlash)
{
    switch (c)
    {
    case divisionSlash:
        return '/';
    case reverseSolidus:
        return '\\';
    case letterColon:
        return ':';
    case asteriskOperator:
        return '*';
    case fullwidthQuestion:
        return '?';
    case doublePrime:
        return '"';
    case leftArrowhead:
        return '<';
    case rightArrowhead:
        return '>';
    case divides:
        return '|';
    case ':':
        return colonAsSlash ? '/' : ':';
    default:
        return c;
    }
}

// Decodes UTF-8 strictly: a byte that does not start a well-formed, shortest, non-surrogate
// sequence becomes U+FFFD and decoding goes on at the next byte.
juce::String decodeUtf8 (const unsigned char* bytes, size_t size)
{
    juce::String out;
    out.preallocateBytes (size + 8);
    size_t i = 0;
    while (i < size)
    {
        const auto b = bytes[i];
        juce::uint32 c = 0;
        size_t len = 0;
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
        for (size_t k = 1; ok && k < len; ++k)
        {
            ok = (bytes[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (bytes[i + k] & 0x3Fu);
        }
        if (ok)
            ok = !(len == 3 && c < 0x800) && !(len == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                 !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok)
        {
            out += juce::String::charToString ((juce::juce_wchar)0xFFFD);
            ++i;
            continue;
        }
        out += juce::String::charToString ((juce::juce_wchar)c);
        i += len;
    }
    return out;
}

juce::String mapEach (const juce::String& text, bool colonAsSlash,
                      juce::juce_wchar (*map) (juce::juce_wchar, bool))
{
    juce::String out;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out += juce::String::charToString (map (p.getAndAdvance(), colonAsSlash));
    return out;
}
} // namespace

juce::String encodeFileName (const char* utf8, size_t size, bool colonAsSlash)
{
    return mapEach (decodeUtf8 (reinterpret_cast<const unsigned char*> (utf8), size), colonAsSlash,
                    encodeOne);
}

juce::String encodeFileName (const juce::String& text, bool colonAsSlash)
{
    const auto* raw = text.toRawUTF8();
    return encodeFileName (raw, std::strlen (raw), colonAsSlash);
}

juce::String decodeFileName (const juce::String& text, bool colonAsSlash)
{
    return mapEach (text, colonAsSlash, decodeOne);
}
} // namespace halvek
