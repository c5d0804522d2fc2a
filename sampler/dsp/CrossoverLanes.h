// Band offsets of several lanes' crossovers at once: the lanes of a voice share no state, so four
// of them run side by side in one SSE register, each with its own coefficients and states.
#pragma once

#include "sampler/dsp/Crossover.h"

#include <array>

namespace halvek::sampler
{
// Runs splitters[k] over the n samples of lanes[k] in place for every k < count, giving bit for bit
// what splitters[k]->addBandOffsets (lanes[k], n, offsets[k]) gives and leaving the same states:
// every lane's arithmetic is that of the one-lane loop, in the same order. Splitters without three
// split points, and a lone lane, take the one-lane loop. The splitters must be distinct objects.
// Audio thread: no allocation.
void addBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                             const std::array<float, 4>* offsets) noexcept;
} // namespace halvek::sampler
