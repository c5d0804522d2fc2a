// A smoothed trapezoidal state-variable filter section of the equalisers: bell, shelves, high- and
// low-pass, and a high-pass followed by a one-pole high-pass at the same corner. It glides its
// frequency, gain and Q per sub-block of 16 samples and skips itself when it has nothing to do.
#pragma once

#include "fx/tone/SectionTargets.h"

#include <array>
#include <cstdint>

namespace halvek::fx
{
class BandSection
{
public:
    enum Type : std::int32_t
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        highPass = 3,
        lowPass = 4,
        highPassSteep = 5
    };

    // Float coefficients of one channel: the filter's a1..a3, the output mix and the one-pole's gp.
    struct Coefficients
    {
        float a1 = 0, a2 = 0, a3 = 0, m0 = 1, m1 = 0, m2 = 0, gp = 0;
    };

    // Message thread, never while processed: the rate, 20 ms ramps, fresh, states zeroed.
    void prepare (double sampleRate) noexcept;
    // Octaves and dB per channel (left, right).
    void setOffsets (float frequencyLeft, float frequencyRight, float gainLeft, float gainRight) noexcept;
    // New targets; `active` switches the pass types (3 to 5). (mode, count) is the block's
    // smoothing request.
    void setTargets (std::int32_t type, float frequencyHz, float gainDb, float q, bool active,
                     std::int32_t mode, std::int32_t count) noexcept;
    void reset() noexcept;
    // Both channels in place.
    void process (float* left, float* right, std::int32_t frames) noexcept;

    // Coefficients of channel 0 or 1 as last made from the smoothed values.
    const Coefficients& coefficients (int channel) const noexcept { return coeffs[(std::size_t)channel]; }
    const SectionTargets& targets() const noexcept { return values; }
    std::int32_t type() const noexcept { return kind; }
    // True when the last block ran the filter.
    bool running() const noexcept { return ran; }

    // The coefficients for corner `frequencyHz`, gain `gainDb` and `q` at `sampleRate`.
    static Coefficients design (std::int32_t type, double frequencyHz, double gainDb, double q,
                                double sampleRate) noexcept;

private:
    void processRun (float* left, float* right, std::int32_t frames) noexcept;
    void zeroStates() noexcept;

    SectionTargets values;
    std::int32_t kind = bell;
    bool active = false, ran = false;
    std::array<Coefficients, 2> coeffs{};
    struct State
    {
        float z1 = 0, z2 = 0, s = 0;
    };
    std::array<State, 2> states{};
};
} // namespace halvek::fx
