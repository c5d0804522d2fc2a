// Writes ".hmovie" bytes by hand for tests and fuzz seeds: a header with any values and frame
// records with any stated lengths, so damaged files are as easy to make as good ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::testing
{
inline void putLE32 (std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((char) ((v >> (8 * i)) & 0xff));
}

inline std::string movieHeader (std::uint32_t frames, std::uint32_t fps, std::int32_t width, std::int32_t height,
                                const char* magic = "HMV1")
{
    std::string out (magic, 4);
    putLE32 (out, frames);
    putLE32 (out, fps);
    putLE32 (out, (std::uint32_t) width);
    putLE32 (out, (std::uint32_t) height);
    return out;
}

// A record: its stated length, then its bytes (which may be fewer than stated).
inline std::string frameRecord (const std::string& bytes, std::uint32_t statedLength)
{
    std::string out;
    putLE32 (out, statedLength);
    return out + bytes;
}

inline std::string frameRecord (const std::string& bytes)
{
    return frameRecord (bytes, (std::uint32_t) bytes.size());
}

// A movie whose frames are the given image files.
inline std::string movieOf (const std::vector<std::string>& frames, std::uint32_t fps, std::int32_t width, std::int32_t height)
{
    auto out = movieHeader ((std::uint32_t) frames.size(), fps, width, height);
    for (const auto& f : frames)
        out += frameRecord (f);
    return out;
}
} // namespace halvek::testing
