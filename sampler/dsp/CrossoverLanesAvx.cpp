// The lane kernels built with -mavx (and no fused multiply-add): eight lanes per AVX register, and
// four per register in the AVX encoding, whose three-operand forms spare the register copies of
// the SSE2 one. The caller runs them only where the processor has AVX.
#include "sampler/dsp/CrossoverLanesKernel.h"

#include <immintrin.h>

namespace halvek::sampler
{
namespace
{
struct Avx
{
    using Register = __m256;
    static constexpr int width = 8;
    static Register load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, Register x) noexcept { _mm256_store_ps (p, x); }
    static Register set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static Register add (Register a, Register b) noexcept { return _mm256_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm256_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm256_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm256_div_ps (a, b); }
    static Register loadUnaligned (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void storeUnaligned (float* p, Register x) noexcept { _mm256_storeu_ps (p, x); }
    // r[k] takes slot k of every register: eight frames of eight lanes become eight lanes of a
    // frame (pairs, then quads within each half, then the halves).
    static void transpose (Register* r) noexcept
    {
        Register pairs[8], quads[8];
        for (int k = 0; k < 8; k += 2)
        {
            pairs[k] = _mm256_unpacklo_ps (r[k], r[k + 1]);
            pairs[k + 1] = _mm256_unpackhi_ps (r[k], r[k + 1]);
        }
        for (int k = 0; k < 8; k += 4)
            for (int h = 0; h < 2; ++h)
            {
                quads[k + 2 * h] =
                    _mm256_shuffle_ps (pairs[k + h], pairs[k + h + 2], _MM_SHUFFLE (1, 0, 1, 0));
                quads[k + 2 * h + 1] =
                    _mm256_shuffle_ps (pairs[k + h], pairs[k + h + 2], _MM_SHUFFLE (3, 2, 3, 2));
            }
        for (int k = 0; k < 4; ++k)
        {
            r[k] = _mm256_permute2f128_ps (quads[k], quads[k + 4], 0x20);
            r[k + 4] = _mm256_permute2f128_ps (quads[k], quads[k + 4], 0x31);
        }
    }
};
} // namespace

void runLanesAvx (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                  const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                  const BandMeasures& measures) noexcept
{
    if (eight)
        lanekernel::runLanes<Avx> (splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride,
                                   measures);
    else
        lanekernel::runLanes<lanekernel::Lanes4> (splitters, lanes, count, ends, offsets, runs, offsetStride,
                                                  laneStride, measures);
}

void runEnergyLanesAvx (bool eight, Crossover* const* splitters, const float* const* lanes, int count,
                        int start, int n, float span, std::array<float, 4>* energies) noexcept
{
    if (eight)
        lanekernel::runEnergyLanes<Avx> (splitters, lanes, count, start, n, span, energies);
    else
        lanekernel::runEnergyLanes<lanekernel::Lanes4> (splitters, lanes, count, start, n, span, energies);
}

void shapeLanesAvx (bool eight, Crossover* const* splitters, float* const* lanes, int count, int n,
                    const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                    const BandBlend& blend) noexcept
{
    if (eight)
        lanekernel::shapeLanes<Avx> (splitters, lanes, count, n, weights, powers, alpha, blend);
    else
        lanekernel::shapeLanes<lanekernel::Lanes4> (splitters, lanes, count, n, weights, powers, alpha,
                                                    blend);
}
} // namespace halvek::sampler
