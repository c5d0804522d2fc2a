// The SSE2 lane kernel (four lanes per register, always there on x86-64) and the choice of kernel.
#include "sampler/dsp/CrossoverLanes.h"

#include "sampler/dsp/CpuFeatures.h"
#include "sampler/dsp/CrossoverLanesKernel.h"

namespace halvek::sampler
{
namespace
{
using lanekernel::Lanes4;

// The kernel a `groupWidth` asks for: its lanes per register (4, 8, or 0 for the fitting count)
// and whether the unfused AVX kernel is asked for outright.
struct Choice
{
    int width = 0;
    bool unfused = false;
    bool narrowRegisters = false;

    explicit Choice (int groupWidth) noexcept
        : width (groupWidth >= unfusedLanes ? groupWidth % unfusedLanes : groupWidth),
          unfused (groupWidth >= unfusedLanes && groupWidth < sixteenRegisters),
          narrowRegisters (groupWidth >= sixteenRegisters)
    {
    }

    // Whether the lanes run eight to an AVX register: asked for, or picked for more than four
    // lanes (up to four fill an SSE register, where eight-lane registers would run half empty),
    // and only where the processor has AVX.
    bool eightWide (int count) const noexcept
    {
        return cpuFeatures().avx && (width >= 8 || (width == 0 && count > 4));
    }

    // Whether the kernels built for AVX serve: wherever the processor has it, unless the SSE2
    // kernel is asked for.
    bool avxBuilt() const noexcept { return cpuFeatures().avx && width != sse2LaneGroup; }

    // Whether the fused band-offset kernel serves: with AVX, where the processor has FMA, unless
    // asked otherwise.
    bool fused() const noexcept { return avxBuilt() && cpuFeatures().fma && !unfused; }

    // Whether the fused kernel built for AVX-512's register file serves.
    bool wideRegisters() const noexcept { return fused() && cpuFeatures().avx512 && !narrowRegisters; }

    // Whether the lanes run sixteen to a 512-bit register: asked for, or picked for more than
    // eight lanes (up to eight fill an AVX register), where the AVX-512 kernel serves.
    bool sixteenWide (int count) const noexcept
    {
        return wideRegisters() && (width == 16 || (width == 0 && count > 8));
    }
};

void runLanesWith (int groupWidth, Crossover* const* splitters, float* const* lanes, int count,
                   const int* ends, const std::array<float, 4>* offsets, int runs, int offsetStride,
                   int laneStride, const BandMeasures& measures = {}) noexcept
{
    if (count < 1 || runs < 1)
        return;
    const Choice choice (groupWidth);
    if (choice.sixteenWide (count))
        runLanesFma16 (splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride, measures);
    else if (choice.wideRegisters())
        runLanesFma32 (choice.eightWide (count), splitters, lanes, count, ends, offsets, runs, offsetStride,
                       laneStride, measures);
    else if (choice.fused())
        runLanesFma (choice.eightWide (count), splitters, lanes, count, ends, offsets, runs, offsetStride,
                     laneStride, measures);
    else if (choice.avxBuilt())
        runLanesAvx (choice.eightWide (count), splitters, lanes, count, ends, offsets, runs, offsetStride,
                     laneStride, measures);
    else
        lanekernel::runLanes<Lanes4> (splitters, lanes, count, ends, offsets, runs, offsetStride, laneStride,
                                      measures);
}
} // namespace

int widestLaneGroup() noexcept
{
    return cpuFeatures().avx ? 8 : 4;
}

int bandOffsetGroupLanes() noexcept
{
    return Choice (0).sixteenWide (16) ? 16 : 8;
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
    if (const Choice choice (groupWidth); choice.avxBuilt())
        runEnergyLanesAvx (choice.eightWide (count), splitters, lanes, count, start, n, span, energies);
    else
        lanekernel::runEnergyLanes<Lanes4> (splitters, lanes, count, start, n, span, energies);
}

void shapeBandsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                         const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                         const BandBlend& blend, int groupWidth) noexcept
{
    if (count < 1 || n < 1)
        return;
    if (const Choice choice (groupWidth); choice.avxBuilt())
        shapeLanesAvx (choice.eightWide (count), splitters, lanes, count, n, weights, powers, alpha, blend);
    else
        lanekernel::shapeLanes<Lanes4> (splitters, lanes, count, n, weights, powers, alpha, blend);
}
} // namespace halvek::sampler
