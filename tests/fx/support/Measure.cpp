// Plain double-precision loops: these are the oracles' tools, so they stay obvious.
#include "tests/fx/support/Measure.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx::test
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
}

// The shape of `a` rules: `b` needs at least as many channels and frames, and whatever it has
// beyond them is not compared.
double largestDifference (const Signals& a, const Signals& b)
{
    double worst = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            worst = std::max (worst, std::abs ((double)a[c][i] - (double)b[c][i]));
    return worst;
}

Signal sine (int frames, double hz, double rate, double amplitude, double phase)
{
    Signal x ((std::size_t)frames);
    for (int i = 0; i < frames; ++i)
        x[(std::size_t)i] = (float)(amplitude * std::sin (twoPi * hz * i / rate + phase));
    return x;
}

double toneAmplitude (const std::vector<double>& x, int from, int count, double hz, double rate)
{
    // Goertzel recurrence; the magnitude of the bin, scaled to a sine's amplitude.
    const double w = twoPi * hz / rate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        const double s = x[(std::size_t)i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // After the loop s1 and s2 hold the last two states, and s1 - s2 e^(-jw) is the component up
    // to a rotation, which the magnitude ignores. A sine of amplitude A over whole periods gives A
    // * count / 2, hence the factor 2 / count.
    const double re = s1 - s2 * std::cos (w);
    const double im = s2 * std::sin (w);
    return 2.0 * std::sqrt (re * re + im * im) / count;
}

double toneAmplitude (const Signal& x, int from, int count, double hz, double rate)
{
    return toneAmplitude (std::vector<double> (x.begin(), x.end()), from, count, hz, rate);
}

double toDb (double amplitude)
{
    // The floor keeps the logarithm finite: silence reads -6000 dB.
    return 20.0 * std::log10 (std::max (amplitude, 1e-300));
}

int symmetryCentre (const std::vector<double>& x, double tolerance)
{
    const int n = (int)x.size();
    for (int c = 0; c < n; ++c)
    {
        bool symmetric = true;
        for (int k = 1; symmetric && c - k >= 0 && c + k < n; ++k)
            symmetric = std::abs (x[(std::size_t) (c - k)] - x[(std::size_t) (c + k)]) <= tolerance;
        // Whatever lies beyond the mirrored part must be silent.
        for (int i = 2 * c + 1; symmetric && i < n; ++i)
            symmetric = std::abs (x[(std::size_t)i]) <= tolerance;
        // The first index that passes is returned. Demanding a centre above the tolerance rejects
        // a silent response, which would otherwise pass at 0. For {0, 0, 1, 0, 0}, index 0 fails
        // on the sample beyond its mirror, 1 fails on its neighbours, and 2 is returned.
        if (symmetric && std::abs (x[(std::size_t)c]) > tolerance)
            return c;
    }
    return -1;
}

int correlationDelay (const Signal& reference, const Signal& output, int maxLag)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i + (std::size_t)lag < output.size() && i < reference.size(); ++i)
            sum += (double)reference[i] * output[i + (std::size_t)lag];
        // The strict comparison keeps the smallest lag on a tie, so a silent output yields 0.
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

double rms (const Signal& x, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += (double)x[(std::size_t)i] * x[(std::size_t)i];
    return std::sqrt (sum / count);
}
double settledGainDb (const Signal& input, const Signal& output, int from, int count)
{
    return toDb (rms (output, from, count) / rms (input, from, count));
}

double stepTimeConstant (const std::vector<double>& response, double from, double to, double rate)
{
    const double goal = from + (to - from) * (1.0 - std::exp (-1.0));
    double previous = from;
    for (std::size_t i = 0; i < response.size(); ++i)
    {
        const double v = response[i];
        // `previous` is still short of the goal here, so the division is by a nonzero step. Rising
        // from 0 to 1 the goal is 0.632: with 0.5 before and 0.7 at index 3, the time is 3.66
        // samples. With `from` equal to `to` neither test can hold, and the result is -1.
        if ((to > from && v >= goal) || (to < from && v <= goal))
            return ((double)i + (goal - previous) / (v - previous)) / rate;
        previous = v;
    }
    return -1.0;
}
} // namespace halvek::fx::test
