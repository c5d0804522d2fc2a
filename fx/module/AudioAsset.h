// Decoded audio handed to a module's setAsset (an impulse response): made once, never changed,
// shared by any number of holders.
#pragma once

#include <vector>

namespace halvek::fx
{
struct AudioAsset
{
    // One to four channels of equal length, at the playback rate.
    std::vector<std::vector<float>> channels;
    // When the channels were converted from another rate: that rate and the energy (sum of
    // squares) of the loudest channel at it, which the conversion cannot keep whole (what lay
    // above the playback rate's Nyquist is gone). 0 when the channels are as the file holds them.
    double sourceRate = 0.0;
    double sourceEnergy = 0.0;
};
} // namespace halvek::fx
