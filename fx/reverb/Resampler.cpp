// Kaiser-windowed sinc design (linear or cepstral minimum phase), split into a polyphase bank
// whose branches each have unity DC gain, and direct filtering block by block.
#include "fx/reverb/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace halvek::fx
{
namespace
{
// Changes the sample rate by a ratio of whole numbers, up / down: in effect the input is raised to
// `up` times its rate, low-pass filtered, and one sample in `down` is kept. prepare() checks the
// arguments, has designFilter() make the filter at that high rate and deals its taps out to `up`
// branches. process() then computes just the kept samples, each with one branch. Between blocks,
// history holds each channel's last taps - 1 inputs, while phase and position, common to all
// channels, say where the next output falls.
constexpr double pi = 3.14159265358979323846;
constexpr std::int64_t maxPhases = 4096;

// Sums the power series of the modified Bessel function I0, each term made from the last by (v /
// 2k)². For v = 2 the terms are 1, 1, 0.25, 0.0278 and so on. It stops once a term no longer
// matters in double precision.
double besselI0 (double v)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        const double ratio = v / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
        if (term < 1e-21 * sum)
            break;
    }
    return sum;
}
} // namespace

// Rates are rounded to whole hertz first. 44100 to 48000 has the divisor 300 and gives up = 160,
// down = 147.
std::pair<std::int64_t, std::int64_t> Resampler::ratioOf (double inputRate, double outputRate)
{
    const auto in = (std::int64_t)std::llround (inputRate);
    const auto out = (std::int64_t)std::llround (outputRate);
    // Rates that round to 0 Hz (or below) leave no ratio: refuse them rather than divide by 0.
    if (in <= 0 || out <= 0)
        return {0, 0};
    const auto g = std::gcd (in, out);
    return {out / g, in / g};
}

// `transition` is a fraction of the filter's own rate. 100 dB and 0.01 give 92.05 / 0.14357,
// rounded up to 642, and so 643 taps. The result is always odd and at least 3, which puts the
// centre of the filter on a tap.
int kaiserLength (double attenuationDb, double transition)
{
    const int n = (int)std::ceil ((attenuationDb - 7.95) / (transition * 2.0 * pi * 2.285));
    return (std::max (n, 2) + 1) | 1;
}

double kaiserBeta (double a)
{
    if (a > 50.0)
        return 0.1102 * (a - 8.7);
    if (a >= 21.0)
        return 0.5842 * std::pow (a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

// `cutoff` is a fraction of the filter's rate. The centre tap takes the sinc's limit of 1 instead
// of 0 / 0, and the max() keeps rounding at the window's ends from giving a negative square root.
std::vector<double> kaiserSinc (int length, double cutoff, double beta)
{
    std::vector<double> h ((std::size_t)length);
    const double i0Beta = besselI0 (beta);
    const double middle = (length - 1) / 2.0;
    for (int j = 0; j < length; ++j)
    {
        const double t = j - middle;
        const double arg = 2.0 * pi * cutoff * t;
        const double s = t == 0.0 ? 1.0 : std::sin (arg) / arg;
        const double x = length > 1 ? 2.0 * j / (length - 1) - 1.0 : 0.0;
        h[(std::size_t)j] =
            2.0 * cutoff * s * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x))) / i0Beta;
    }
    return h;
}

// The size must be a power of two. The forward transform is unscaled and the inverse divides by n,
// so the pair gives back the data.
void fftInPlace (std::vector<std::complex<double>>& data, bool inverse)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; a second swap would undo the first.
        // With n = 8, 1 swaps with 4 and 3 with 6.
        if (i < j)
            std::swap (data[i], data[j]);
    }
    for (std::size_t span = 2; span <= n; span <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * pi / (double)span;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (std::size_t start = 0; start < n; start += span)
        {
            std::complex<double> w (1.0, 0.0);
            for (std::size_t k = 0; k < span / 2; ++k)
            {
                const auto a = data[start + k];
                const auto b = w * data[start + k + span / 2];
                data[start + k] = a + b;
                data[start + k + span / 2] = a - b;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& v : data)
            v /= (double)n;
}

// Keeps the magnitude response and moves the energy to the front, by way of the cepstrum. The
// transform has at least 8 times the taps (643 taps use 8192) to limit aliasing in the cepstrum.
std::vector<double> minimumPhase (const std::vector<double>& taps)
{
    std::size_t n = 1;
    while (n < 8 * taps.size())
        n <<= 1;
    std::vector<std::complex<double>> x (n);
    for (std::size_t i = 0; i < taps.size(); ++i)
        x[i] = taps[i];
    fftInPlace (x, false);
    double peak = 0.0;
    for (const auto& v : x)
        peak = std::max (peak, std::abs (v));
    // Keeps the logarithm finite where the stopband's magnitude falls to zero.
    const double floor = 1e-10 * peak;
    for (auto& v : x)
        v = std::log (std::max (std::abs (v), floor));
    fftInPlace (x, true);
    // Folds the cepstrum's negative-time half onto the positive one: entries 1 to n/2 - 1 double,
    // those above n/2 go to zero, and 0 and n/2 stay. This folding is what makes the phase
    // minimal.
    for (std::size_t k = 1; k < n / 2; ++k)
        x[k] *= 2.0;
    for (std::size_t k = n / 2 + 1; k < n; ++k)
        x[k] = 0.0;
    fftInPlace (x, false);
    for (auto& v : x)
        v = std::exp (v);
    fftInPlace (x, true);
    std::vector<double> result (taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i)
        result[i] = x[i].real();
    return result;
}

Resampler::Design Resampler::designFilter (double inputRate, double outputRate, Quality quality, Phase phase,
                                           int extraDelay)
{
    Design design;
    const auto [l, m] = ratioOf (inputRate, outputRate);
    design.up = l;
    design.down = m;
    // Returns with no taps, which prepare() takes as failure. 44100 to 48001 has no common divisor
    // and would need 48001 branches.
    if (l <= 0 || l > maxPhases)
        return design;
    const double a = quality.stopbandDb;
    const double nyquist = std::min (inputRate, outputRate) / 2.0;
    const double transition = quality.transitionPercent / 100.0 * nyquist;
    const double upRate = (double)l * inputRate;
    const double delta = transition / upRate;
    const int length = kaiserLength (a, delta);
    // The transition band ends at the lower rate's Nyquist frequency. For 48000 to 44100 at 10
    // percent it runs from 19845 to 22050 Hz, with the cutoff in the middle at 20947.5 Hz.
    const double cutoff = (nyquist - transition / 2.0) / upRate;
    auto h = kaiserSinc (length, cutoff, kaiserBeta (a));
    design.prototypeLength = length;

    if (phase == Phase::minimum)
    {
        h = minimumPhase (h);
        // A minimum-phase filter delays each frequency differently, so the delay is the mean group
        // delay at 32 frequencies from 0 to half the passband edge.
        const double p = (cutoff - delta / 2.0) / 2.0;
        double sum = 0.0;
        for (int j = 0; j < 32; ++j)
        {
            const double omega = 2.0 * pi * j * p / 31.0;
            std::complex<double> numerator, denominator;
            for (std::size_t k = 0; k < h.size(); ++k)
            {
                const auto e = std::polar (1.0, -omega * (double)k);
                numerator += (double)k * h[k] * e;
                denominator += h[k] * e;
            }
            sum += (numerator / denominator).real();
        }
        design.delay = sum / 32.0;
    }
    else
        design.delay = (length - 1) / 2.0;

    design.delay += extraDelay;
    design.taps.assign ((std::size_t)std::max (0, extraDelay), 0.0);
    design.taps.insert (design.taps.end(), h.begin(), h.end());
    // Pads with zeros to a multiple of `up` so that all branches are equally long: 643 taps with
    // up = 160 become 800, five per branch.
    const auto padded = (design.taps.size() + (std::size_t)l - 1) / (std::size_t)l * (std::size_t)l;
    design.taps.resize (padded, 0.0);
    return design;
}

bool Resampler::prepare (int maxBlock, int channels, Phase phaseKind, int extraDelay, double inputRate,
                         double outputRate, Quality quality)
{
    // The negated comparisons also refuse NaN. Refusals up to here and just below leave an earlier
    // setup untouched, while a failed design further down replaces it.
    if (!(inputRate > 0.0) || !(outputRate > 0.0) || maxBlock < 1 || channels < 1 ||
        !(quality.stopbandDb >= 20.0f && quality.stopbandDb <= 200.0f) ||
        !(quality.transitionPercent > 0.0f && quality.transitionPercent <= 99.0f) || extraDelay < 0)
        return false;
    const auto [l, m] = ratioOf (inputRate, outputRate);
    if (l <= 0) // a rate that rounds to 0 Hz: refused like any other bad argument
        return false;

    // An extra delay at equal rates still needs the filter, since a plain copy cannot delay.
    if (l == 1 && m == 1 && extraDelay == 0)
    {
        up = down = 1;
        taps = 0;
        delay = 0.0;
        coefficients = {};
        history = {};
        work = {};
        passThrough = true;
        channelCount = channels;
        blockLimit = maxBlock;
        phase = position = 0;
        return true;
    }

    const auto design = designFilter (inputRate, outputRate, quality, phaseKind, extraDelay);
    if (design.taps.empty())
    {
        // Too fine a ratio: unusable until a successful prepare.
        up = design.up;
        down = design.down;
        passThrough = false;
        taps = 0;
        coefficients = {};
        history = {};
        work = {};
        channelCount = 0;
        blockLimit = 0;
        return false;
    }

    up = l;
    down = m;
    passThrough = false;
    delay = design.delay;
    taps = (int)(design.taps.size() / (std::size_t)l);
    coefficients.assign ((std::size_t) (l * taps), 0.0f);
    // Branch p takes every up-th tap from p on, stored backwards so that process() can run
    // forwards through the samples. Scaling each branch to a sum of 1 keeps a constant input
    // constant from one output to the next.
    for (std::int64_t p = 0; p < l; ++p)
    {
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
            sum += design.taps[(std::size_t) (p + i * l)];
        if (std::fabs (sum) < 1e-12)
            sum = 1.0;
        for (int i = 0; i < taps; ++i)
            coefficients[(std::size_t) (p * taps + (taps - 1 - i))] =
                (float)(design.taps[(std::size_t) (p + i * l)] / sum);
    }
    channelCount = channels;
    blockLimit = maxBlock;
    history.assign ((std::size_t)channels, std::vector<float> ((std::size_t)taps - 1, 0.0f));
    work.assign ((std::size_t)channels, std::vector<float> ((std::size_t) (taps - 1 + maxBlock), 0.0f));
    phase = position = 0;
    return true;
}

int Resampler::process (const float* const* input, int n, float* const* output) noexcept
{
    if (n <= 0 || channelCount == 0 || n > blockLimit)
        return 0;
    if (passThrough)
    {
        for (int c = 0; c < channelCount; ++c)
            std::copy (input[c], input[c] + n, output[c]);
        return n;
    }
    int count = 0;
    std::int64_t endPhase = phase, endPosition = position;
    for (int c = 0; c < channelCount; ++c)
    {
        auto& line = work[(std::size_t)c];
        auto& past = history[(std::size_t)c];
        std::copy (past.begin(), past.end(), line.begin());
        std::copy (input[c], input[c] + n, line.begin() + (taps - 1));
        // Each channel starts from the same saved phase and position; they are stored after the
        // loop, as otherwise the second channel would start where the first ended.
        std::int64_t p = phase, pos = position;
        int k = 0;
        while (pos < n)
        {
            const float* x = line.data() + pos;
            const float* h = coefficients.data() + p * taps;
            float sum = 0.0f;
            for (int i = 0; i < taps; ++i)
                sum += x[i] * h[i];
            output[c][k++] = sum;
            // Moves on by down / up input samples. With up = 2 and down = 3, (pos, p) goes from
            // (0, 0) to (1, 1) to (3, 0).
            p += down;
            pos += p / up;
            p %= up;
        }
        std::copy (line.begin() + n, line.begin() + n + (taps - 1), past.begin());
        count = k;
        endPhase = p;
        endPosition = pos;
    }
    // Where the next output falls in the next block: with up = 1, down = 3 and n = 4, outputs fall
    // at 0 and 3, and the next is at 6 - 4 = 2.
    position = endPosition - n;
    phase = endPhase;
    return count;
}

// The quotient rounded up, plus one: 480 samples at 160 / 147 give 523 + 1 = 524.
int Resampler::maxOutputSamples (int n) const noexcept
{
    if (passThrough)
        return n;
    return (int)(((std::int64_t)n * up + down - 1) / down + 1);
}

// In output samples. The delay is counted at the high rate, which is `down` times the output rate,
// so 321 with down = 147 is about 2.18.
double Resampler::latency() const noexcept
{
    return passThrough ? 0.0 : delay / (double)down;
}
} // namespace halvek::fx
