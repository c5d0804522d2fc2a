// The band-offset lane kernel built with -mavx -mfma: every stage's products fused with their sums,
// which shortens each recursion's chain and spares an instruction a product. The band energies
// (whose sums the take analysis and its cache hold) and the decay shaping (held to its one-lane
// loop, and a small share of a render) stay with the unfused kernels. The caller runs this only
// where the processor has AVX and FMA.
#include "sampler/dsp/CrossoverLanesKernel.h"

namespace halvek::sampler
{
void runLanesFma (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                  const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                  const BandMeasures& measures) noexcept
{
    lanekernel::runLanesWide (eight, splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride,
                              measures);
}
} // namespace halvek::sampler
