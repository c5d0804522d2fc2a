// How far a cascade of biquads (transposed direct form II) can carry what it holds: the largest
// output its histories alone can still produce, and the largest output an input of unit peak can
// produce. Together they bound everything a cascade would still give out for a stretch of input
// that is left out together with the histories it started from. Pure functions, in double.
#pragma once

#include "sampler/engine/NaturalSignal.h"

namespace halvek::sampler
{
// The sum of the magnitudes of the cascade's impulse response: the peak output of an input whose
// peak is 1 (its gain from peak to peak).
double cascadePeakGain (const Biquad* sections, int count) noexcept;

// For each history value (z1 then z2 of each section in turn: 2 x count of them), the peak output
// of the cascade with no input from that value at 1 and every other history at 0. The output's
// peak from any histories h is then at most the sum of |h[k]| x reach[k].
void cascadeHistoryReach (const Biquad* sections, int count, double* reach) noexcept;
} // namespace halvek::sampler
