// Appending little-endian integers and IEEE values to a byte string, for the kit file's sections.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace halvek::drums::content
{
inline void appendLittleEndian (std::string& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back (char (value >> (8 * i)));
}

inline void appendFloat (std::string& out, float value)
{
    appendLittleEndian (out, std::bit_cast<std::uint32_t> (value), 4);
}

inline void appendDouble (std::string& out, double value)
{
    appendLittleEndian (out, std::bit_cast<std::uint64_t> (value), 8);
}
} // namespace halvek::drums::content
