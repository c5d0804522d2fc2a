// A smoothed matched second-order section of the channel equaliser: bell, shelves and low-pass,
// filtered in double precision, gliding per sub-block of 16 samples. A section whose gain target
// is 0 and settled costs nothing (for the low-pass the gain is its on/off flag).
#pragma once

#include "fx/tone/MatchedDesign.h"
#include "fx/tone/RateMatch.h"
#include "fx/tone/SectionTargets.h"

#include <array>
#include <cstdint>

namespace halvek::fx
{
class MatchedSection
{
public:
    enum Type : std::int32_t
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        lowPass = 3
    };

    // Message thread, never while processed: the rate, 20 ms ramps, fresh, states zeroed.
    void prepare (double sampleRate) noexcept;
    // Octaves and dB per channel (left, right).
    void setOffsets (float frequencyLeft, float frequencyRight, float gainLeft, float gainRight) noexcept;
    // New targets under the block's smoothing request (mode, count).
    void setTargets (std::int32_t type, float frequencyHz, float gainDb, float q, std::int32_t mode,
                     std::int32_t count) noexcept;
    void reset() noexcept;
    void process (float* left, float* right, std::int32_t frames) noexcept;

    const MatchedCoefficients& coefficients (int channel) const noexcept
    {
        return coeffs[(std::size_t)channel];
    }
    // The left channel's smoothed values.
    const SectionTargets& targets() const noexcept { return values[0]; }
    // True when the last block ran the filter.
    bool running() const noexcept { return ran; }

    // The section's design at a corner, gain (dB, offsets included) and Q: a cut is the exact
    // inverse of the same boost.
    static MatchedCoefficients design (std::int32_t type, double frequencyHz, double gainDb, double q,
                                       double sampleRate) noexcept;

private:
    void zeroStates() noexcept;
    // settingsAnsweringAs48k, remembered per channel: a shelf's fit costs some microseconds, and
    // every change of the equaliser's settings re-targets every section.
    SectionSettings answering (std::size_t channel, std::int32_t type, const SectionSettings& asked) noexcept;

    // Each channel glides along its own values: at another rate than 48 kHz a shelf's detuned
    // channel is matched on its own, and need not sit at the same offsets from the other.
    std::array<SectionTargets, 2> values;
    std::array<float, 2> frequencyOffset{}, gainOffset{}; // octaves and dB, as asked at 48 kHz
    struct Answer
    {
        std::int32_t type = -1;
        SectionSettings asked, answer;
    };
    std::array<Answer, 2> answers{};
    std::int32_t kind = bell;
    bool ran = false;
    std::array<MatchedCoefficients, 2> coeffs{};
    std::array<bool, 2> valid{};
    std::array<std::array<double, 2>, 2> states{}; // s1, s2 per channel
};
} // namespace halvek::fx
