// The real FFT against a direct double-precision DFT: forward bins, the unnormalised inverse, the
// scaled spectral multiply-accumulate, shared plans per size and aligned buffers.
#include "core/dsp/RealFft.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace halvek
{
namespace
{
// Seeded noise goes through the transform and is compared with a sum worked out bin by bin in
// double precision, so the reference shares no code with what it checks. Spectra are interleaved
// floats, bin k at 2k and 2k + 1. The later tests cover the multiply-accumulate, the allocations
// made on caller buffers, and the buffer type itself.
constexpr double pi = 3.14159265358979323846;

// The same seed gives the same samples again, so arrays that must differ take different seeds.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((std::size_t)n);
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// Sums x[t] · e^(-2πi·k·t/n) without scaling, so bin 0 is the plain sum of the samples. Each bin
// costs n steps, which is why callers ask for a few bins only.
std::complex<double> dftBin (const std::vector<float>& x, int k)
{
    std::complex<double> sum;
    const int n = (int)x.size();
    for (int t = 0; t < n; ++t)
        sum += (double)x[(std::size_t)t] * std::polar (1.0, -2.0 * pi * k * t / n);
    return sum;
}

TEST (RealFft, ForwardMatchesADirectDftAndInverseReturnsSizeTimesTheInput)
{
    for (int n : {128, 512, 2048})
    {
        const auto& fft = RealFft::forSize (n);
        // A second request for a size must return the very same object, hence the comparison of
        // addresses.
        EXPECT_EQ (&fft, &RealFft::forSize (n));
        EXPECT_EQ (fft.alignedStride() % 16, 0);
        // n real samples give n/2 + 1 complex bins, so n + 2 floats: 128 samples need 130, which
        // the multiple of 16 raises to at least 144.
        EXPECT_GE (fft.alignedStride(), n + 2);
        AlignedFloats time ((std::size_t)n), spectrum ((std::size_t)fft.alignedStride()),
            back ((std::size_t)n);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (time.data()) % 16, 0u);
        const auto x = noise (n, (unsigned)n);
        std::copy (x.begin(), x.end(), time.data());
        fft.forward (time.data(), spectrum.data());
        EXPECT_EQ (std::vector<float> (time.data(), time.data() + n), x); // the input is kept
        // Bins 0 and n/2 are the edges: their imaginary parts are zero for real input, yet each
        // must have its own slot.
        for (int k : {0, 1, 7, n / 4, n / 2})
        {
            const auto expected = dftBin (x, k);
            EXPECT_NEAR (spectrum.data()[2 * k], expected.real(), 1e-3) << n << " bin " << k;
            EXPECT_NEAR (spectrum.data()[2 * k + 1], expected.imag(), 1e-3) << n << " bin " << k;
        }
        fft.inverse (spectrum.data(), back.data());
        // The inverse does not divide by n: with n = 128 a sample of 0.5 comes back as 64.
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (back.data()[t] / (float)n, x[(std::size_t)t], 1e-5);
    }
}

TEST (RealFft, MultiplyAccumulateAddsTheScaledComplexProduct)
{
    const int bins = 65;
    const auto a = noise (2 * bins, 1), b = noise (2 * bins, 2), start = noise (2 * bins, 3);
    auto accumulator = start;
    const auto count = test::countAllocations (
        [&] { RealFft::multiplyAccumulate (a.data(), b.data(), accumulator.data(), bins, 0.125f); });
    EXPECT_EQ (count.total(), 0);
    for (int k = 0; k < bins; ++k)
    {
        const std::complex<double> p = std::complex<double> (a[2 * k], a[2 * k + 1]) *
                                       std::complex<double> (b[2 * k], b[2 * k + 1]) * 0.125;
        EXPECT_NEAR (accumulator[(std::size_t) (2 * k)], start[(std::size_t) (2 * k)] + p.real(), 1e-6);
        EXPECT_NEAR (accumulator[(std::size_t) (2 * k + 1)], start[(std::size_t) (2 * k + 1)] + p.imag(),
                     1e-6);
    }
}

TEST (RealFft, MultiplyAccumulateGivesEveryBinWhatThatBinAloneGets)
{
    // Bins go through in pairs and an odd one alone: either way each gets the same bits.
    const int bins = 65;
    const auto a = noise (2 * bins, 4), b = noise (2 * bins, 5), start = noise (2 * bins, 6);
    auto together = start, alone = start;
    RealFft::multiplyAccumulate (a.data(), b.data(), together.data(), bins, 0.3f);
    for (int k = 0; k < bins; ++k)
        RealFft::multiplyAccumulate (a.data() + 2 * k, b.data() + 2 * k, alone.data() + 2 * k, 1, 0.3f);
    // Bit patterns are compared because float equality would let 0.0 pass for -0.0.
    for (int i = 0; i < 2 * bins; ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (together[(std::size_t)i]),
                   std::bit_cast<std::uint32_t> (alone[(std::size_t)i]))
            << i;
}

TEST (RealFft, TransformsOnCallerBuffersAllocateNothing)
{
    // The plan is fetched before counting starts, so only the transforms themselves are measured.
    const auto& fft = RealFft::forSize (32768);
    AlignedFloats time (32768), spectrum ((std::size_t)fft.alignedStride() * 2), back (32768);
    const auto count = test::countAllocations (
        [&]
        {
            fft.forward (time.data(),
                         spectrum.data() + fft.alignedStride()); // a second spectrum in one buffer
            fft.inverse (spectrum.data() + fft.alignedStride(), back.data());
        });
    EXPECT_EQ (count.total(), 0);
}

TEST (AlignedFloats, StartsZeroedAndMovesItsBuffer)
{
    AlignedFloats a (100);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a.data()[i], 0.0f);
    a.data()[5] = 3.0f;
    const float* data = a.data();
    AlignedFloats b (std::move (a));
    // The move hands over the buffer itself, so pointers taken before it now point into b, and a
    // is left with size 0.
    EXPECT_EQ (b.data(), data);
    EXPECT_EQ (b.data()[5], 3.0f);
    EXPECT_EQ (a.size(), 0u);
    b.clear();
    EXPECT_EQ (b.data()[5], 0.0f);
}
} // namespace
} // namespace halvek
