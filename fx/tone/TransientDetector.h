// The Differential detector of the transient shaper: a held peak, four one-pole envelopes, and the
// attack and sustain outputs made from the ratios of fast to slow envelopes in dB. Audio thread.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
// One voicing: 31 values V0..V30, times in ms (see TransientVoicings.cpp for the roles).
using TransientVoicing = std::array<float, 31>;

class TransientDetector
{
public:
    // Takes the voicing's V0..V20 and makes the coefficients at `sampleRate`; clears the state.
    void configure (const TransientVoicing& voicing, double sampleRate) noexcept;
    void clear() noexcept;

    // One sample of the louder channel's magnitude; afterwards attack() and sustain() hold the
    // outputs of this sample.
    void step (double x) noexcept;

    double attack() const noexcept { return attackOut; }
    double sustain() const noexcept { return sustainOut; }
    // Envelope 1..4 (index 0..3), for tests.
    double envelope (int index) const noexcept { return envelopes[(std::size_t)index]; }

    // The one-pole coefficient of a time in ms: 1 - exp(-1 / (max(t, 0.05) ms x fs)).
    static double coefficient (double ms, double sampleRate) noexcept;

private:
    std::array<double, 21> v{};
    std::int32_t holdLength = 0, holdCounter = 0;
    double floorLevel = 0.0;
    double peakRelease = 0.0, rise = 0.0, attackFall = 0.0, sustainFall = 0.0;
    std::array<double, 4> envelopeAttack{}, envelopeRelease{};
    double peak = 0.0, attackOut = 0.0, sustainOut = 0.0;
    std::array<double, 4> envelopes{};
};
} // namespace halvek::fx
