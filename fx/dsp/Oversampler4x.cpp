// The two half-band stages in both directions over doubled delay lines.
#include "fx/dsp/Oversampler4x.h"

#include "fx/dsp/HalfbandDesign.h"

namespace halvek::fx
{
namespace
{
constexpr int size1 = Halfband43::size;
constexpr int size2 = Halfband11::size;

// Stage-1 output at write position p: the newest sample sits at p + 43, the centre at p + 22.
// The stages read their taps and lines through plain pointers: sanitizer builds do not inline
// std::array's accessors, which would make a call of every tap.
inline double fir1 (const std::array<double, 12>& taps, const std::array<double, 86>& line, int p) noexcept
{
    const double* c = taps.data();
    const double* l = line.data() + p + 22;
    double sum = c[0] * l[0];
    for (int k = 1; k <= 11; ++k)
        sum += c[k] * (l[-(2 * k - 1)] + l[2 * k - 1]);
    return sum;
}

inline double fir2 (const std::array<double, 4>& taps, const std::array<double, 22>& line, int p) noexcept
{
    const double* c = taps.data();
    const double* l = line.data() + p;
    return c[0] * l[6] + c[1] * (l[5] + l[7]) + c[2] * (l[3] + l[9]) + c[3] * (l[1] + l[11]);
}

template <std::size_t N> inline void write (std::array<double, N>& line, int p, double value) noexcept
{
    double* slots = line.data();
    slots[p] = value;
    slots[p + (int)N / 2] = value;
}

inline int advance (int p, int size) noexcept
{
    return p + 1 == size ? 0 : p + 1;
}
} // namespace

Oversampler4x::Oversampler4x()
{
    const auto& h43 = halfband43();
    const auto& h11 = halfband11();
    upCoeffs1[0] = h43.taps[Halfband43::centre];
    for (int k = 1; k <= 11; ++k)
        upCoeffs1[(std::size_t)k] = h43.taps[(std::size_t) (Halfband43::centre + 2 * k - 1)];
    upCoeffs2[0] = h11.taps[Halfband11::centre];
    for (int k = 1; k <= 3; ++k)
        upCoeffs2[(std::size_t)k] = h11.taps[(std::size_t) (Halfband11::centre + 2 * k - 1)];
    downCoeffs1 = upCoeffs1;
    downCoeffs2 = upCoeffs2;
}

void Oversampler4x::reset() noexcept
{
    upLine1.fill (0.0);
    downLine1.fill (0.0);
    upLine2.fill (0.0);
    downLine2.fill (0.0);
    upPos1 = downPos1 = upPos2 = downPos2 = 0;
    heldHalf = 0.0;
}

std::array<double, 4> Oversampler4x::up (double x) noexcept
{
    // Zero insertion halves the level at each stage; the factor 2 restores it.
    write (upLine1, upPos1, x);
    const double u0 = 2.0 * fir1 (upCoeffs1, upLine1, upPos1);
    upPos1 = advance (upPos1, size1);
    write (upLine1, upPos1, 0.0);
    const double u1 = 2.0 * fir1 (upCoeffs1, upLine1, upPos1);
    upPos1 = advance (upPos1, size1);

    std::array<double, 4> y;
    double* out = y.data();
    const double u[2] = {u0, u1};
    for (int j = 0; j < 2; ++j)
    {
        write (upLine2, upPos2, u[j]);
        out[2 * j] = 2.0 * fir2 (upCoeffs2, upLine2, upPos2);
        upPos2 = advance (upPos2, size2);
        write (upLine2, upPos2, 0.0);
        out[2 * j + 1] = 2.0 * fir2 (upCoeffs2, upLine2, upPos2);
        upPos2 = advance (upPos2, size2);
    }
    return y;
}

double Oversampler4x::down (const std::array<double, 4>& y) noexcept
{
    const double* in = y.data();
    write (downLine2, downPos2, in[0]);
    const double a = fir2 (downCoeffs2, downLine2, downPos2);
    downPos2 = advance (downPos2, size2);
    write (downLine2, downPos2, in[1]);
    downPos2 = advance (downPos2, size2);
    write (downLine2, downPos2, in[2]);
    const double b = fir2 (downCoeffs2, downLine2, downPos2);
    downPos2 = advance (downPos2, size2);
    write (downLine2, downPos2, in[3]);
    downPos2 = advance (downPos2, size2);

    // Stage 1 sees the twice-rate sequence ..., previous b, a, b, ...
    write (downLine1, downPos1, heldHalf);
    const double result = fir1 (downCoeffs1, downLine1, downPos1);
    downPos1 = advance (downPos1, size1);
    write (downLine1, downPos1, a);
    downPos1 = advance (downPos1, size1);
    heldHalf = b;
    return result;
}
} // namespace halvek::fx
