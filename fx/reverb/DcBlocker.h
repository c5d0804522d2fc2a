// The wet output's DC blocker: a one-pole high-pass at 5 Hz per channel (y = x − x₁ + R·y₁), so
// that an input offset, or a response whose taps do not sum to zero, leaves no lasting offset on
// the bus; at 20 Hz it takes 0.26 dB. Prepared on the message thread; run on the audio thread.
#pragma once

#include <cmath>

namespace halvek::fx
{
struct DcBlocker
{
    static constexpr double cornerHz = 5.0;

    float pole = 0.0f;
    float lastIn[2] = {}, lastOut[2] = {};

    void prepare (double sampleRate) noexcept
    {
        pole = (float)std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate);
        clear();
    }

    void clear() noexcept
    {
        lastIn[0] = lastIn[1] = lastOut[0] = lastOut[1] = 0.0f;
    }

    void run (float* x, int n, int channel) noexcept
    {
        float in1 = lastIn[channel], out1 = lastOut[channel];
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            out1 = in - in1 + pole * out1;
            in1 = in;
            x[i] = out1;
        }
        // A decayed tail must not leave the state in denormals.
        lastIn[channel] = in1;
        lastOut[channel] = std::fabs (out1) < 1e-30f ? 0.0f : out1;
    }
};
} // namespace halvek::fx
