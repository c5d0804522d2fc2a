// Band offsets of several lanes' crossovers at once: the lanes of a voice share no state, so four
// (SSE2) or eight (AVX, where the processor has it) run side by side in one register, each slot
// with its own lane's coefficients and states.
#pragma once

#include "sampler/dsp/Crossover.h"

#include <array>

namespace halvek::sampler
{
// Lanes per register of the widest kernel this processor runs: 8 with AVX, else 4.
int widestLaneGroup() noexcept;

// The most lanes the fitting band-offset kernel runs as one group: sixteen where the processor has
// AVX-512 and FMA (one 512-bit register), else eight (an AVX register, or two SSE2 ones).
int bandOffsetGroupLanes() noexcept;

// The `groupWidth` that asks for four lanes in the SSE2 kernel even where the processor has AVX
// (whose kernels serve 4 and 8 there), so that the two encodings can be compared.
constexpr int sse2LaneGroup = -4;

// Added to a `groupWidth` of 0, 4 or 8: the AVX kernel without fused multiply-add even where the
// processor has FMA (whose fused kernel serves the band offsets there).
constexpr int unfusedLanes = 256;

// Added to a `groupWidth` of 0, 4 or 8: the fused kernel built for sixteen AVX registers even where
// the processor has AVX-512, whose thirty-two registers hold a group's states through the frame
// loop there (the same operations, so the same bits).
constexpr int sixteenRegisters = 512;

// The `groupWidth` that asks for sixteen lanes to a 512-bit register where the fused AVX-512 kernel
// serves (which the fitting choice takes for more than eight lanes there); elsewhere the widest
// kernel runs them.
constexpr int sixteenLanes = 16;

// Runs splitters[k] over the n samples of lanes[k] in place for every k < count, giving what
// splitters[k]->addBandOffsets (lanes[k], n, offsets[k]) gives and leaving the states it leaves:
// every lane's arithmetic is that of the one-lane loop, in the same order. The unfused kernels
// (SSE2, and AVX where the processor lacks FMA or `unfusedLanes` asks for it) give its bits; the
// fused one rounds each product and its sum once, a few units in the last place per stage away,
// and gives a lane the same bits in any group. Splitters without three split points, and a lone
// lane in the unfused kernels, take the one-lane loop. The splitters must be distinct objects.
// `groupWidth` picks the kernel: 4, 8 or 16 lanes per register (8 without AVX runs 4, 16 without
// AVX-512 runs 8), or 0 for the fitting one (8 for more than four lanes where the processor has
// AVX, 16 for more than eight where it has AVX-512 and FMA).
// Audio thread: no allocation.
void addBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                             const std::array<float, 4>* offsets, int groupWidth = 0) noexcept;

// The same over consecutive runs, the states staying in registers between them: run r covers
// frames [ends[r - 1], ends[r]) of every lane (from frame 0 for the first), all lanes weighing
// their bands by runOffsets[r].
void addBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                             const std::array<float, 4>* runOffsets, int runs, int groupWidth = 0) noexcept;

// The same with weights of each lane's own in every run: lane l weighs its bands in run r by
// laneRunOffsets[r x count + l].
void addLaneBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                                 const std::array<float, 4>* laneRunOffsets, int runs,
                                 int groupWidth = 0) noexcept;

// The lanes of a band-offset pass that also measure their bands: lane l with powers[l] (null: not
// measured) follows each band's smoothed power as shapeBandsTogether does,
// powers[l][b] += (band x band - powers[l][b]) x alpha, frame by frame, and the sum
// ((p0 + p1) + p2) + p3 of its powers after run r goes to reports[r x count + l].
struct BandMeasures
{
    std::array<float, 4>* const* powers = nullptr;
    float alpha = 0.0f;
    float* reports = nullptr;

    bool of (int lane) const noexcept { return powers != nullptr && powers[lane] != nullptr; }
};

// addLaneBandOffsetsTogether with some lanes measured; a measured lane's arithmetic is that of
// its own loop, as above (fused alike where the kernel is).
void addLaneBandOffsetsMeasured (Crossover* const* splitters, float* const* lanes, int count, const int* ends,
                                 const std::array<float, 4>* laneRunOffsets, int runs,
                                 const BandMeasures& measures, int groupWidth = 0) noexcept;

// Splits frames [0, n) of every lane k < count into its four bands with splitters[k] and, from
// frame `start` on, adds each band's square divided by `span` to energies[k][band], frame by frame
// (never fused): bit for bit what Crossover::process and `energies[k][b] += band * band / span` give one lane
// at a time, leaving the same states. Splitters without three split points take that one-lane loop. The
// splitters must be distinct objects; `groupWidth` as above.
void addBandEnergiesTogether (Crossover* const* splitters, const float* const* lanes, int count, int start,
                              int n, float span, std::array<float, 4>* energies, int groupWidth = 0) noexcept;

// The dry blend at the start of a shaped run: frames i < `frames` become wet[i] y + dry[i] x of
// their shaped value y and their input x.
struct BandBlend
{
    const float* wet = nullptr;
    const float* dry = nullptr;
    int frames = 0;
};

// Splits frames [0, n) of every lane k < count with splitters[k] (three split points each) into
// bands b0..b3 and replaces each frame x by ((((x + b0 w0) + b1 w1) + b2 w2) + b3 w3), w being
// weights[k], then by the blend where it applies; each band's smoothed power follows as
// powers[k][b] += (b x b - powers[k][b]) x alpha. Bit for bit what Crossover::process and those
// sums give one lane at a time, leaving the same states (never fused). The splitters must be
// distinct objects; `groupWidth` as above. Audio thread: no allocation.
void shapeBandsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                         const std::array<float, 4>* weights, std::array<float, 4>* powers, float alpha,
                         const BandBlend& blend, int groupWidth = 0) noexcept;
} // namespace halvek::sampler
