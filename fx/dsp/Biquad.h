// Biquad design by the audio-EQ cookbook: five coefficients {b0, b1, b2, a1, a2} normalised by a0.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
enum BiquadType : std::int32_t
{
    bell = 0,
    lowShelf = 1,
    highShelf = 2,
    highPass = 3,
    lowPass = 4,
    notch = 5,
    bandPass = 6,
    allPass = 7,
};

struct BiquadSpec
{
    std::int32_t type = bell;
    float frequency = 1000.0f; // Hz
    float gainDb = 0.0f;
    float q = 0.70710677f;
};

using BiquadCoefficients = std::array<float, 5>;

// Pure; never fails: a Q below 1e-4 is used as 1e-4 and a type outside 1..7 gives the bell.
// Types 3 to 7 ignore the gain.
BiquadCoefficients designBiquad (const BiquadSpec& spec, double sampleRate);
} // namespace halvek::fx
