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
};
} // namespace halvek::fx
