// The shelves of the matched sections across rates: a shelf's whole response at another rate, not
// only its half-gain frequency, answers as at the reference rate. Any thread; allocates nothing.
#pragma once

#include "fx/tone/RateMatch.h"

#include <cstdint>

namespace halvek::fx
{
// The settings of a boosting shelf (MatchedSection::lowShelf or highShelf) at `sampleRate` whose
// response from 20 Hz to 20 kHz (or to 2 kHz below the rate's Nyquist) comes nearest, in its
// largest error, to that of `boost` at `referenceRate`: a damped Gauss-Newton fit of log
// frequency, gain and log Q from three starts, then reweighted towards the largest errors, in a
// bounded number of rounds; `boost` itself where the fit is no nearer than it.
SectionSettings shelfAnswering (std::int32_t type, const SectionSettings& boost, double referenceRate,
                                double sampleRate) noexcept;
} // namespace halvek::fx
