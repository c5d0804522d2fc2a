// Writes WAV files for tests, tools and benchmarks, with hooks for the damaged variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::sampler::testing
{
struct WavSpec
{
    int bits = 16;
    int formatTag = 1; // 1 PCM, 3 float
    bool extensible = false; // writes 0xFFFE with the tag as the sub-format
    double rate = 48000;
    int channelCountOverride = 0; // non-zero: the "fmt " chunk claims this many channels
};

// A RIFF/WAVE file: "fmt " then "data", the frames stored in the given layout.
std::vector<std::uint8_t> wavBytes (const std::vector<std::vector<float>>& channels, const WavSpec& spec = {});
void writeWav (const std::string& path, const std::vector<std::vector<float>>& channels, const WavSpec& spec = {});
void writeBytes (const std::string& path, const std::vector<std::uint8_t>& bytes);
} // namespace halvek::sampler::testing
