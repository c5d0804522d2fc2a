// Value-tree streams written byte by byte, for sizes that building them through juce::ValueTree
// would itself take too long for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::test
{
// A tree of type `type` holding `children` trees "C", each with `properties` empty binary values
// named by a running number, so that every property name in the stream differs.
inline std::vector<std::uint8_t> namedPropertiesStream (const std::string& type, int children, int properties)
{
    std::vector<std::uint8_t> bytes;
    const auto count = [&bytes] (std::uint32_t n) {
        bytes.push_back (4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) (n >> (8 * i)));
    };
    bytes.insert (bytes.end(), type.begin(), type.end());
    bytes.push_back (0);
    count (0);
    count ((std::uint32_t) children);
    int name = 0;
    for (int c = 0; c < children; ++c)
    {
        bytes.insert (bytes.end(), { 'C', 0 });
        count ((std::uint32_t) properties);
        for (int p = 0; p < properties; ++p)
        {
            const auto text = "p" + std::to_string (name++);
            bytes.insert (bytes.end(), text.begin(), text.end());
            bytes.insert (bytes.end(), { 0, 1, 1, 8 });
        }
        count (0);
    }
    return bytes;
}
} // namespace halvek::test
