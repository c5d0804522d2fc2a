// The colouring stage that several compressor kinds end with: a polynomial
// m = h ((e v^2 + v) - k v^3), v = clamp(x g, -limit, limit), then the DC blocker
// y = c y_prev + (m - m_prev) with c = 1 - 16 pi / rate (a corner near 8 Hz). 32-bit float
// arithmetic, one state per channel. Audio thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace halvek::fx
{
class ColourStage
{
public:
    struct Shape
    {
        float e = 0.0f;     // even (square) term
        float k = 0.0f;     // odd (cubic) term, subtracted
        float drive = 1.0f; // g: scales the sample before the polynomial
        float limit = std::numeric_limits<float>::infinity();
        float level = 1.0f; // h: scales the polynomial's result
    };

    void prepare (double rate) noexcept
    {
        pole = (float)(1.0 - 50.26548245743664 / rate);
        clear();
    }

    void clear() noexcept { previousShaped = previousOutput = {}; }

    float blockerCoefficient() const noexcept { return pole; }

    // Both channels' blocker states below −140 dBFS: silence leaves the stage silent.
    bool atRest() const noexcept
    {
        for (int c = 0; c < 2; ++c)
            if (std::abs (previousShaped[(std::size_t)c]) >= 1e-7f || std::abs (previousOutput[(std::size_t)c]) >= 1e-7f)
                return false;
        return true;
    }

    static float shape (float x, const Shape& s) noexcept
    {
        const float v = std::clamp (x * s.drive, -s.limit, s.limit);
        return s.level * ((s.e * v * v + v) - s.k * v * v * v);
    }

    // Channel 0 or 1, in place.
    void process (float* samples, int frames, int channel, const Shape& s) noexcept
    {
        float m1 = previousShaped[(std::size_t)channel], y1 = previousOutput[(std::size_t)channel];
        for (int i = 0; i < frames; ++i)
        {
            const float m = shape (samples[i], s);
            const float y = pole * y1 + (m - m1);
            m1 = m;
            y1 = y;
            samples[i] = y;
        }
        previousShaped[(std::size_t)channel] = m1;
        previousOutput[(std::size_t)channel] = y1;
    }

private:
    float pole = 0.999f;
    std::array<float, 2> previousShaped{}, previousOutput{};
};
} // namespace halvek::fx
