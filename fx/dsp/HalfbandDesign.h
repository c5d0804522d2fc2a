// Kaiser-windowed half-band low-pass prototypes for the two stages of the 4x oversampler, and the
// process-wide records that every oversampler copies its taps from.
#pragma once

#include <array>

namespace halvek::fx
{
// 43 taps, centre at index 21: the stage between the base rate and twice the base rate.
struct Halfband43
{
    static constexpr int size = 43;
    static constexpr int centre = 21;
    std::array<double, size> taps{};
};

// 11 taps, centre at index 5: the stage between twice and four times the base rate.
struct Halfband11
{
    static constexpr int size = 11;
    static constexpr int centre = 5;
    std::array<double, size> taps{};
};

// Ideal half-band response times a Kaiser window of the given beta, normalised to unity DC gain.
// Taps at even nonzero offsets from the centre are exactly zero.
Halfband43 designHalfband43 (double beta);
Halfband11 designHalfband11 (double beta);

// The shared prototypes (beta 7 and beta 4), designed on first use under the runtime's
// thread-safe static initialisation and kept for the whole process.
const Halfband43& halfband43();
const Halfband11& halfband11();
} // namespace halvek::fx
