// The matched design against its analog prototype at DC, Nyquist and the match frequency, and the
// state-variable section against its analog prototype through the prewarped bilinear map.
#include "fx/tone/MatchedDesign.h"
#include "fx/tone/BandSection.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvek::fx
{
namespace
{
using Complex = std::complex<double>;

// Squared magnitude of the analog prototype, straight from its definition.
double analogSquared (double fz, double qz, double fp, double qp, double k, bool lowPass, double f)
{
    // Poles and zeros share one form: at DC each term reduces to its corner to the fourth power.
    // With fz 5000, fp 10000 and k 4, the power is 16 / 16 = 1 at DC and approaches 16, or 12 dB,
    // far above the corners.
    const double den = std::pow (fp * fp - f * f, 2) + std::pow (f * fp / qp, 2);
    // The low-pass has no zeros, so its cases may leave fz and qz at 0; the division by qz is then
    // not evaluated.
    const double num =
        lowPass ? std::pow (fp, 4) : k * k * (std::pow (fz * fz - f * f, 2) + std::pow (f * fz / qz, 2));
    return num / den;
}

struct MatchedCase
{
    double fz, qz, fp, qp, k;
    bool lowPass;
};

TEST (MatchedDesignTest, EqualsTheAnalogPrototypeAtDcNyquistAndTheMatchFrequency)
{
    // Equal corners make a bell whose centre gain is qp / qz, so the first case boosts by 4 and
    // the second cuts by 4. Different corners make shelves, and the 694 Hz case, with zeros equal
    // to poles, must come out flat.
    const MatchedCase cases[] = {
        {1000, 0.5, 1000, 2.0, 1, false},
        {1000, 2.0, 1000, 0.5, 1, false},
        {200, 0.7, 100, 0.7, 1, false},
        {5000, 0.7, 10000, 0.7, 4, false},
        {60, 3.0, 60, 0.4, 1, false},
        {15000, 0.3, 15000, 3, 1, false},
        {0, 0, 3000, 0.7071, 1, true},
        {0, 0, 20468, 0.7071, 1, true},
        {0, 0, 300, 5, 1, true},
        {694, 0.26, 694, 0.26, 1, false},
        {1813.6, 0.46, 1813.6 * 2, 0.4, 4, false},
    };
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& c : cases)
        {
            const auto b = designMatched (c.fz, c.qz, c.fp, c.qp, c.k, rate, c.lowPass);
            // Must agree with the match frequency the design uses, since the digital curve is only
            // held to the prototype there and at the two ends. The cap matters for the 20468 Hz
            // low-pass: at 44.1 kHz it is matched at 19845 Hz, at 48 kHz at its own corner.
            const double fm = std::min (0.45 * rate, c.lowPass ? c.fp : std::sqrt (c.fz * c.fp));
            for (const double f : {0.0, 0.5 * rate, fm})
            {
                // The coefficients are three feed-forward ones, then two feedback ones; norm gives
                // squared magnitude, hence the factor 10 in the decibels below.
                const double got = std::norm (test::biquadResponse (b[0], b[1], b[2], b[3], b[4], f, rate));
                const double expected = analogSquared (c.fz, c.qz, c.fp, c.qp, c.k, c.lowPass, f);
                // A zero response has no level in dB, so it is held to an absolute limit instead.
                if (expected == 0.0)
                    EXPECT_LT (got, 1e-20);
                else
                    EXPECT_NEAR (10.0 * std::log10 (got / expected), 0.0, 1e-6)
                        << "fz " << c.fz << " fp " << c.fp << " at " << f << " rate " << rate;
            }
        }
}

// The analog prototype of a state-variable section type at normalised s.
Complex bandPrototype (int type, double gainDb, double q, Complex s)
{
    // Here s is scaled so that the corner lies at s = j. There the bell's gain is a squared, which
    // is the full gainDb; the shelves reach the same a squared at DC or at the top and unity at
    // the other end.
    const double a = std::pow (10.0, gainDb / 40.0), r = std::sqrt (a);
    const Complex s2 = s * s;
    switch (type)
    {
    case BandSection::bell:
        return (s2 + s * (a / q) + 1.0) / (s2 + s / (a * q) + 1.0);
    case BandSection::lowShelf:
        return a * (s2 + (r / q) * s + a) / (a * s2 + (r / q) * s + 1.0);
    case BandSection::highShelf:
        return a * (a * s2 + (r / q) * s + 1.0) / (s2 + (r / q) * s + a);
    case BandSection::highPass:
        return s2 / (s2 + s / q + 1.0);
    case BandSection::lowPass:
        return 1.0 / (s2 + s / q + 1.0);
    default:
        // A second-order high-pass times a first-order one at the same corner, for a slope of 18
        // dB per octave.
        return s2 / (s2 + s / q + 1.0) * s / (s + 1.0);
    }
}

TEST (BandSectionTest, EqualsItsAnalogPrototypeThroughThePrewarpedBilinearMap)
{
    constexpr double rate = 48000.0;
    constexpr int length = 1 << 15;
    for (int type = 0; type <= 5; ++type)
        for (const float corner : {60.0f, 600.0f, 5000.0f, 15000.0f})
            for (const float q : {0.5f, 1.0f, 3.0f})
                for (const float gain : {-9.0f, 6.0f})
                {
                    BandSection section;
                    section.prepare (rate);
                    section.setTargets (type, corner, gain, q, true, 1, 0);
                    std::vector<float> left (length), right (length);
                    // The section is linear, so a half-size impulse works as well as a full one
                    // once the response is doubled below.
                    left[0] = right[0] = 0.5f;
                    section.process (left.data(), right.data(), length);
                    std::vector<double> h (left.begin(), left.end());
                    for (auto& v : h)
                        v *= 2.0;
                    // The bilinear map bends the frequency axis; dividing by this value makes the
                    // corner land exactly on s = j. With a 15 kHz corner, 22 kHz maps to about
                    // 5.1j, not the plain ratio of 1.47j.
                    const double warp = std::tan (test::pi * (double)corner / rate);
                    for (const double f :
                         {20.0, 55.0, 100.0, 300.0, 1000.0, 3000.0, 7000.0, 12000.0, 18000.0, 22000.0})
                    {
                        const Complex s (0.0, std::tan (test::pi * f / rate) / warp);
                        const double expected = test::dB (bandPrototype (type, gain, q, s));
                        // So far down, float rounding in the response could outweigh the 0.01 dB
                        // tolerance.
                        if (expected < -60.0)
                            continue;
                        EXPECT_NEAR (test::dB (test::dft (h, f, rate)), expected, 0.01)
                            << "type " << type << " corner " << corner << " q " << q << " gain " << gain
                            << " at " << f;
                    }
                }
}
} // namespace
} // namespace halvek::fx
