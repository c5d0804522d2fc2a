// What the equaliser sections share: the smoothed log2 frequency, gain (dB) and Q a section glides
// along, its per-channel analog offsets, and the cache of the triple its coefficients were made
// from. Audio thread, except prepare().
#pragma once

#include "fx/dsp/Smoothed.h"

#include <array>
#include <cstdint>

namespace halvek::fx
{
struct SectionTargets
{
    double sampleRate = 48000.0;
    Smoothed logFrequency, gainDb, q;
    bool fresh = true; // the next targets jump instead of gliding
    std::array<float, 3> cached{};
    std::array<float, 2> frequencyOffset{}; // octaves, left and right
    std::array<float, 2> gainOffset{};      // dB, left and right

    SectionTargets() noexcept { invalidate(); }

    // 20 ms ramps at `rate`, settled; fresh; cache invalidated.
    void prepare (double rate) noexcept;

    void invalidate() noexcept;

    // Frequency already clamped by the section; Q is raised to 0.05. A fresh section, or a
    // request to jump, jumps; otherwise each value follows the request (mode, count).
    void setTargets (float frequencyHz, float gain, float quality, std::int32_t mode,
                     std::int32_t count) noexcept;

    // Advances the three values; true when their triple differs from the cached one, which it
    // then becomes.
    bool advance (std::int32_t n) noexcept;

    bool gainRamping() const noexcept { return gainDb.ramping(); }
    bool frequencyRamping() const noexcept { return logFrequency.ramping(); }

    // The corner of channel `c` in Hz and its gain in dB, offsets applied.
    double frequencyOf (int c) const noexcept;
    double gainOf (int c) const noexcept { return (double)gainDb.current + gainOffset[(std::size_t)c]; }
};
} // namespace halvek::fx
