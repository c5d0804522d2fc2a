// The short character's convolvers: the built-in response at the playback rate, reshaped into
// nine stretch levels whose decay envelopes are compressed in time, each with the built-in
// response's energy. Built on the message thread; played on the audio thread.
#pragma once

#include "fx/reverb/PartitionedConvolver.h"

#include <array>
#include <memory>
#include <vector>

namespace halvek::fx
{
struct StretchedIrSet
{
    static constexpr int levels = 9;

    // The left and the right channel: each a blend of its nine levels, so that a level brought in
    // by a change of size already carries the input's history.
    std::array<PartitionedConvolver, 2> sides;

    // Message thread; allocates.
    static std::unique_ptr<StretchedIrSet> build (double sampleRate, float scaleMin);

    // The responses build() gives the convolvers: levels × (left, right), for tests and tools.
    static std::vector<std::vector<float>> responses (double sampleRate, float scaleMin);

    // The built-in response at `sampleRate` (windowed-sinc interpolation, each tap weighted by
    // 48000 / `sampleRate` so that the reverb's level does not depend on the rate), left then right.
    static std::array<std::vector<float>, 2> builtInAt (double sampleRate);
};
} // namespace halvek::fx
