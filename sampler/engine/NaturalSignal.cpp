// Natural slot signal preparation: filter designs, zero-phase filtering, band split, fundamental scan.
#include "sampler/engine/NaturalSignal.h"

#include "sampler/engine/FrequencyPowers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <emmintrin.h>
#include <memory>
#include <stdexcept>

namespace halvek::sampler
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The most channels filtered together: two pairs, enough independent recursions to fill the
// pipeline.
constexpr int maxLanes = 4;
// The most sections of one cascade (the designs here have 2 and 4).
constexpr int maxSections = 8;

// Zero-phase filtering through N sections of channels interleaved in `buffer` in pairs: `m` frames
// (edge padding included) of 2V doubles, in place. The sections run as one cascade per frame and a
// pair of channels shares one register, so the recursions of different sections and channels
// overlap in the pipeline instead of each waiting on its own previous frame. Every value is
// computed by the same IEEE operations in the same order as filtering one channel section by
// section over the whole vector (the sums and products are kept apart, never fused), so the result
// equals that of the plain form to the bit.
template <int N, int V> void cascadeBothWays (const Biquad* sections, double* buffer, std::ptrdiff_t m)
{
    constexpr int P = 2 * V;
    __m128d b0[N], b1[N], b2[N], a1[N], a2[N], z1[N][V], z2[N][V];
    for (int q = 0; q < N; ++q)
    {
        b0[q] = _mm_set1_pd (sections[q][0]);
        b1[q] = _mm_set1_pd (sections[q][1]);
        b2[q] = _mm_set1_pd (sections[q][2]);
        a1[q] = _mm_set1_pd (sections[q][3]);
        a2[q] = _mm_set1_pd (sections[q][4]);
    }
    // Initial states as if the padded signal's edge value had always been there: each section's
    // steady state for its input, d the running product of the gains before it.
    const auto start = [&] (const double* edge)
    {
        double first[N][P], second[N][P];
        for (int l = 0; l < P; ++l)
        {
            const double c = edge[l];
            double d = 1.0;
            for (int q = 0; q < N; ++q)
            {
                const auto& s = sections[q];
                const double g = (s[0] + s[1] + s[2]) / (1.0 + s[3] + s[4]);
                second[q][l] = c * d * (s[2] - s[4] * g);
                first[q][l] = c * d * (s[1] - s[3] * g) + second[q][l];
                d *= g;
            }
        }
        for (int q = 0; q < N; ++q)
            for (int v = 0; v < V; ++v)
            {
                z1[q][v] = _mm_loadu_pd (&first[q][2 * v]);
                z2[q][v] = _mm_loadu_pd (&second[q][2 * v]);
            }
    };
    // y = b0 x + z1; z1 = (b1 x - a1 y) + z2; z2 = b2 x - a2 y (transposed direct form II).
    const auto frame = [&] (double* x)
    {
#pragma GCC unroll 2
        for (int v = 0; v < V; ++v)
        {
            __m128d in = _mm_loadu_pd (x + 2 * v);
#pragma GCC unroll 8
            for (int q = 0; q < N; ++q)
            {
                const __m128d y = _mm_add_pd (_mm_mul_pd (b0[q], in), z1[q][v]);
                z1[q][v] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1[q], in), _mm_mul_pd (a1[q], y)), z2[q][v]);
                z2[q][v] = _mm_sub_pd (_mm_mul_pd (b2[q], in), _mm_mul_pd (a2[q], y));
                in = y;
            }
            _mm_storeu_pd (x + 2 * v, in);
        }
    };
    start (buffer);
    for (std::ptrdiff_t i = 0; i < m; ++i)
        frame (buffer + i * P);
    start (buffer + (m - 1) * P);
    for (std::ptrdiff_t i = m - 1; i >= 0; --i)
        frame (buffer + i * P);
}

template <int V> void cascadeBothWays (const Biquad* sections, int count, double* buffer, std::ptrdiff_t m)
{
    switch (count)
    {
    case 1:
        cascadeBothWays<1, V> (sections, buffer, m);
        break;
    case 2:
        cascadeBothWays<2, V> (sections, buffer, m);
        break;
    case 3:
        cascadeBothWays<3, V> (sections, buffer, m);
        break;
    case 4:
        cascadeBothWays<4, V> (sections, buffer, m);
        break;
    case 5:
        cascadeBothWays<5, V> (sections, buffer, m);
        break;
    case 6:
        cascadeBothWays<6, V> (sections, buffer, m);
        break;
    case 7:
        cascadeBothWays<7, V> (sections, buffer, m);
        break;
    case 8:
        cascadeBothWays<8, V> (sections, buffer, m);
        break;
    default:
        break; // no sections: the signal passes as it is
    }
}

// Filters `lanes` (1..maxLanes) channels of `n` frames each, n >= 2, both ways inside `work`:
// frame i of lane l ends at work[(pad + i) * stride + l], stride = 2 * ((lanes + 1) / 2). Answers
// pad. The inputs are read only while the buffer is filled, so they may be the outputs as well.
std::ptrdiff_t filterLanes (const Biquad* sections, int count, const float* const* inputs, int lanes,
                            std::ptrdiff_t n, std::vector<double>& work)
{
    const std::ptrdiff_t pad = std::min<std::ptrdiff_t> (n - 1, 6 * count + 3);
    const std::ptrdiff_t m = n + 2 * pad;
    const int pairs = (lanes + 1) / 2;
    const std::ptrdiff_t stride = 2 * pairs; // an odd channel count leaves one lane silent
    // Every element is written below before it is read; the buffer only ever grows.
    if (work.size() < (std::size_t) (m * stride))
        work.resize ((std::size_t) (m * stride));
    double* const buffer = work.data();
    for (int l = 0; l < stride; ++l)
    {
        double* b = buffer + l;
        if (l >= lanes)
        {
            for (std::ptrdiff_t i = 0; i < m; ++i)
                b[i * stride] = 0.0;
            continue;
        }
        const float* x = inputs[l];
        const double first = x[0], last = x[n - 1];
        for (std::ptrdiff_t i = 0; i < pad; ++i) // odd reflection about the first frame
            b[i * stride] = 2.0 * first - (double)x[pad - i];
        for (std::ptrdiff_t i = 0; i < n; ++i)
            b[(pad + i) * stride] = (double)x[i];
        for (std::ptrdiff_t i = 0; i < pad; ++i) // and about the last
            b[(pad + n + i) * stride] = 2.0 * last - (double)x[n - 2 - i];
    }
    if (pairs == 1)
        cascadeBothWays<1> (sections, count, buffer, m);
    else
        cascadeBothWays<2> (sections, count, buffer, m);
    return pad;
}

// Filters `lanes` (1..maxLanes) channels of `n` frames each, n >= 2, from `inputs` to `outputs`.
void filtfiltLanes (const Biquad* sections, int count, const float* const* inputs, float* const* outputs,
                    int lanes, std::ptrdiff_t n, std::vector<double>& work)
{
    const auto pad = filterLanes (sections, count, inputs, lanes, n, work);
    const std::ptrdiff_t stride = 2 * ((lanes + 1) / 2);
    for (int l = 0; l < lanes; ++l)
    {
        const double* b = work.data() + pad * stride + l;
        float* out = outputs[l];
        for (std::ptrdiff_t i = 0; i < n; ++i)
            out[i] = (float)b[i * stride];
    }
}

// Filters the listed channels (all of one length) into `outputs`, sized here, up to maxLanes at once.
void filtfiltChannels (const Biquad* sections, int count,
                       const std::vector<const std::vector<float>*>& inputs,
                       const std::vector<std::vector<float>*>& outputs, std::vector<double>& work)
{
    for (std::size_t first = 0; first < inputs.size(); first += maxLanes)
    {
        const auto lanes = (int)std::min<std::size_t> (maxLanes, inputs.size() - first);
        const auto n = (std::ptrdiff_t)inputs[first]->size();
        const float* in[maxLanes]{};
        float* out[maxLanes]{};
        for (int l = 0; l < lanes; ++l)
        {
            auto& o = *outputs[first + (std::size_t)l];
            const auto& x = *inputs[first + (std::size_t)l];
            if (n <= 1)
                o = x;
            else
                o.resize ((std::size_t)n);
            in[l] = x.data();
            out[l] = o.data();
        }
        if (n > 1)
            filtfiltLanes (sections, count, in, out, lanes, n, work);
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
    if (count < 0 || count > maxSections)
        throw std::invalid_argument ("a zero-phase filter takes at most 8 sections");
    std::vector<float> out;
    std::vector<double> work;
    filtfiltChannels (sections, count, {&input}, {&out}, work);
    return out;
}

SplitBands splitBands (const std::vector<std::vector<float>>& channels, float splitHz, double rate,
                       float bandLowHz, float bandHighHz, const std::vector<std::int32_t>* only)
{
    SplitBands out;
    std::vector<double> work;
    splitBandsInto (out, work, channels, splitHz, rate, bandLowHz, bandHighHz, only);
    return out;
}

void splitBandsInto (SplitBands& out, std::vector<double>& work,
                     const std::vector<std::vector<float>>& channels, float splitHz, double rate,
                     float bandLowHz, float bandHighHz, const std::vector<std::int32_t>* only)
{
    const auto split = designSplitLowpass (splitHz, rate);
    const bool bandOn = 0.0f < bandLowHz && bandLowHz < bandHighHz;
    Bandpass band{};
    if (bandOn)
        designBandpass (band, bandLowHz, bandHighHz, rate);
    const auto n = channels.size();
    out.low.resize (n);
    out.high.resize (n);
    out.band.resize (bandOn ? n : 0);
    // The listed channels, in runs of one length (a cell's channels share theirs); channels not
    // listed are left empty (their storage kept for the next use).
    std::vector<std::size_t> listed;
    for (std::size_t c = 0; c < n; ++c)
        if (only == nullptr || std::find (only->begin(), only->end(), (std::int32_t)c) != only->end())
            listed.push_back (c);
        else
            for (auto* parts : {&out.low, &out.high, &out.band})
                if (c < parts->size())
                    (*parts)[c].clear();
    for (std::size_t begin = 0; begin < listed.size();)
    {
        const auto length = channels[listed[begin]].size();
        std::size_t end = begin + 1;
        while (end < listed.size() && channels[listed[end]].size() == length)
            ++end;
        std::vector<const std::vector<float>*> inputs, lows;
        std::vector<std::vector<float>*> lowOut, bandOut;
        for (std::size_t k = begin; k < end; ++k)
        {
            inputs.push_back (&channels[listed[k]]);
            lowOut.push_back (&out.low[listed[k]]);
            lows.push_back (&out.low[listed[k]]);
            if (bandOn)
                bandOut.push_back (&out.band[listed[k]]);
        }
        filtfiltChannels (split.data(), (int)split.size(), inputs, lowOut, work);
        for (std::size_t k = begin; k < end; ++k)
        {
            const auto& x = channels[listed[k]];
            const auto& low = out.low[listed[k]];
            auto& high = out.high[listed[k]];
            high.resize (x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                high[i] = x[i] - low[i];
        }
        if (bandOn)
        {
            filtfiltChannels (band.data(), (int)band.size(), lows, bandOut, work);
            for (std::size_t k = begin; k < end; ++k)
            {
                auto& low = out.low[listed[k]];
                const auto& b = out.band[listed[k]];
                for (std::size_t i = 0; i < low.size(); ++i)
                    low[i] -= b[i];
            }
        }
        begin = end;
    }
}

void splitBandsRuns (float* const* channels, int lanes, std::ptrdiff_t n, float splitHz, double rate,
                     float bandLowHz, float bandHighHz, std::vector<double>& work, const SplitRun& take)
{
    if (lanes < 1 || lanes > maxLanes || n < 2)
        throw std::invalid_argument ("a split by runs takes 1 to 4 channels of 2 frames or more");
    constexpr int runFrames = 256;
    const auto split = designSplitLowpass (splitHz, rate);
    const bool bandOn = 0.0f < bandLowHz && bandLowHz < bandHighHz;
    const std::ptrdiff_t stride = 2 * ((lanes + 1) / 2);
    float run[maxLanes][runFrames];
    const float* rows[maxLanes]{};
    for (int l = 0; l < lanes; ++l)
        rows[l] = run[l];

    // high = x - low, each channel then holding its low part (the band's input).
    auto pad = filterLanes (split.data(), (int)split.size(), channels, lanes, n, work);
    for (std::ptrdiff_t first = 0; first < n; first += runFrames)
    {
        const auto count = (int)std::min<std::ptrdiff_t> (runFrames, n - first);
        for (int l = 0; l < lanes; ++l)
        {
            const double* b = work.data() + (pad + first) * stride + l;
            float* x = channels[l] + first;
            for (int j = 0; j < count; ++j)
            {
                const float low = (float)b[j * stride];
                run[l][j] = x[j] - low;
                x[j] = low;
            }
        }
        take (SplitPart::high, first, count, rows);
    }

    const float* lows[maxLanes]{};
    if (!bandOn)
    {
        for (std::ptrdiff_t first = 0; first < n; first += runFrames)
        {
            for (int l = 0; l < lanes; ++l)
                lows[l] = channels[l] + first;
            take (SplitPart::low, first, (int)std::min<std::ptrdiff_t> (runFrames, n - first), lows);
        }
        return;
    }
    Bandpass band{};
    designBandpass (band, bandLowHz, bandHighHz, rate);
    pad = filterLanes (band.data(), (int)band.size(), channels, lanes, n, work);
    for (std::ptrdiff_t first = 0; first < n; first += runFrames)
    {
        const auto count = (int)std::min<std::ptrdiff_t> (runFrames, n - first);
        for (int l = 0; l < lanes; ++l)
        {
            const double* b = work.data() + (pad + first) * stride + l;
            float* x = channels[l] + first;
            for (int j = 0; j < count; ++j)
            {
                run[l][j] = (float)b[j * stride];
                x[j] -= run[l][j];
            }
            lows[l] = x;
        }
        take (SplitPart::band, first, count, rows);
        take (SplitPart::low, first, count, lows);
    }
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
    // The scans' frequencies are measured together; the best is then picked in scan order.
    constexpr int coarse = 741, fine = 51;
    std::vector<double> frequencies ((std::size_t) coarse), powers ((std::size_t) coarse);
    for (int k = 0; k < coarse; ++k)
        frequencies[(std::size_t) k] = 30.0 + 0.5 * k;
    frequencyPowers (w.data(), w.size(), frequencies.data(), coarse, rate, powers.data());
    double best = 30.0, bestPower = -1.0;
    for (int k = 0; k < coarse; ++k)
        if (powers[(std::size_t) k] > bestPower)
        {
            bestPower = powers[(std::size_t) k];
            best = frequencies[(std::size_t) k];
        }
    const double centre = best;
    for (int k = 0; k < fine; ++k)
        frequencies[(std::size_t) k] = centre - 0.5 + 0.02 * k;
    frequencyPowers (w.data(), w.size(), frequencies.data(), fine, rate, powers.data());
    for (int k = 0; k < fine; ++k)
        if (powers[(std::size_t) k] > bestPower)
        {
            bestPower = powers[(std::size_t) k];
            best = frequencies[(std::size_t) k];
        }
    return best;
}
} // namespace halvek::sampler
