// The 32-byte content key that seals kit data, and how it maps to the bytes the cipher takes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace halvek::sampler
{
// An opaque 32-byte key held as four 64-bit words. Byte i of the key is byte (i % 8), counted
// from the least significant, of word i / 8: a key file's 32 bytes map to the words little-endian.
struct ContentKey
{
    std::array<std::uint64_t, 4> words {};

    static ContentKey fromBytes (std::span<const std::uint8_t, 32> bytes);
    std::array<std::uint8_t, 32> toBytes() const;

    friend bool operator== (const ContentKey&, const ContentKey&) = default;
};

// A fresh key from the system's random source (for tests and sealing tools).
ContentKey randomContentKey();
} // namespace halvek::sampler
