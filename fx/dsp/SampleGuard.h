// Keeps samples that no state should ever hold out of a block before an effect runs on it.
#pragma once

namespace halvek::fx
{
// Replaces NaN, +-Inf and subnormal samples by 0 in place (numChannels channels of numFrames;
// null channels are skipped). A subnormal is below every audible level, and letting it into a
// recursive filter only costs time.
void zeroUnsafeSamples (float* const* channels, int numChannels, int numFrames) noexcept;
} // namespace halvek::fx
