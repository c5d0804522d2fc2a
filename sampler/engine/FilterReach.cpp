// The peak gains of a biquad cascade from its input and from its histories (FilterReach.h), by
// running it in double until what it still holds is negligible.
#include "sampler/engine/FilterReach.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace halvek::sampler
{
namespace
{
constexpr int maxSections = 8;
// A stable section forgets by 300 dB long before this; an unstable one is given up on here.
constexpr int longest = 1 << 20;
// What the histories still hold, against the largest output so far, when the run stops: what
// they could still add is far below the rounding of the figures these bounds are used with.
constexpr double negligible = 1e-15;

// Runs the cascade from histories z (2 per section) and one input frame of `impulse`; calls
// `seen` with every output. Returns false where it did not settle.
template <typename Seen>
bool run (const Biquad* sections, int count, std::array<double, 2 * maxSections> z, double impulse,
          Seen&& seen) noexcept
{
    double largest = 0.0;
    for (int t = 0; t < longest; ++t)
    {
        double v = t == 0 ? impulse : 0.0;
        for (int s = 0; s < count; ++s)
        {
            const auto& k = sections[s];
            double& z1 = z[(std::size_t) (2 * s)];
            double& z2 = z[(std::size_t) (2 * s + 1)];
            const double y = k[0] * v + z1;
            z1 = k[1] * v - k[3] * y + z2;
            z2 = k[2] * v - k[4] * y;
            v = y;
        }
        seen (v);
        largest = std::max (largest, std::abs (v));
        double held = 0.0;
        for (int k = 0; k < 2 * count; ++k)
            held += std::abs (z[(std::size_t)k]);
        if (!std::isfinite (held))
            return false;
        if (t > 16 && held <= negligible * std::max (largest, 1e-300))
            return true;
    }
    return false;
}
} // namespace

double cascadePeakGain (const Biquad* sections, int count) noexcept
{
    if (count <= 0 || count > maxSections)
        return count <= 0 ? 1.0 : HUGE_VAL;
    double sum = 0.0;
    const bool settled = run (sections, count, {}, 1.0, [&] (double y) { sum += std::abs (y); });
    return settled ? sum : HUGE_VAL;
}

void cascadeHistoryReach (const Biquad* sections, int count, double* reach) noexcept
{
    for (int k = 0; k < 2 * std::clamp (count, 0, maxSections); ++k)
    {
        std::array<double, 2 * maxSections> z{};
        z[(std::size_t)k] = 1.0;
        double peak = 0.0;
        const bool settled =
            run (sections, count, z, 0.0, [&] (double y) { peak = std::max (peak, std::abs (y)); });
        reach[k] = settled ? peak : HUGE_VAL;
    }
    for (int k = 2 * maxSections; k < 2 * count; ++k)
        reach[k] = HUGE_VAL;
}
} // namespace halvek::sampler
