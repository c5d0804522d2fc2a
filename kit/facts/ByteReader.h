// A read cursor over outside bytes: little-endian numbers and byte runs, each checked against
// the bytes left. The first read that does not fit clears ok and every later read fails too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::sampler
{
class ByteReader
{
public:
    ByteReader (const void* data, std::size_t size, std::size_t position = 0);
    explicit ByteReader (std::string_view bytes, std::size_t position = 0);

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::uint64_t readU64();
    float readFloat32();
    double readFloat64();
    // n bytes, allocated only once they are known to be there.
    std::string readString (std::size_t n);
    std::vector<std::uint8_t> readBytes (std::size_t n);

    // Marks the data as unusable (a length over its limit, for instance).
    void fail() { ok = false; }

    bool isOk() const { return ok; }
    std::size_t position() const { return pos; }
    std::size_t size() const { return length; }
    std::size_t remaining() const { return length - pos; }

private:
    bool take (std::size_t n);
    std::uint64_t readLittleEndian (std::size_t width);

    const std::uint8_t* data;
    std::size_t length;
    std::size_t pos;
    bool ok;
};
} // namespace halvek::sampler
