// A fade lane's level stepped down: runs inside one binade written as integer steps of the
// level's bit pattern, the rest by the subtraction itself.
#include "sampler/render/FadeSteps.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace halvek::sampler
{
namespace
{
constexpr std::uint32_t mantissaMask = 0x7fffffu;
constexpr std::uint32_t smallestLineExponent = 24; // below, the step scaled to the spacing may not be exact
} // namespace

float stepLevelDown (float level, float step, float* out, int count) noexcept
{
    int i = 0;
    if (!(step > 0.0f) || !std::isnormal (step))
    {
        for (; i < count; ++i)
        {
            out[i] = level;
            level -= step;
        }
        return level;
    }
    while (i < count)
    {
        const auto bits = std::bit_cast<std::uint32_t> (level);
        const std::uint32_t exponent = bits >> 23; // the sign bit too: a negative level is left out
        // The step in units of the binade's spacing 2^(exponent - 150): exact, a power of two apart.
        const float units = exponent >= smallestLineExponent && exponent < 255u
                                ? step * std::bit_cast<float> ((277u - exponent) << 23)
                                : 0.0f;
        std::uint32_t lineSteps = 0; // how many steps from here stay on the line
        std::uint32_t stride = 0;    // the line's step in bit patterns
        if (exponent >= smallestLineExponent && exponent < 255u && units < 8388608.0f)
        {
            const float whole = std::floor (units);
            const float part = units - whole;
            const auto mantissa = bits & mantissaMask;
            if (units < 0.25f)
                // Less than a quarter of the spacing: the level stays, at its binade's foot too
                // (the spacing below is half as wide).
                lineSteps = 0xffffffffu;
            else if (part != 0.5f)
            {
                stride = (std::uint32_t)whole + (part > 0.5f ? 1u : 0u);
                // A step stays in the binade while the exact difference does: the mantissa at
                // least the step's units rounded up.
                const auto least = (std::uint32_t)whole + (part > 0.0f ? 1u : 0u);
                if (mantissa < least)
                    lineSteps = 0;
                else
                    lineSteps = stride == 0 ? 0xffffffffu : (mantissa - least) / stride + 1;
            }
        }
        if (lineSteps == 0)
        {
            out[i++] = level;
            level -= step;
            continue;
        }
        const auto left = (std::uint32_t) (count - i);
        const auto m = lineSteps < left ? lineSteps : left;
        float* to = out + i;
        auto at = bits; // an induction the compiler steps four lanes at a time
        for (std::uint32_t j = 0; j < m; ++j, at -= stride)
            to[j] = std::bit_cast<float> (at);
        level = std::bit_cast<float> (at);
        i += (int)m;
    }
    return level;
}
} // namespace halvek::sampler
