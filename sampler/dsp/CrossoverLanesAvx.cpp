// The lane kernels built with -mavx (and no fused multiply-add: the sums stay those of the
// one-lane loop): eight lanes per AVX register, and four per register in the AVX encoding, whose
// three-operand forms spare the register copies of the SSE2 one. The caller runs them only where
// the processor has AVX.
#include "sampler/dsp/CrossoverLanesKernel.h"

namespace halvek::sampler
{
void runLanesAvx (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                  const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                  const BandMeasures& measures) noexcept
{
    lanekernel::runLanesWide (eight, splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride,
                              measures);
}

void runEnergyLanesAvx (bool eight, Crossover* const* splitters, const float* const* lanes, int count,
                        int start, int n, float span, std::array<float, 4>* energies) noexcept
{
    if (eight)
        lanekernel::runEnergyLanes<lanekernel::Lanes8> (splitters, lanes, count, start, n, span, energies);
    else
        lanekernel::runEnergyLanes<lanekernel::Lanes4> (splitters, lanes, count, start, n, span, energies);
}

void shapeLanesAvx (bool eight, Crossover* const* splitters, float* const* lanes, int count, int n,
                    const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                    const BandBlend& blend) noexcept
{
    if (eight)
        lanekernel::shapeLanes<lanekernel::Lanes8> (splitters, lanes, count, n, weights, powers, alpha,
                                                    blend);
    else
        lanekernel::shapeLanes<lanekernel::Lanes4> (splitters, lanes, count, n, weights, powers, alpha,
                                                    blend);
}
} // namespace halvek::sampler
