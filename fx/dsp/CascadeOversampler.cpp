// The cascade's stages in both directions and the pad ring of the down path.
#include "fx/dsp/CascadeOversampler.h"

#include "fx/dsp/HalfbandDesign.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
template <int Size> void CascadeOversampler::Stage<Size>::setTaps (const double* taps) noexcept
{
    coeffs[0] = taps[centre];
    for (int k = 1; k < halfCount; ++k)
        coeffs[(std::size_t)k] = taps[centre + 2 * k - 1];
}

template <int Size> void CascadeOversampler::Stage<Size>::clear() noexcept
{
    line.fill (0.0);
    pos = 0;
}

template <int Size> void CascadeOversampler::Stage<Size>::store (double v) noexcept
{
    line[(std::size_t)pos] = v;
    line[(std::size_t) (pos + Size)] = v;
    pos = pos + 1 == Size ? 0 : pos + 1;
}

template <int Size> double CascadeOversampler::Stage<Size>::push (double v) noexcept
{
    store (v);
    // line[pos .. pos + Size - 1] holds the newest Size samples, oldest first.
    const double* w = line.data() + pos + centre;
    double sum = coeffs[0] * w[0];
    for (int k = 1; k < halfCount; ++k)
        sum += coeffs[(std::size_t)k] * (w[-(2 * k - 1)] + w[2 * k - 1]);
    return sum;
}

template class CascadeOversampler::Stage<43>;
template class CascadeOversampler::Stage<11>;
template class CascadeOversampler::Stage<7>;

CascadeOversampler::CascadeOversampler()
{
    const auto& h43 = halfband43();
    const auto& h11 = halfband11();
    const auto& h7 = halfband7();
    for (auto* s : {&up1, &down1})
        s->setTaps (h43.taps.data());
    for (auto* s : {&up2, &down2})
        s->setTaps (h11.taps.data());
    for (auto* s : {&up3, &down3})
        s->setTaps (h7.taps.data());
}

std::int32_t CascadeOversampler::padFor (std::int32_t factor) noexcept
{
    // Each stage delays by its centre (at its own rate) on the way up and again on the way down:
    // 21 base-rate samples from the first, 2.5 more from the second, 0.75 more from the third.
    const double inherent = factor <= 2 ? 21.0 : factor <= 4 ? 23.5 : 24.25;
    const double f = factor <= 2 ? 2.0 : factor <= 4 ? 4.0 : 8.0;
    return (std::int32_t)std::lround (f * (latency - inherent));
}

void CascadeOversampler::setFactor (std::int32_t factor, std::int32_t pad) noexcept
{
    stages = factor <= 2 ? 1 : factor <= 4 ? 2 : 3;
    padLength = std::clamp (pad, 0, maxPad);
    padIndex = 0;
}

void CascadeOversampler::clear() noexcept
{
    for (auto* s : {&up1, &down1})
        s->clear();
    for (auto* s : {&up2, &down2})
        s->clear();
    for (auto* s : {&up3, &down3})
        s->clear();
    padRing.fill (0.0);
    padIndex = 0;
}

void CascadeOversampler::up (double x, double* out) noexcept
{
    // Zero insertion halves the level at each stage; the factor 2 restores it.
    double two[2] = {2.0 * up1.push (x), 2.0 * up1.push (0.0)};
    if (stages == 1)
    {
        out[0] = two[0];
        out[1] = two[1];
        return;
    }
    double four[4];
    for (int j = 0; j < 2; ++j)
    {
        four[2 * j] = 2.0 * up2.push (two[j]);
        four[2 * j + 1] = 2.0 * up2.push (0.0);
    }
    if (stages == 2)
    {
        std::copy (four, four + 4, out);
        return;
    }
    for (int j = 0; j < 4; ++j)
    {
        out[2 * j] = 2.0 * up3.push (four[j]);
        out[2 * j + 1] = 2.0 * up3.push (0.0);
    }
}

double CascadeOversampler::down (const double* in) noexcept
{
    const int count = 1 << stages;
    double padded[maxFactor];
    if (padLength == 0)
        std::copy (in, in + count, padded);
    else
        for (int j = 0; j < count; ++j)
        {
            double& slot = padRing[(std::size_t)padIndex];
            padded[j] = slot;
            slot = in[j];
            padIndex = padIndex + 1 >= padLength ? 0 : padIndex + 1;
        }

    // Each decimating stage keeps the output at the first sample of every pair.
    double* s = padded;
    double four[4], two[2];
    if (stages == 3)
    {
        for (int j = 0; j < 4; ++j)
        {
            four[j] = down3.push (s[2 * j]);
            down3.store (s[2 * j + 1]);
        }
        s = four;
    }
    if (stages >= 2)
    {
        for (int j = 0; j < 2; ++j)
        {
            two[j] = down2.push (s[2 * j]);
            down2.store (s[2 * j + 1]);
        }
        s = two;
    }
    const double y = down1.push (s[0]);
    down1.store (s[1]);
    return y;
}
} // namespace halvek::fx
