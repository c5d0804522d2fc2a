// The fused band-offset lane kernel of CrossoverLanesFma.cpp built with AVX-512's vector-length
// extension: for up to eight lanes its registers stay 256 bits wide, but thirty-two of them hold a
// group's states and band weights through the frame loop, where sixteen spill about half the
// loop's instructions to the stack; more than eight lanes go sixteen to a 512-bit register, one
// frame of the whole group in each operation. The operations are the same explicit fusions (no
// contraction) in every slot, so the results are that kernel's to the bit. The caller runs this
// only where the processor has AVX-512 (foundation and vector-length sets).
#include "sampler/dsp/CrossoverLanesKernel.h"

namespace halvek::sampler
{
void runLanesFma32 (bool eight, Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                    const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                    const BandMeasures& measures) noexcept
{
    lanekernel::runLanesWide (eight, splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride,
                              measures);
}

void runLanesFma16 (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                    const std::array<float, 4>* offsets, int runs, int offsetStride, int laneStride,
                    const BandMeasures& measures) noexcept
{
    lanekernel::runLanes<lanekernel::Lanes16> (splitters, lanes, count, ends, offsets, runs, offsetStride,
                                               laneStride, measures);
}
} // namespace halvek::sampler
