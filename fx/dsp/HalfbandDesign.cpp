// Half-band designs: the ideal sin(pi c / 2) / (pi c) response under a Kaiser window.
#include "fx/dsp/HalfbandDesign.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Modified Bessel function of order zero by its power series.
double besselI0 (double z)
{
    double sum = 1.0;
    double term = 1.0;
    for (int i = 1; i < 64; ++i)
    {
        const double f = z / (2.0 * i);
        term *= f * f;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

template <std::size_t N> void design (std::array<double, N>& taps, int middle, double beta)
{
    const double denominator = besselI0 (beta);
    double sum = 0.0;
    for (int i = 0; i < (int)N; ++i)
    {
        const int c = i - middle;
        double ideal = 0.0;
        if (c == 0)
            ideal = 0.5;
        else if (c % 2 != 0)
            ideal = std::sin (pi * c / 2.0) / (pi * c);
        const double r = (double)c / middle;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / denominator;
        taps[(std::size_t)i] = ideal * window;
        sum += taps[(std::size_t)i];
    }
    for (auto& t : taps)
        t /= sum;
}
} // namespace

Halfband43 designHalfband43 (double beta)
{
    Halfband43 h;
    design (h.taps, Halfband43::centre, beta);
    return h;
}

Halfband11 designHalfband11 (double beta)
{
    Halfband11 h;
    design (h.taps, Halfband11::centre, beta);
    return h;
}

Halfband7 designHalfband7 (double beta)
{
    Halfband7 h;
    design (h.taps, Halfband7::centre, beta);
    return h;
}

const Halfband43& halfband43()
{
    static const Halfband43 prototype = designHalfband43 (7.0);
    return prototype;
}

const Halfband11& halfband11()
{
    // The 43-tap record is built first, as the oversampler's constructor asks for both in order.
    static const Halfband11 prototype = (halfband43(), designHalfband11 (4.0));
    return prototype;
}

const Halfband7& halfband7()
{
    static const Halfband7 prototype = designHalfband7 (3.0);
    return prototype;
}
} // namespace halvek::fx
