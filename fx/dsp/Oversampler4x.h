// One channel raised to four times its rate and brought back, one base-rate sample at a time,
// through a 43-tap and an 11-tap half-band stage. `up` followed by `down` delays by exactly 24
// base-rate samples. Audio thread only; one per channel; allocates nothing.
#pragma once

#include <array>

namespace halvek::fx
{
class Oversampler4x
{
public:
    static constexpr int latency = 24; // base-rate samples of up followed by down

    Oversampler4x();

    // Clears every line, position and the held sample; the coefficients stay.
    void reset() noexcept;

    // The four four-times-rate samples that follow base-rate input x, in time order.
    std::array<double, 4> up (double x) noexcept;

    // One base-rate sample from four four-times-rate samples in time order.
    double down (const std::array<double, 4>& y) noexcept;

    // Stored halves of the symmetric prototypes: element 0 is the centre tap, element k the tap
    // at odd offset 2k - 1 from it (the even offsets are zero and never multiplied).
    std::array<double, 12> upCoeffs1{}, downCoeffs1{};
    std::array<double, 4> upCoeffs2{}, downCoeffs2{};

private:
    // Each line holds its slots twice (slot i and slot i + size) so no tap read wraps.
    std::array<double, 86> upLine1{}, downLine1{};
    std::array<double, 22> upLine2{}, downLine2{};
    int upPos1 = 0, downPos1 = 0, upPos2 = 0, downPos2 = 0;
    double heldHalf = 0.0;
};
} // namespace halvek::fx
