// Channel count and rate of a WAV file from its first bytes, for placeholders made before loading.
#pragma once

#include <cstdint>
#include <string>

namespace halvek::sampler
{
// The rates a take may have: a header rate outside them would size the load (a take claiming 1 Hz
// plays each frame for a second), so such a file is refused as damaged. The measure cache keeps
// the same range.
inline constexpr double lowestTakeRate = 1000.0, highestTakeRate = 768000.0;
inline constexpr const char* takeRateProblem = "sample rate outside 1,000 to 768,000 Hz";

inline bool isTakeRate (double rate) { return rate >= lowestTakeRate && rate <= highestTakeRate; }

struct WavFormat
{
    std::int32_t channels = 0;
    double rate = 0;
};

// From the first 4096 bytes; 0 channels when the file is not a readable WAVE file.
WavFormat readWavFormat (const std::string& path);
} // namespace halvek::sampler
