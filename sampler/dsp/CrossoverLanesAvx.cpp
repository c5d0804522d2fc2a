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
