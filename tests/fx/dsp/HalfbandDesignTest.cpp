// The half-band prototypes: the tap figures, exact zeros, unity DC gain and the stopband
// attenuation, measured on the frequency response computed here from the taps.
#include "fx/dsp/HalfbandDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;

// Evaluates the transfer function of the taps at one frequency, given in cycles per sample, so 0
// is DC and 0.5 is Nyquist. Phase is counted from tap 0 rather than the centre, which only adds a
// linear phase that std::abs drops. A magnitude of exactly zero gives minus infinity, which the
// maximum in worstStopbandDb passes over.
template <std::size_t N> double responseDb (const std::array<double, N>& taps, double normalisedFrequency)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < N; ++i)
        sum += taps[i] * std::polar (1.0, -2.0 * pi * normalisedFrequency * (double)i);
    return 20.0 * std::log10 (std::abs (sum));
}

// Scans 2001 evenly spaced frequencies from `from` to Nyquist, both ends included, and returns the
// least attenuated one. Starting at 0.31 the spacing is 0.19 / 2000, about 0.0001 of the rate.
template <std::size_t N> double worstStopbandDb (const std::array<double, N>& taps, double from)
{
    double worst = -1e9;
    for (int i = 0; i <= 2000; ++i)
        worst = std::max (worst, responseDb (taps, from + (0.5 - from) * i / 2000.0));
    return worst;
}

TEST (HalfbandDesignTest, TapsMatchTheDesignFigures)
{
    const auto h43 = designHalfband43 (7.0);
    // Index 21 is the centre of the 43 taps, so 22 and 24 are offsets 1 and 3, and 42 is the
    // outermost tap at offset 21.
    EXPECT_NEAR (h43.taps[21], 0.5000056, 5e-8);
    EXPECT_NEAR (h43.taps[22], 0.3159826, 5e-8);
    EXPECT_NEAR (h43.taps[24], -0.0992858, 5e-8);
    EXPECT_NEAR (h43.taps[42], 0.0000899, 5e-8);
    const auto h11 = designHalfband11 (4.0);
    EXPECT_NEAR (h11.taps[5], 0.5014352, 5e-8);
    EXPECT_NEAR (h11.taps[6], 0.2977435, 5e-8);
    EXPECT_NEAR (h11.taps[8], -0.0541101, 5e-8);
    EXPECT_NEAR (h11.taps[10], 0.0056490, 5e-8);
}

TEST (HalfbandDesignTest, SymmetricWithExactZerosAtEvenOffsetsAndUnityDcGain)
{
    const auto h43 = designHalfband43 (7.0);
    const auto h11 = designHalfband11 (4.0);
    double sum43 = 0.0, sum11 = 0.0;
    for (int i = 0; i < 43; ++i)
    {
        sum43 += h43.taps[(std::size_t)i];
        EXPECT_EQ (h43.taps[(std::size_t)i], h43.taps[(std::size_t) (42 - i)]);
        // For the left half i - 21 is negative and the remainder is 0 or -1, so comparing with
        // zero works on both sides: i = 19 gives -2 % 2 = 0 and is checked, i = 20 gives -1 and is
        // skipped.
        if (i != 21 && (i - 21) % 2 == 0)
        {
            EXPECT_EQ (h43.taps[(std::size_t)i], 0.0) << i;
        }
    }
    for (int i = 0; i < 11; ++i)
    {
        sum11 += h11.taps[(std::size_t)i];
        if (i != 5 && (i - 5) % 2 == 0)
        {
            EXPECT_EQ (h11.taps[(std::size_t)i], 0.0) << i;
        }
    }
    EXPECT_NEAR (sum43, 1.0, 1e-14);
    EXPECT_NEAR (sum11, 1.0, 1e-14);
}

TEST (HalfbandDesignTest, DesigningTwiceIsBitIdenticalAndTheSharedRecordsUseBetaSevenAndFour)
{
    EXPECT_EQ (designHalfband43 (7.0).taps, designHalfband43 (7.0).taps);
    EXPECT_EQ (halfband43().taps, designHalfband43 (7.0).taps);
    EXPECT_EQ (halfband11().taps, designHalfband11 (4.0).taps);
    // Comparing addresses shows that repeated calls hand out one shared record instead of
    // designing again.
    EXPECT_EQ (&halfband43(), &halfband43());
}

TEST (HalfbandDesignTest, StopbandsAreDeepEnough)
{
    EXPECT_LE (worstStopbandDb (designHalfband43 (7.0).taps, 0.31), -71.0);
    EXPECT_LE (worstStopbandDb (designHalfband11 (4.0).taps, 0.40), -46.0);
    // Half-band: the response at a quarter of the rate is one half.
    EXPECT_NEAR (responseDb (designHalfband43 (7.0).taps, 0.25), 20.0 * std::log10 (0.5), 1e-3);
}
TEST (HalfbandDesignTest, SevenTapStageHasZerosAtTwoAPeakCentreUnityGainAndItsStopband)
{
    const auto h7 = designHalfband7 (3.0);
    EXPECT_EQ (h7.taps[1], 0.0);
    EXPECT_EQ (h7.taps[5], 0.0);
    double sum = 0.0;
    for (int i = 0; i < 7; ++i)
    {
        sum += h7.taps[(std::size_t)i];
        EXPECT_EQ (h7.taps[(std::size_t)i], h7.taps[(std::size_t) (6 - i)]);
        if (i != 3)
        {
            // The magnitude is needed because the outermost taps are negative.
            EXPECT_LT (std::abs (h7.taps[(std::size_t)i]), h7.taps[3]);
        }
    }
    EXPECT_NEAR (sum, 1.0, 1e-15);
    // The taps written out: w(n) = I0(3 sqrt(1 - (n/3)^2)) / I0(3), h(1) = w(1)/pi, h(3) = -w(3)/(3 pi).
    const auto i0 = [] (double z) { return std::cyl_bessel_i (0.0, z); };
    // In w3 the root is zero and I0(0) = 1, which leaves 1 / I0(3). The values are about w1 =
    // 0.871 and w3 = 0.205.
    const double w1 = i0 (3.0 * std::sqrt (1.0 - 1.0 / 9.0)) / i0 (3.0), w3 = 1.0 / i0 (3.0);
    // The doubled bracket counts both sides of the centre tap. It comes to about 0.5 + 2 (0.2773 -
    // 0.0217) = 1.011, so dividing by it gives unity DC gain and a centre tap near 0.4945.
    const double norm = 0.5 + 2.0 * (w1 / pi - w3 / (3.0 * pi));
    EXPECT_NEAR (h7.taps[3], 0.5 / norm, 1e-12);
    EXPECT_NEAR (h7.taps[4], w1 / pi / norm, 1e-12);
    EXPECT_NEAR (h7.taps[6], -w3 / (3.0 * pi) / norm, 1e-12);
    EXPECT_LE (worstStopbandDb (h7.taps, 0.448), -39.0);
    EXPECT_EQ (halfband7().taps, h7.taps);
}
} // namespace
} // namespace halvek::fx
