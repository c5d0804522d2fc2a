// Four floats handled as one (GCC and Clang vector extensions). Each lane is computed as the lone
// float would be, so a loop that keeps every lane's operations in their order gives the same
// results bit for bit, with a quarter of the instructions and of the checks sanitizer builds add.
#pragma once

#include <cstdint>
#include <cstring>

namespace halvek
{
using FloatLanes = float __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

// Four consecutive floats at p, aligned or not.
inline FloatLanes loadLanes (const float* p) noexcept
{
    FloatLanes lanes;
    std::memcpy (&lanes, p, sizeof lanes);
    return lanes;
}

inline void storeLanes (float* p, FloatLanes lanes) noexcept
{
    std::memcpy (p, &lanes, sizeof lanes);
}
} // namespace halvek
