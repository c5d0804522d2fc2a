// Validation of JUCE's binary value-tree stream format: strings are NUL-terminated UTF-8, counts
// are "compressed ints" (a length byte, bit 7 = negative, then up to four little-endian bytes),
// values are a compressed byte count, a type marker and the payload.
#include "core/state/ValueTreeStreamCheck.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace halvek
{
namespace
{
enum Marker : std::uint8_t
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8,
    undefinedMarker = 9,
};

struct Problem
{
    std::string text;
};

class Walker
{
public:
    Walker (const std::uint8_t* d, std::size_t n) : data (d), end (n) {}

    void tree (int depth)
    {
        if (depth > maxValueTreeDepth)
            fail ("nesting deeper than " + std::to_string (maxValueTreeDepth));
        const auto type = string();
        if (type.empty())
            fail ("a tree without a type");
        noteName (type);

        const auto properties = count ("property count");
        if ((std::size_t) properties > maxValueTreeProperties)
            fail ("more than " + std::to_string (maxValueTreeProperties) + " properties in one tree");
        std::vector<std::string_view> names;
        names.reserve ((std::size_t) properties);
        for (std::int64_t i = 0; i < properties; ++i)
        {
            names.push_back (string());
            if (names.back().empty())
                fail ("a property without a name");
            noteName (names.back());
            value (depth);
        }
        // JUCE never writes a name twice in one tree; reading one would compare the two values.
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            fail ("a repeated property name");

        const auto children = count ("child count");
        for (std::int64_t i = 0; i < children; ++i)
            tree (depth + 1);
    }

    std::size_t position() const { return pos; }

private:
    [[noreturn]] void fail (const std::string& what) const
    {
        throw Problem { what + " at byte " + std::to_string (pos) };
    }

    std::size_t left() const { return end - pos; }

    // Names are counted before JUCE would intern them.
    void noteName (std::string_view name)
    {
        if (names.insert (name).second && names.size() > maxValueTreeNames)
            fail ("more than " + std::to_string (maxValueTreeNames) + " different names");
    }

    std::uint8_t byte()
    {
        if (left() < 1)
            fail ("data ends early");
        return data[pos++];
    }

    std::string_view string()
    {
        const auto* start = data + pos;
        const auto* nul = static_cast<const std::uint8_t*> (std::memchr (start, 0, left()));
        if (nul == nullptr)
            fail ("unterminated text");
        const auto length = (std::size_t) (nul - start);
        requireUtf8 (start, length);
        pos += length + 1;
        return { reinterpret_cast<const char*> (start), length };
    }

    // JUCE builds its strings from these bytes without checking them, and walking a broken
    // sequence later can read past its end.
    void requireUtf8 (const std::uint8_t* bytes, std::size_t length) const
    {
        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes), (int) length))
            fail ("text that is not UTF-8");
    }

    std::int64_t compressedInt()
    {
        const auto sizeByte = byte();
        const int bytes = sizeByte & 0x7f;
        if (bytes > 4)
            fail ("a number wider than four bytes");
        if ((std::size_t) bytes > left())
            fail ("data ends early");
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= (std::uint32_t) data[pos++] << (8 * i);
        const auto magnitude = (std::int64_t) (std::int32_t) value;
        return (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
    }

    // A count of items that each take at least one byte: never more than the bytes left.
    std::int64_t count (const char* what)
    {
        const auto n = compressedInt();
        if (n < 0)
            fail (std::string ("negative ") + what);
        if ((std::uint64_t) n > left())
            fail (std::string (what) + " larger than the data");
        return n;
    }

    void value (int depth)
    {
        const auto size = compressedInt();
        if (size < 0)
            fail ("negative value size");
        if (size == 0)
            return;
        if ((std::uint64_t) size > left())
            fail ("value larger than the data");

        const auto valueEnd = pos + (std::size_t) size;
        const auto marker = byte();
        const auto payload = (std::size_t) size - 1;
        switch (marker)
        {
            case intMarker: expectPayload (payload, 4); break;
            case int64Marker:
            case doubleMarker: expectPayload (payload, 8); break;
            case trueMarker:
            case falseMarker:
            case undefinedMarker: expectPayload (payload, 0); break;
            case arrayMarker:
            {
                if (depth + 1 > maxValueTreeDepth)
                    fail ("nesting deeper than " + std::to_string (maxValueTreeDepth));
                const auto elements = count ("array size");
                for (std::int64_t i = 0; i < elements; ++i)
                    value (depth + 1);
                break;
            }
            case stringMarker:
                // JUCE reads the payload up to its first NUL, so only that part must be text.
                requireUtf8 (data + pos, strnlen (reinterpret_cast<const char*> (data + pos), payload));
                pos += payload;
                break;
            default: pos += payload; break; // binary data and unknown kinds are skipped whole
        }
        if (pos != valueEnd)
            fail ("value size does not match its content");
    }

    void expectPayload (std::size_t payload, std::size_t wanted)
    {
        if (payload != wanted)
            fail ("value of the wrong size");
        pos += payload;
    }

    const std::uint8_t* data;
    std::size_t end;
    std::size_t pos = 0;
    std::unordered_set<std::string_view> names;
};
} // namespace

std::optional<std::string> checkValueTreeStream (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return "empty data";
    Walker walker (static_cast<const std::uint8_t*> (data), size);
    try
    {
        walker.tree (1);
    }
    catch (const Problem& problem)
    {
        return problem.text;
    }
    if (walker.position() != size)
        return "extra bytes after the tree at byte " + std::to_string (walker.position());
    return std::nullopt;
}
} // namespace halvek
