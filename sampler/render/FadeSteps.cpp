// The fade lane's steps (FadeSteps.h). A positive level a x u in the binade [2^e, 2^(e+1)), u its
// spacing, less a step whose difference stays in that binade rounds to a x u less the step rounded
// to a multiple of u (the level is on the grid, and nearest is symmetric), unless the step falls
// exactly halfway between two multiples (round-half-even then looks at a). So within a binade the
// levels are a line, level - j x R, exact in double and in float; the step that leaves the binade,
// a halfway step and levels at or below the smallest normal run as the plain subtraction.
#include "sampler/render/FadeSteps.h"

#include <cfloat>
#include <cmath>

namespace halvek::sampler
{
float stepFade (float level, float step, float* lane, int frames) noexcept
{
    int i = 0;
    while (i < frames)
    {
        int exponent = 0;
        (void)std::frexp ((double)level, &exponent);       // level = m 2^exponent, 1/2 <= m < 1
        const double low = std::ldexp (1.0, exponent - 1); // the binade [low, 2 low)
        const double u = std::ldexp (1.0, exponent - 1 - (FLT_MANT_DIG - 1));
        const double units = (double)step / u; // exact: u is a power of two
        const double whole = std::nearbyint (units);
        long steps = 0; // steps that stay in the binade
        if (level > FLT_MIN && step >= 0.0f && std::fabs (units - std::trunc (units)) != 0.5)
        {
            const double rounded = whole * u;
            const double room = (double)level - (double)step - low; // exact: all on a fine grid
            if (room >= 0.0)
            {
                // Step j stays in the binade while level - j R - step >= low (exact in double where
                // R is not 0: the terms lie within 53 bits of each other), falling with j.
                const auto stays = [&] (long j) noexcept
                { return (double)level - (double)j * rounded - (double)step >= low; };
                if (rounded == 0.0)
                    steps = frames - i;
                else
                {
                    steps = (long)std::floor (room / rounded) + 1; // within one of the count
                    while (steps > 0 && !stays (steps - 1))
                        --steps;
                    while (stays (steps))
                        ++steps;
                }
                if (steps > frames - i)
                    steps = frames - i;
                const double start = level;
                for (long j = 0; j < steps; ++j)
                    lane[i + j] = (float)(start - (double)j * rounded);
                level = (float)(start - (double)steps * rounded);
                i += (int)steps;
            }
        }
        if (steps == 0 && i < frames)
        {
            lane[i++] = level;
            level -= step;
        }
    }
    return level;
}
} // namespace halvek::sampler
