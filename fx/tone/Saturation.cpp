// The saturation's gain law and table lookup.
#include "fx/tone/Saturation.h"

#include "fx/dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// The table index of a scaled magnitude: finite, within the table, and NaN sent to 0.
float clampedIndex (float g) noexcept
{
    // Stopping just short of 16384 keeps the i + 1 read in process within the last of the 16385
    // entries.
    return g > 0.0f ? std::min (g, 16383.999f) : 0.0f; // NaN fails the test and reads 0
}

float clampUnit (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f; // NaN reads 0
}
} // namespace

Saturation::Saturation() : table (std::make_unique<float[]> (tableSize)) {}

Saturation::ModelConstants Saturation::modelConstants() const noexcept
{
    return {0.0783f, 5.159f, 1.3206f, 0.6879f};
}

void Saturation::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

// The curve is built here because the constructor could not reach a derived class's
// modelConstants. It does not depend on the rate or block size, so a repeated call with the same
// exponent keeps the table.
void Saturation::prepare (double, std::int32_t)
{
    params.markChanged();
    const auto constants = modelConstants();
    if (constants.exponent != builtExponent || tableRange != builtRange)
        buildTable (constants.exponent);
}

void Saturation::buildTable (float exponent) noexcept
{
    const double p = exponent;
    for (int i = 0; i < tableSize; ++i)
    {
        // Entry i stands for input i / 409.6, so entry 1024 is 2.5; tableRange and indexScale must
        // change together.
        const double v = (double)i * tableRange / 16384.0;
        table[(std::size_t)i] = (float)std::pow (std::tanh (std::pow (v, p)), 1.0 / p);
    }
    builtExponent = exponent;
    builtRange = tableRange;
    ++builds;
}

void Saturation::updateGains() noexcept
{
    const auto c = modelConstants();
    const double drive = clampUnit (params[amount]);
    const double d = drive * 200.0;
    // At drive 0, l is 1: the input scale is 1 / 0.6879, about 1.454, and the output gain about
    // 0.688. Their product is just under 1, and the curve's slope near zero is 1.
    const double l = std::pow (std::pow (d * c.k, (double)c.p) + 1.0, 1.0 / c.p);
    inputScale = (float)(l / c.m);
    // The loss stops falling once drive reaches 0.5, where d is 100.
    const double loss =
        std::pow ((std::floor (std::min (d, 100.0) * 9.99) * -137.0 + 396802.0) / 396850.0, 3.0);
    // With comp at 1 the output is divided by l, which cancels the drive's boost of quiet signals;
    // at 0 that boost stays.
    outputGain = (float)(loss * c.m * std::pow (l, -(double)clampUnit (params[comp])) *
                         std::pow (10.0, -3.0 * drive / 20.0));
    if (c.exponent != builtExponent || tableRange != builtRange)
        buildTable (c.exponent);
}

void Saturation::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    if (params.takeChanges (*this))
        updateGains();
    const float scale = inputScale * indexScale, out = outputGain;
    const float* t = table.get();
    for (float* x : channels)
        for (std::int32_t n = 0; n < frames; ++n)
        {
            // At drive 0 an input of 0.5 lands at about 297.7, between entries 297 and 298.
            const float g = clampedIndex (std::fabs (x[n]) * scale);
            const auto i = (std::size_t)g;
            const float y = t[i] + (t[i + 1] - t[i]) * (g - (float)i);
            // The table covers magnitudes only; restoring the sign makes the curve odd.
            x[n] = std::copysign (std::fabs (y * out), x[n]);
        }
}
} // namespace halvek::fx
