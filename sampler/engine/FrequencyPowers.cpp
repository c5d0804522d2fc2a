// Frequencies side by side in vector lanes: the rotation of each is a serial recursion, so one
// frequency alone waits on its previous step; sixteen at once keep the pipeline full.
#include "sampler/engine/FrequencyPowers.h"

#include "sampler/dsp/CpuFeatures.h"

#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace halvek::sampler
{
namespace
{
// Measures how strongly a signal contains each of a list of frequencies: the squared length of the
// sum of its samples, each turned by the phase that the frequency has reached. Sine and cosine are
// computed once per frequency, and a rotation then carries the phase from sample to sample.
// frequencyPowers hands groups of frequencies to the AVX-512 or AVX2 form, or the whole list to
// the plain loop. All forms do the same arithmetic in the same order, so a change to one belongs
// in the others too.
constexpr double pi = 3.14159265358979323846;
// Must be a multiple of both vector widths: 16 lanes make four registers of 4 doubles or two of 8.
constexpr int lanes = 16;

// One frequency at a time, where no vector form runs.
void powersPlain (const double* w, std::size_t count, const double* frequencies, int n, double rate,
                  double* powers) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        // The phase step per sample, in radians. At a rate of 48000, a frequency of 12000 gives pi
        // / 2, so the cosine runs 1, 0, -1, 0 and the sine 0, 1, 0, -1, apart from rounding.
        const double phi = 2.0 * pi * frequencies[k] / rate;
        const double rs = std::sin (phi), rc = std::cos (phi);
        // The phase starts at 0, so the first sample enters the cosine sum alone.
        double s = 0.0, c = 1.0, sumS = 0.0, sumC = 0.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            // The sums take the current phase before it is turned; swapping the two steps would
            // pair each sample with the phase of the next.
            sumS += w[i] * s;
            sumC += w[i] * c;
            // The new sine is held back because the cosine's update still needs the old one.
            const double next = s * rc + c * rs;
            c = c * rc - s * rs;
            s = next;
        }
        // The power is not divided by the sample count. For samples 1 and -1 at half the rate, the
        // cosine sum is 1 + 1 = 2 and the power 4. With no samples it is 0.
        powers[k] = sumS * sumS + sumC * sumC;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Sixteen frequencies in registers of W doubles (R of them): the phase steps of the lanes (lanes
// past `n` repeat the last frequency and are not stored), then per sample the same products and
// sums as the one-frequency loop, each rounded apart (this file is built without contraction).
#define HALVEK_LANE_LOOP(Vec, W, set1, load, store, mul, add, sub, zero)                                 \
    constexpr int R = lanes / W;                                                                      \
    alignas (64) double steps[2][lanes];                                                              \
    for (int l = 0; l < lanes; ++l)                                                                   \
    {                                                                                                 \
        const double phi = 2.0 * pi * frequencies[l < n ? l : n - 1] / rate;                          \
        steps[0][l] = std::sin (phi);                                                                 \
        steps[1][l] = std::cos (phi);                                                                 \
    }                                                                                                 \
    Vec rs[R], rc[R], s[R], c[R], sumS[R], sumC[R];                                                   \
    for (int r = 0; r < R; ++r)                                                                       \
    {                                                                                                 \
        rs[r] = load (steps[0] + W * r);                                                              \
        rc[r] = load (steps[1] + W * r);                                                              \
        s[r] = sumS[r] = sumC[r] = zero();                                                            \
        c[r] = set1 (1.0);                                                                            \
    }                                                                                                 \
    for (std::size_t i = 0; i < count; ++i)                                                           \
    {                                                                                                 \
        const Vec v = set1 (w[i]);                                                                    \
        for (int r = 0; r < R; ++r)                                                                   \
        {                                                                                             \
            sumS[r] = add (sumS[r], mul (v, s[r]));                                                   \
            sumC[r] = add (sumC[r], mul (v, c[r]));                                                   \
            const Vec next = add (mul (s[r], rc[r]), mul (c[r], rs[r]));                              \
            c[r] = sub (mul (c[r], rc[r]), mul (s[r], rs[r]));                                        \
            s[r] = next;                                                                              \
        }                                                                                             \
    }                                                                                                 \
    alignas (64) double p[lanes];                                                                     \
    for (int r = 0; r < R; ++r)                                                                       \
        store (p + W * r, add (mul (sumS[r], sumS[r]), mul (sumC[r], sumC[r])));                      \
    for (int l = 0; l < n && l < lanes; ++l)                                                          \
        powers[l] = p[l];

// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// after the processor has been checked for them.
__attribute__ ((target ("avx2"))) void lanesAvx2 (const double* w, std::size_t count, const double* frequencies,
                                                   int n, double rate, double* powers) noexcept
{
    // Four registers of 4 doubles. The aligned loads and stores need 32-byte addresses, which the
    // 64-byte alignment of the macro's arrays provides.
    HALVEK_LANE_LOOP (__m256d, 4, _mm256_set1_pd, _mm256_load_pd, _mm256_store_pd, _mm256_mul_pd, _mm256_add_pd,
                      _mm256_sub_pd, _mm256_setzero_pd)
}

// The same loop with AVX-512 instructions, under the same condition that the processor has them.
__attribute__ ((target ("avx512f"))) void lanesAvx512 (const double* w, std::size_t count,
                                                        const double* frequencies, int n, double rate,
                                                        double* powers) noexcept
{
    // Two registers of 8 doubles. These loads need 64-byte addresses, so the alignment of the
    // macro's arrays must not be lowered.
    HALVEK_LANE_LOOP (__m512d, 8, _mm512_set1_pd, _mm512_load_pd, _mm512_store_pd, _mm512_mul_pd, _mm512_add_pd,
                      _mm512_sub_pd, _mm512_setzero_pd)
}
#undef HALVEK_LANE_LOOP

#endif
} // namespace

// Writes n results in the order of the frequencies. With n at 0 or below, `powers` is left
// untouched.
void frequencyPowers (const double* w, std::size_t count, const double* frequencies, int n, double rate,
                      double* powers) noexcept
{
    if (n <= 0)
        return;
#if defined(__GNUC__) && defined(__x86_64__)
    // Sixteen frequencies a call of the widest form this processor runs.
    const auto group = cpuFeatures().avx512 ? lanesAvx512 : cpuFeatures().avx2 ? lanesAvx2 : nullptr;
    if (group != nullptr)
    {
        // Each call gets the number of frequencies left and stores at most 16 results. For n = 20
        // the first call stores 16; the second gets 4, fills its spare lanes with the last
        // frequency and stores 4, so nothing is read or written past the end.
        for (int k = 0; k < n; k += lanes)
            group (w, count, frequencies + k, n - k, rate, powers + k);
        return;
    }
#endif
    // Reached when the processor has neither vector form, and on builds where those forms are not
    // compiled. It takes the whole list in one call.
    powersPlain (w, count, frequencies, n, rate, powers);
}
} // namespace halvek::sampler
