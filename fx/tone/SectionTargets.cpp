// Smoothing shared by the equaliser sections.
#include "fx/tone/SectionTargets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::fx
{
// Glides a section's frequency, gain and Q towards their targets and reports when its coefficients
// need a new design. setTargets starts the ramps, advance moves them and compares the result with
// the last triple seen, and the owner redesigns on true. The owner also clears fresh.
void SectionTargets::prepare (double rate) noexcept
{
    sampleRate = rate;
    const auto length = (std::int32_t)std::floor (0.02 * rate);
    for (auto* v : {&logFrequency, &gainDb, &q})
        v->prepare (rate, length);
    fresh = true;
    invalidate();
}

void SectionTargets::invalidate() noexcept
{
    // NaN equals nothing, itself included, so the next advance returns true even if no value
    // moved.
    cached.fill (std::numeric_limits<float>::quiet_NaN());
}

void SectionTargets::setTargets (float frequencyHz, float gain, float quality, std::int32_t mode,
                                 std::int32_t count) noexcept
{
    // The frequency must be positive. In log2 an octave offset is a plain addition in frequencyOf.
    const float logHz = std::log2 (frequencyHz);
    const float qValue = std::max (quality, 0.05f);
    if (fresh || mode == Smoothed::jump)
    {
        logFrequency.jumpTo (logHz);
        gainDb.jumpTo (gain);
        q.jumpTo (qValue);
        return;
    }
    logFrequency.setTarget (mode, count, logHz);
    gainDb.setTarget (mode, count, gain);
    q.setTarget (mode, count, qValue);
}

bool SectionTargets::advance (std::int32_t n) noexcept
{
    logFrequency.advance (n);
    gainDb.advance (n);
    q.advance (n);
    const std::array<float, 3> now{logFrequency.current, gainDb.current, q.current};
    // An exact comparison: settled values repeat bit for bit, and the owner keeps its
    // coefficients.
    if (now == cached)
        return false;
    cached = now;
    return true;
}

double SectionTargets::frequencyOf (int c) const noexcept
{
    return std::exp2 ((double)logFrequency.current + frequencyOffset[(std::size_t)c]);
}
} // namespace halvek::fx
