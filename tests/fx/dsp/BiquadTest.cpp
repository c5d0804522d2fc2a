// Biquad design against the analog prototypes the cookbook starts from, mapped to the z-plane by
// the bilinear transform prewarped at the corner, evaluated here in double.
#include "fx/dsp/Biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace halvek::fx
{
namespace
{
using Complex = std::complex<double>;
using std::numbers::pi;

// Evaluates the transfer function on the unit circle at the given frequency. The coefficients are
// ordered b0, b1, b2, a1, a2 with a0 already divided out, hence the literal 1.0 that starts the
// denominator.
Complex digitalResponse (const BiquadCoefficients& c, double frequency, double rate)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate); // z^-1
    return ((double)c[0] + (double)c[1] * z1 + (double)c[2] * z1 * z1) /
           (1.0 + (double)c[3] * z1 + (double)c[4] * z1 * z1);
}

// The analog prototype of `type` at s = j * (normalised analog frequency). The bilinear map
// prewarped at the corner sends digital frequency f to tan(pi f / fs) / tan(pi f0 / fs).
Complex prototype (int type, double gainDb, double q, Complex s)
{
    // The gain is halved in dB because numerator and denominator each contribute one factor of a:
    // 12 dB gives a = 1.995, and a * a = 3.98 is 12 dB again.
    const double a = std::pow (10.0, gainDb / 40.0), r = std::sqrt (a);
    const Complex s2 = s * s;
    switch (type)
    {
    case lowShelf:
        // At s = 0 this is a * a, the full shelf gain, and for large s it tends to 1; the high
        // shelf below swaps the two ends.
        return a * (s2 + (r / q) * s + a) / (a * s2 + (r / q) * s + 1.0);
    case highShelf:
        return a * (a * s2 + (r / q) * s + 1.0) / (s2 + (r / q) * s + a);
    case highPass:
        return s2 / (s2 + s / q + 1.0);
    case lowPass:
        return 1.0 / (s2 + s / q + 1.0);
    case notch:
        return (s2 + 1.0) / (s2 + s / q + 1.0);
    case bandPass:
        return (s / q) / (s2 + s / q + 1.0);
    case allPass:
        return (s2 - s / q + 1.0) / (s2 + s / q + 1.0);
    default:
        // At the corner s = j the s^2 and 1 terms cancel, leaving (a / q) / (1 / (a * q)) = a * a,
        // the full bell gain whatever q is.
        return (s2 + s * (a / q) + 1.0) / (s2 + s / (a * q) + 1.0);
    }
}

double db (Complex h)
{
    return 20.0 * std::log10 (std::abs (h));
}

// The prototype's polynomials in s (the s^2, s and 1 terms of numerator and denominator), mapped
// by s = K (1 - z^-1) / (1 + z^-1), K = 1 / tan(w0 / 2), and normalised: the double-precision
// coefficients the design must round to floats.
std::array<double, 5> bilinearOracle (int type, double gainDb, double q, double corner, double rate)
{
    const double a = std::pow (10.0, gainDb / 40.0), r = std::sqrt (a);
    double n2, n1, n0, d2, d1, d0;
    switch (type)
    {
    case lowShelf:
        // The leading factor a of the shelf prototype is multiplied into the numerator terms, so
        // these rows must stay in step with the formulas in prototype().
        n2 = a;
        n1 = a * r / q;
        n0 = a * a;
        d2 = a;
        d1 = r / q;
        d0 = 1;
        break;
    case highShelf:
        n2 = a * a;
        n1 = a * r / q;
        n0 = a;
        d2 = 1;
        d1 = r / q;
        d0 = a;
        break;
    case highPass:
        n2 = 1;
        n1 = 0;
        n0 = 0;
        d2 = 1;
        d1 = 1 / q;
        d0 = 1;
        break;
    case lowPass:
        n2 = 0;
        n1 = 0;
        n0 = 1;
        d2 = 1;
        d1 = 1 / q;
        d0 = 1;
        break;
    case notch:
        n2 = 1;
        n1 = 0;
        n0 = 1;
        d2 = 1;
        d1 = 1 / q;
        d0 = 1;
        break;
    case bandPass:
        n2 = 0;
        n1 = 1 / q;
        n0 = 0;
        d2 = 1;
        d1 = 1 / q;
        d0 = 1;
        break;
    case allPass:
        n2 = 1;
        n1 = -1 / q;
        n0 = 1;
        d2 = 1;
        d1 = 1 / q;
        d0 = 1;
        break;
    // Every type without its own case is a bell, as in prototype().
    default:
        n2 = 1;
        n1 = a / q;
        n0 = 1;
        d2 = 1;
        d1 = 1 / (a * q);
        d0 = 1;
        break;
    }
    // Dividing by the tangent places the corner at s = j: at 48000 Hz a corner of 12000 Hz gives k
    // = 1.
    const double k = 1.0 / std::tan (pi * corner / rate), k2 = k * k;
    const double a0 = d2 * k2 + d1 * k + d0;
    // Both polynomials were multiplied by (1 + z^-1)^2 to clear the fractions. As a check, the
    // numerator terms add up to 4 * n0 / a0 at DC and the denominator terms to 4 * d0 / a0, so the
    // DC gain is n0 / d0.
    return {(n2 * k2 + n1 * k + n0) / a0, 2.0 * (n0 - n2 * k2) / a0, (n2 * k2 - n1 * k + n0) / a0,
            2.0 * (d0 - d2 * k2) / a0, (d2 * k2 - d1 * k + d0) / a0};
}

TEST (BiquadDesignTest, CoefficientsAreTheBilinearMapOfTheAnalogPrototypeRoundedToFloat)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 9, -1})
            for (const double corner : {100.0, 440.0, 2000.0, 7000.0, 15000.0})
                for (const double q : {0.3, 0.7071, 2.0, 10.0})
                    for (const double gain : {-12.0, -3.0, 0.0, 6.0, 12.0})
                    {
                        const auto c = designBiquad ({type, (float)corner, (float)gain, (float)q}, rate);
                        // q goes through float because the design receives a float and 0.3 or
                        // 0.7071 changes when rounded; the corners and gains listed are exact in
                        // float.
                        const auto oracle = bilinearOracle (type, gain, (double)(float)q, corner, rate);
                        // The tolerance is about two float epsilons, relative for coefficients
                        // above 1 in magnitude and absolute below that, so values near zero are
                        // not held to a relative error.
                        for (std::size_t i = 0; i < 5; ++i)
                            ASSERT_NEAR ((double)c[i], oracle[i],
                                         2.4e-7 * std::max (1.0, std::abs (oracle[i])))
                                << "type " << type << " corner " << corner << " q " << q << " gain " << gain
                                << " coefficient " << i;
                    }
}

TEST (BiquadDesignTest, ResponseMatchesThePrewarpedAnalogPrototypeWithin5Hundredths)
{
    // Where float coefficients cannot hold the response (steep slopes beside a low, narrow notch
    // or bell), the oracle's own float-rounded coefficients miss the prototype too; those points
    // are left to the coefficient test above.
    constexpr double rate = 48000.0;
    int compared = 0, skipped = 0;
    for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 9, -1})
        for (const double corner : {100.0, 440.0, 2000.0, 7000.0, 15000.0})
            for (const double q : {0.3, 0.7071, 2.0, 10.0})
                for (const double gain : {-12.0, -3.0, 0.0, 6.0, 12.0})
                {
                    const auto c = designBiquad ({type, (float)corner, (float)gain, (float)q}, rate);
                    const auto exact = bilinearOracle (type, gain, (double)(float)q, corner, rate);
                    // The best that float storage can do for this filter, used below to tell
                    // rounding limits from design errors.
                    BiquadCoefficients rounded;
                    for (std::size_t i = 0; i < 5; ++i)
                        rounded[i] = (float)exact[i];
                    const double warp = std::tan (pi * corner / rate);
                    for (int k = 0; k <= 240; ++k)
                    {
                        // 241 points spaced evenly in log frequency from 10 Hz to 23520 Hz,
                        // stopping short of half the rate, where the tangent in the next line
                        // diverges.
                        const double f = 10.0 * std::pow (0.49 * rate / 10.0, k / 240.0);
                        // Dividing by warp normalises to the corner, so f equal to corner gives s
                        // = j.
                        const Complex s (0.0, std::tan (pi * f / rate) / warp);
                        const double expected = db (prototype (type, gain, (float)q, s));
                        // Deep stopbands and notch centres are left out, since a tiny absolute
                        // error there is a large one in dB; a zero response, minus infinity in dB,
                        // also leaves here. These points count as neither compared nor skipped.
                        if (expected < -60.0)
                            continue;
                        // The limit is tighter than the 0.05 dB allowed to the design, so a point
                        // is compared only where rounding alone costs little.
                        if (std::abs (db (digitalResponse (rounded, f, rate)) - expected) > 0.01)
                        {
                            ++skipped;
                            continue;
                        }
                        ASSERT_NEAR (db (digitalResponse (c, f, rate)), expected, 0.05)
                            << "type " << type << " corner " << corner << " q " << q << " gain " << gain
                            << " at " << f;
                        ++compared;
                    }
                }
    // Keeps the skip from hollowing out the test: fewer than one in 51 of the counted points may
    // be skipped, and at least one must be compared.
    EXPECT_GT (compared, 50 * skipped);
}

// Pins the numeric type values, which the tests using the enumerators would not notice if two were
// swapped.
TEST (BiquadDesignTest, TypeThreeIsTheHighPassAndFourTheLowPass)
{
    const auto three = designBiquad ({3, 1000.0f, 0.0f, 0.7071f}, 48000.0);
    const auto four = designBiquad ({4, 1000.0f, 0.0f, 0.7071f}, 48000.0);
    // Second-order slope: 20 Hz is about 0.02 of the corner, so the high pass leaves about 0.02
    // squared, or 4e-4.
    EXPECT_LT (std::abs (digitalResponse (three, 20.0, 48000.0)), 1e-3);
    EXPECT_NEAR (std::abs (digitalResponse (three, 20000.0, 48000.0)), 1.0, 1e-3);
    EXPECT_NEAR (std::abs (digitalResponse (four, 20.0, 48000.0)), 1.0, 1e-3);
    EXPECT_LT (std::abs (digitalResponse (four, 20000.0, 48000.0)), 1e-2);
}

TEST (BiquadDesignTest, QBelowTheFloorIsTheFloorAndZeroDbLevelFiltersAreUnity)
{
    for (const int type : {0, 1, 2})
    {
        // Compared exactly, since a zero or negative q must be replaced by the floor of 1e-4
        // before any coefficient is computed.
        EXPECT_EQ (designBiquad ({type, 1000.0f, 6.0f, 0.0f}, 48000.0),
                   designBiquad ({type, 1000.0f, 6.0f, 1e-4f}, 48000.0));
        EXPECT_EQ (designBiquad ({type, 1000.0f, 6.0f, -3.0f}, 48000.0),
                   designBiquad ({type, 1000.0f, 6.0f, 1e-4f}, 48000.0));
        const auto c = designBiquad ({type, 1000.0f, 0.0f, 0.7f}, 48000.0);
        // At 0 dB a is 1 and numerator equals denominator, so b0 must be 1, b1 equal a1 and b2
        // equal a2.
        EXPECT_FLOAT_EQ (c[0], 1.0f) << type;
        EXPECT_FLOAT_EQ (c[1], c[3]) << type;
        EXPECT_FLOAT_EQ (c[2], c[4]) << type;
    }
}

TEST (BiquadDesignTest, TypesOutsideOneToSevenGiveTheBell)
{
    // Type 0 serves as the reference, and its gain is nonzero because at 0 dB a bell would be
    // indistinguishable from a flat shelf.
    const auto bell = designBiquad ({0, 2000.0f, 5.0f, 1.5f}, 48000.0);
    for (const int type : {9, -1, 8, 1000})
        EXPECT_EQ (designBiquad ({type, 2000.0f, 5.0f, 1.5f}, 48000.0), bell) << type;
}
} // namespace
} // namespace halvek::fx
