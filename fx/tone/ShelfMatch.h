// The shelves of the matched sections across rates: a shelf's whole response at another rate, not
// only its half-gain frequency, answers as at the reference rate. Any thread; allocates nothing.
#pragma once

#include "fx/tone/RateMatch.h"

#include <cstdint>

namespace halvek::fx
{
// The settings of a boosting shelf (MatchedSection::lowShelf or highShelf) at `sampleRate` whose
// response from 20 Hz to 20 kHz (or to 2 kHz below the rate's Nyquist) is nearest in least
// squares of the relative power error to that of `boost` at `referenceRate`. A damped
// Gauss-Newton fit of log frequency, gain and log Q starting from `boost`, in a bounded number of
// rounds; `boost` itself where no step improves on it.
SectionSettings shelfAnswering (std::int32_t type, const SectionSettings& boost, double referenceRate,
                                double sampleRate) noexcept;
} // namespace halvek::fx
