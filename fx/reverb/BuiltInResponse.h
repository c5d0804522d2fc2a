// The built-in stereo impulse response of the reverb's short character: 19344 samples at
// 48000 Hz, made by a deterministic generator (decaying noise) on first use.
#pragma once

#include <vector>

namespace halvek::fx
{
struct BuiltInResponse
{
    static constexpr int length = 19344;
    static constexpr double sampleRate = 48000.0;
    static constexpr int leftSilence = 702; // the left channel starts this many samples late
    static constexpr float peak = 0.95f;
    static constexpr double leftEnergy = 58.6;
    static constexpr double rightEnergy = 57.0;

    std::vector<float> left, right;

    // Thread safe; the same table for the whole process.
    static const BuiltInResponse& get();
};
} // namespace halvek::fx
