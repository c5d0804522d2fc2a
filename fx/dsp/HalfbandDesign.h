// Kaiser-windowed half-band low-pass prototypes for the stages of the oversamplers (43 and 11 taps
// for the 4x oversampler, a third of 7 taps for the cascade's 8x stage), and the process-wide records
// that every oversampler copies its taps from.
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

// 7 taps, centre at index 3: the stage between four and eight times the base rate.
struct Halfband7
{
    static constexpr int size = 7;
    static constexpr int centre = 3;
    std::array<double, size> taps{};
};

// Ideal half-band response times a Kaiser window of the given beta, normalised to unity DC gain.
// Taps at even nonzero offsets from the centre are exactly zero.
Halfband43 designHalfband43 (double beta);
Halfband11 designHalfband11 (double beta);
Halfband7 designHalfband7 (double beta);

// The shared prototypes (beta 7, 4 and 3), designed on first use under the runtime's
// thread-safe static initialisation and kept for the whole process.
const Halfband43& halfband43();
const Halfband11& halfband11();
const Halfband7& halfband7();
} // namespace halvek::fx
