// Bounds-checked little-endian reading.
#include "kit/facts/ByteReader.h"

#include <bit>

namespace halvek::sampler
{
// Walks a cursor over memory that the caller keeps alive. The public reads ask take for room first
// and move the position only after it agrees, so a failed read leaves the position alone and
// returns zero or an empty value. Callers can therefore read several fields in a row and test isOk
// once at the end.
ByteReader::ByteReader (const void* bytes, std::size_t size, std::size_t position)
    : data (static_cast<const std::uint8_t*> (bytes)), length (size), pos (position), ok (position <= size)
{
    // Keeps pos within length, so that remaining() cannot wrap around.
    if (! ok)
        pos = length;
}

ByteReader::ByteReader (std::string_view bytes, std::size_t position)
    : ByteReader (bytes.data(), bytes.size(), position)
{
}

bool ByteReader::take (std::size_t n)
{
    // Compares with the bytes left instead of adding n to pos, a sum that could overflow for a
    // huge n.
    if (! ok || n > remaining())
    {
        ok = false;
        return false;
    }
    return true;
}

std::uint64_t ByteReader::readLittleEndian (std::size_t width)
{
    if (! take (width))
        return 0;
    std::uint64_t value = 0;
    // The bytes 0x34 0x12 give 0x1234. A width above 8 would shift past the 64 bits.
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t (data[pos + i]) << (8 * i);
    pos += width;
    return value;
}

std::uint8_t ByteReader::readU8()
{
    return std::uint8_t (readLittleEndian (1));
}

std::uint16_t ByteReader::readU16()
{
    return std::uint16_t (readLittleEndian (2));
}

std::uint32_t ByteReader::readU32()
{
    return std::uint32_t (readLittleEndian (4));
}

std::uint64_t ByteReader::readU64()
{
    return readLittleEndian (8);
}

float ByteReader::readFloat32()
{
    return std::bit_cast<float> (readU32());
}

double ByteReader::readFloat64()
{
    return std::bit_cast<double> (readU64());
}

std::string ByteReader::readString (std::size_t n)
{
    if (! take (n))
        return {};
    std::string bytes (reinterpret_cast<const char*> (data + pos), n);
    pos += n;
    return bytes;
}

std::vector<std::uint8_t> ByteReader::readBytes (std::size_t n)
{
    if (! take (n))
        return {};
    std::vector<std::uint8_t> bytes (data + pos, data + pos + n);
    pos += n;
    return bytes;
}
} // namespace halvek::sampler
