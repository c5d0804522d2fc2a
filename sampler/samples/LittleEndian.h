// Little-endian field readers and writers for the binary sample formats (packs and WAV files).
#pragma once

#include <cstdint>
#include <cstring>

namespace halvek::sampler::le
{
// Builds numbers from single bytes with shifts and splits them the same way, so neither the host's
// byte order nor the alignment of p matters. The wider readers are made from the narrower ones.
// Nothing here checks bounds: the caller must own every byte of the field.
inline std::uint16_t u16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

inline std::uint32_t u32 (const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would not
    // fit a signed int.
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
         | ((std::uint32_t) p[3] << 24);
}

inline std::uint64_t u64 (const std::uint8_t* p)
{
    return (std::uint64_t) u32 (p) | ((std::uint64_t) u32 (p + 4) << 32);
}

inline double f64 (const std::uint8_t* p)
{
    const auto bits = u64 (p);
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline float f32 (const std::uint8_t* p)
{
    const auto bits = u32 (p);
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline void put16 (std::uint8_t* p, std::uint16_t v)
{
    p[0] = (std::uint8_t) v;
    p[1] = (std::uint8_t) (v >> 8);
}

inline void put32 (std::uint8_t* p, std::uint32_t v)
{
    // 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}

inline void put64 (std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}
} // namespace halvek::sampler::le
