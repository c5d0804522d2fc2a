// The ceiling of a frame count worked out without the maths library: a resting reverb asks for its
// tail every block, and a call into the library is one more cold page for a block woken after a
// period's wait.
#pragma once

#include <cstdint>

namespace halvek::fx
{
// The least whole number of frames not below `frames`, which is finite, zero or more and below
// 2^63; exactly what std::ceil gives there.
inline std::int64_t frameCeiling (double frames) noexcept
{
    auto whole = (std::int64_t)frames;
    if ((double)whole < frames)
        ++whole;
    return whole;
}
} // namespace halvek::fx
