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
    // `sourceRate` and `sourceEnergy` as an AudioAsset has them (0 when not converted).
    static std::unique_ptr<IrSet> build (const std::vector<std::vector<float>>& channels, double sampleRate,
                                         double sourceRate = 0.0, double sourceEnergy = 0.0);

    // The responses build() convolves with: the used channels normalised so that the loudest
    // channel's energy is 1/16 × 48000 / `sampleRate` (the same reverb level at every rate), and
    // trimmed after the last sample above 1e-5 of the peak. A response converted from another rate
    // is normalised by its energy at that rate, scaled by the ratio of the rates: the sound that
    // both rates carry keeps its level, whatever the conversion left out above a Nyquist.
    static std::vector<std::vector<float>> prepareResponse (const std::vector<std::vector<float>>& channels,
                                                            double sampleRate, double sourceRate = 0.0,
                                                            double sourceEnergy = 0.0);

    // The energy (sum of squares) of the loudest channel of those a response uses.
    static double loudestEnergy (const std::vector<std::vector<float>>& channels);
};
} // namespace halvek::fx
