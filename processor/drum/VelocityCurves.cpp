// Velocity curves: 128 geometric weights summed into a cumulative curve scaled to 1..127.
#include "processor/drum/VelocityCurves.h"

#include <algorithm>
#include <cstdint>

namespace halvek::drums
{
namespace
{
// Turns an amount into a 128-entry velocity table and writes it, or the identity, over a named
// curve. setCurve and resetCurve both find the curve through curveIndex, which stops at the end of
// the shorter list and gives -1 for an unknown name; they then return false and change nothing.
int curveIndex (const sampler::TriggerState& state, std::string_view name) noexcept
{
    for (std::size_t i = 0; i < state.curveNames.size() && i < state.curves.size(); ++i)
        if (state.curveNames[i] == name)
            return (int) i;
    return -1;
}
} // namespace

sampler::TriggerState::Table bentVelocityCurve (int amount) noexcept
{
    // A positive amount takes e below 1000, so the weights fall from entry to entry and their
    // running sum climbs fastest at soft velocities.
    const std::int64_t e = 1000 - std::clamp (amount, -50, 50);
    std::array<std::int64_t, 128> weights {};
    weights[0] = 1000 * e / 1000;
    for (std::size_t k = 1; k < weights.size(); ++k)
        weights[k] = weights[k - 1] * e / 1000;
    std::int64_t sum = 0;
    for (const auto w : weights)
        sum += w;

    // Cumulative from the third weight, so that the two softest velocities stay at 1.
    std::array<std::int64_t, 128> scaled {};
    std::int64_t cumulative = 0;
    for (std::size_t v = 2; v < scaled.size(); ++v)
    {
        cumulative += weights[v];
        scaled[v] = cumulative * 128 / (sum / 100);
    }
    const std::int64_t top = scaled[127];

    // With amount 0, velocity 64 has a scaled value of 6300 against a top of 12600, which becomes
    // 6350, then 63, and the added 1 makes 64.
    sampler::TriggerState::Table table {};
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = (std::int32_t) ((scaled[v] * 12700 / top) * 126 / 12700 + 1);
    return table;
}

bool setCurve (sampler::TriggerState& state, std::string_view name, int amount) noexcept
{
    const int index = curveIndex (state, name);
    if (index < 0)
        return false;
    state.curves[(std::size_t) index] = bentVelocityCurve (amount);
    return true;
}

bool resetCurve (sampler::TriggerState& state, std::string_view name) noexcept
{
    const int index = curveIndex (state, name);
    if (index < 0)
        return false;
    auto& table = state.curves[(std::size_t) index];
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = (std::int32_t) v;
    return true;
}
} // namespace halvek::drums
