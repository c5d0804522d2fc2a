// The convolvers of the impulse-response reverb for one response: A and B, mono, stereo or true
// stereo (four channels: L→L, L→R, R→L, R→R). Built on the message thread; a set that is not
// ready plays silence.
#pragma once

#include "fx/reverb/PartitionedConvolver.h"

#include <memory>
#include <vector>

namespace halvek::fx
{
struct IrSet
{
    PartitionedConvolver a, b;
    bool trueStereo = false;
    bool ready = false;

    // Message thread; allocates. Channels at the playback rate `sampleRate`; beyond four are
    // ignored, a third is dropped; none, or an empty first channel, gives a set that is not ready.
    static std::unique_ptr<IrSet> build (const std::vector<std::vector<float>>& channels, double sampleRate);

    // The responses build() convolves with: the used channels normalised so that the loudest
    // channel's energy is 1/16 × 48000 / `sampleRate` (the same reverb level at every rate), and
    // trimmed after the last sample above 1e-5 of the peak.
    static std::vector<std::vector<float>> prepareResponse (const std::vector<std::vector<float>>& channels,
                                                            double sampleRate);
};
} // namespace halvek::fx
