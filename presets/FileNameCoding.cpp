// File-name encoding of user preset names.
#include "presets/FileNameCoding.h"

#include "core/platform/StrictUtf8.h"

#include <cstring>

namespace halvek
{
namespace
{
// Maps names to and from a form without the characters that file systems reject, one code point at
// a time. Encoding and decoding share one walking loop and differ in the table function passed to
// it. The two switches must mirror each other: a look-alike added to one needs its partner in the
// other, or names would not come back as typed.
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
        // With the flag set, colon and slash share one look-alike, so "A:B" is stored like "A/B"
        // and decodes to "A/B".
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
    // Encoding never produces a plain colon, so one found here was not written by encodeOne.
    case ':':
        return colonAsSlash ? '/' : ':';
    default:
        return c;
    }
}

juce::String mapEach (const juce::String& text, bool colonAsSlash,
                      juce::juce_wchar (*map) (juce::juce_wchar, bool))
{
    juce::String out;
    // Steps by whole code points, so the character count stays the same, though the UTF-8 size may
    // grow: "/" takes one byte, its look-alike three.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out += juce::String::charToString (map (p.getAndAdvance(), colonAsSlash));
    return out;
}
} // namespace

juce::String encodeFileName (const char* utf8, size_t size, bool colonAsSlash)
{
    // Decoding comes first, so the table sees whole characters and not single bytes.
    return mapEach (decodeStrictUtf8 (utf8, size), colonAsSlash, encodeOne);
}

juce::String encodeFileName (const juce::String& text, bool colonAsSlash)
{
    // The pointer belongs to the text, which outlives this call, and the bytes end at the
    // terminating zero that strlen looks for.
    const auto* raw = text.toRawUTF8();
    return encodeFileName (raw, std::strlen (raw), colonAsSlash);
}

juce::String decodeFileName (const juce::String& text, bool colonAsSlash)
{
    return mapEach (text, colonAsSlash, decodeOne);
}
} // namespace halvek
