// The SSE2 lane kernel (four lanes per register, always there on x86-64) and the choice of kernel.
#include "sampler/dsp/CrossoverLanes.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/dsp/CrossoverLanesKernel.h"

namespace halvek::sampler
{
namespace
{
using lanekernel::Lanes4;

// Whether the lanes run eight to an AVX register: asked for, or picked for more than four lanes
// (up to four fill an SSE register, where eight-lane registers would run half empty), and only
// where the processor has AVX.
bool eightWide (int groupWidth, int count) noexcept
{
    return cpuFeatures().avx && (groupWidth == 8 || (groupWidth == 0 && count > 4));
}

// Whether the kernels built for AVX serve: wherever the processor has it, unless the SSE2 kernel
// is asked for.
bool avxBuilt (int groupWidth) noexcept
{
    return cpuFeatures().avx && groupWidth != sse2LaneGroup;
}

void runLanesWith (int groupWidth, Crossover* const* splitters, float* const* lanes, int count,
                   const int* ends, const std::array<float, 4>* offsets, int runs, int offsetStride,
                   int laneStride, const BandMeasures& measures = {}) noexcept
{
    if (count < 1 || runs < 1)
        return;
    if (avxBuilt (groupWidth))
        runLanesAvx (eightWide (groupWidth, count), splitters, lanes, count, ends, offsets, runs,
                     offsetStride, laneStride, measures);
    else
        lanekernel::runLanes<Lanes4> (splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride,
                                      measures);
}
} // namespace

int widestLaneGroup() noexcept
{
    return cpuFeatures().avx ? 8 : 4;
}

void addBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                             const std::array<float, 4>* offsets, int groupWidth) noexcept
{
    if (n < 1)
        return;
    const int ends[1] = {n};
    runLanesWith (groupWidth, splitters, lanes, count, ends, offsets, 1, 0, 1);
}

void addBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                             const std::array<float, 4>* runOffsets, int runs, int groupWidth) noexcept
{
    runLanesWith (groupWidth, splitters, lanes, count, ends, runOffsets, runs, 1, 0);
}

void addLaneBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                                 const std::array<float, 4>* laneRunOffsets, int runs,
                                 int groupWidth) noexcept
{
    runLanesWith (groupWidth, splitters, lanes, count, ends, laneRunOffsets, runs, count, 1);
}

void addLaneBandOffsetsMeasured (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                                 const std::array<float, 4>* laneRunOffsets, int runs,
                                 const BandMeasures& measures, int groupWidth) noexcept
{
    runLanesWith (groupWidth, splitters, lanes, count, ends, laneRunOffsets, runs, count, 1, measures);
}

void addBandEnergiesTogether (Crossover* const* splitters, const float* const* lanes, int count, int start,
                              int n, float span, std::array<float, 4>* energies, int groupWidth) noexcept
{
    if (count < 1 || n < 1)
        return;
    if (avxBuilt (groupWidth))
        runEnergyLanesAvx (eightWide (groupWidth, count), splitters, lanes, count, start, n, span, energies);
    else
        lanekernel::runEnergyLanes<Lanes4> (splitters, lanes, count, start, n, span, energies);
}

void shapeBandsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                         const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                         const BandBlend& blend, int groupWidth) noexcept
{
    if (count < 1 || n < 1)
        return;
    if (avxBuilt (groupWidth))
        shapeLanesAvx (eightWide (groupWidth, count), splitters, lanes, count, n, weights, powers, alpha,
                       blend);
    else
        lanekernel::shapeLanes<Lanes4> (splitters, lanes, count, n, weights, powers, alpha, blend);
}
} // namespace halvek::sampler
