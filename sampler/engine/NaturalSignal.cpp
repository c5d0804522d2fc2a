// Natural slot signal preparation: filter designs, zero-phase filtering, band split, fundamental scan.
#include "sampler/engine/NaturalSignal.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace halvek::sampler
{
namespace
{
constexpr double pi = 3.14159265358979323846;

void runSection (const Biquad& s, double* x, std::size_t n, double z1, double z2)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double y = s[0] * in + z1;
        z1 = s[1] * in - s[3] * y + z2;
        z2 = s[2] * in - s[4] * y;
        x[i] = y;
    }
}

void forwardPass (const Biquad* sections, int count, std::vector<double>& buffer)
{
    const double c = buffer.front();
    double d = 1.0;
    for (int k = 0; k < count; ++k)
    {
        const auto& s = sections[k];
        const double g = (s[0] + s[1] + s[2]) / (1.0 + s[3] + s[4]);
        const double z2 = c * d * (s[2] - s[4] * g);
        const double z1 = c * d * (s[1] - s[3] * g) + z2;
        runSection (s, buffer.data(), buffer.size(), z1, z2);
        d *= g;
    }
}
} // namespace

SplitLowpass designSplitLowpass (float frequency, double rate)
{
    const double w = 2.0 * pi * (double)frequency / rate;
    const double sn = std::sin (w), cs = std::cos (w);
    SplitLowpass out{};
    const double alphas[2] = {sn / 1.082392200292394, sn / 2.6131259297527527};
    for (int k = 0; k < 2; ++k)
    {
        const double a0 = 1.0 + alphas[k];
        out[(std::size_t)k] = {(1.0 - cs) / 2.0 / a0, (1.0 - cs) / a0, (1.0 - cs) / 2.0 / a0, -2.0 * cs / a0,
                               (1.0 - alphas[k]) / a0};
    }
    return out;
}

void designBandpass (Bandpass& out, double lowHz, double highHz, double rate) noexcept
{
    using C = std::complex<double>;
    const double w1 = 4.0 * std::tan (pi * lowHz / rate);
    const double w2 = 4.0 * std::tan (pi * highHz / rate);
    const double w0sq = w1 * w2;
    const double bw = w2 - w1;
    std::array<C, 8> poles{};
    C product (1.0, 0.0);
    const double thetas[4] = {-3.0 * pi / 8.0, -pi / 8.0, pi / 8.0, 3.0 * pi / 8.0};
    for (int k = 0; k < 4; ++k)
    {
        const C p = -(bw / 2.0) * C (std::cos (thetas[k]), std::sin (thetas[k]));
        const C r = std::sqrt (p * p - C (w0sq, 0.0));
        const C s[2] = {p + r, p - r};
        for (int j = 0; j < 2; ++j)
        {
            poles[(std::size_t) (2 * k + j)] = (4.0 + s[j]) / (4.0 - s[j]);
            product *= (4.0 - s[j]);
        }
    }
    const double gain = bw * bw * bw * bw * (256.0 / product).real();
    std::array<bool, 8> used{};
    int written = 0;
    double g = gain;
    for (int i = 0; i < 8 && written < 4; ++i)
    {
        const C zi = poles[(std::size_t)i];
        if (used[(std::size_t)i] || zi.imag() < 0.0)
            continue;
        int partner = -1;
        double best = 1e9;
        for (int j = 0; j < 8; ++j)
        {
            if (j == i || used[(std::size_t)j])
                continue;
            const C zj = poles[(std::size_t)j];
            const double d = std::hypot (zj.real() - zi.real(), zj.imag() + zi.imag());
            if (d < best)
            {
                best = d;
                partner = j;
            }
        }
        used[(std::size_t)i] = true;
        if (partner >= 0)
            used[(std::size_t)partner] = true;
        const double a2 = (std::isinf (zi.real()) || std::isinf (zi.imag()))
                              ? INFINITY
                              : zi.real() * zi.real() + zi.imag() * zi.imag();
        out[(std::size_t)written++] = {g, 0.0, -g, -2.0 * zi.real(), a2};
        g = 1.0;
    }
    for (; written < 4; ++written)
        out[(std::size_t)written] = {1.0, 0.0, 0.0, 0.0, 0.0};
}

std::vector<float> filtfiltSections (const Biquad* sections, int count, const std::vector<float>& input)
{
    const auto n = (std::ptrdiff_t)input.size();
    if (n <= 1)
        return input;
    const std::ptrdiff_t pad = std::min<std::ptrdiff_t> (n - 1, 6 * count + 3);
    std::vector<double> buffer;
    buffer.reserve ((std::size_t) (n + 2 * pad));
    const double first = input.front(), last = input.back();
    for (std::ptrdiff_t i = pad; i >= 1; --i)
        buffer.push_back (2.0 * first - (double)input[(std::size_t)i]);
    for (const float x : input)
        buffer.push_back ((double)x);
    for (std::ptrdiff_t i = n - 2; i >= n - 1 - pad; --i)
        buffer.push_back (2.0 * last - (double)input[(std::size_t)i]);
    forwardPass (sections, count, buffer);
    std::reverse (buffer.begin(), buffer.end());
    forwardPass (sections, count, buffer);
    std::reverse (buffer.begin(), buffer.end());
    std::vector<float> out ((std::size_t)n);
    for (std::ptrdiff_t i = 0; i < n; ++i)
        out[(std::size_t)i] = (float)buffer[(std::size_t) (pad + i)];
    return out;
}

SplitBands splitBands (const std::vector<std::vector<float>>& channels, float splitHz, double rate,
                       float bandLowHz, float bandHighHz, const std::vector<std::int32_t>* only)
{
    const auto split = designSplitLowpass (splitHz, rate);
    const bool bandOn = 0.0f < bandLowHz && bandLowHz < bandHighHz;
    Bandpass band{};
    if (bandOn)
        designBandpass (band, bandLowHz, bandHighHz, rate);
    SplitBands out;
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        if (only != nullptr && std::find (only->begin(), only->end(), (std::int32_t)c) == only->end())
        {
            out.low.emplace_back();
            out.high.emplace_back();
            if (bandOn)
                out.band.emplace_back();
            continue;
        }
        const auto& x = channels[c];
        auto low = filtfiltSections (split, x);
        std::vector<float> high (x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            high[i] = x[i] - low[i];
        if (bandOn)
        {
            auto b = filtfiltSections (band, low);
            for (std::size_t i = 0; i < low.size(); ++i)
                low[i] -= b[i];
            out.band.push_back (std::move (b));
        }
        out.low.push_back (std::move (low));
        out.high.push_back (std::move (high));
    }
    return out;
}

double scanFundamental (const float* x, std::uint32_t count, double rate)
{
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (x[i]));
    std::int64_t a = count;
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::abs (x[i]) >= 0.3f * peak)
        {
            a = i;
            break;
        }
    const std::int64_t end = std::min<std::int64_t> (a + (std::int64_t) (1.2 * rate), count);
    const std::int64_t start = a + (std::int64_t) (0.4 * rate);
    const std::int64_t len = end - start;
    if (len < (std::int64_t) (0.2 * rate))
        return 0.0;
    std::vector<double> w ((std::size_t)len);
    for (std::int64_t i = 0; i < len; ++i)
        w[(std::size_t)i] =
            (double)x[start + i] * (0.5 - 0.5 * std::cos (2.0 * pi * (double)i / (double)(len - 1)));
    const auto power = [&] (double f)
    {
        const double phi = 2.0 * pi * f / rate;
        const double rs = std::sin (phi), rc = std::cos (phi);
        double s = 0.0, c = 1.0, sumS = 0.0, sumC = 0.0;
        for (const double v : w)
        {
            sumS += v * s;
            sumC += v * c;
            const double ns = s * rc + c * rs;
            c = c * rc - s * rs;
            s = ns;
        }
        return sumS * sumS + sumC * sumC;
    };
    double best = 30.0, bestPower = -1.0;
    for (int k = 0; k <= 740; ++k)
    {
        const double f = 30.0 + 0.5 * k;
        const double p = power (f);
        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    const double centre = best;
    for (int k = 0; k <= 50; ++k)
    {
        const double f = centre - 0.5 + 0.02 * k;
        const double p = power (f);
        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    return best;
}
} // namespace halvek::sampler
