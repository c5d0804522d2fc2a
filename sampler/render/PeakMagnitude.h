// The largest magnitude in a run of samples, eight at a time in SSE registers: what the plain
// loop of std::max (peak, |x|) gives (a NaN is passed over as it is there). Audio thread.
#pragma once

namespace halvek::sampler
{
float peakMagnitude (const float* x, int n) noexcept;
} // namespace halvek::sampler
