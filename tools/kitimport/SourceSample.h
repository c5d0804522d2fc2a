// One sample file of a Hydrogen kit (WAV, AIFF or FLAC), read through JUCE's readers: its format
// and its frames, integer samples as stored, floating-point samples as floats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace halvek::tools::kitimport
{
struct SourceFormat
{
    double rate = 0.0;
    int channels = 0;
    int bits = 0;         // 8, 16, 24 or 32
    bool isFloat = false; // 32-bit (or wider) floating point
    std::int64_t frames = 0;
};

struct SourceSample
{
    SourceFormat format;
    // Integer samples at their stored width (an 8-bit sample lies in -128..127), one vector a
    // channel; empty for floating-point files.
    std::vector<std::vector<std::int32_t>> integers;
    std::vector<std::vector<float>> floats; // floating-point files only
};

// A drum sample longer than this is a mistake (a whole track named as a layer).
inline constexpr double maxSampleSeconds = 300.0;

// The format of the file, from its header. Throws std::runtime_error "path: problem": "cannot
// open", "not a WAV, AIFF or FLAC file", "N channels (at most 2)", "no audio", "longer than 300 s",
// "unsupported sample format".
SourceFormat probeSample (const std::filesystem::path& path);

// The whole file. Throws as probeSample does, and "path: cannot read" when its frames cannot be read.
SourceSample readSample (const std::filesystem::path& path);
} // namespace halvek::tools::kitimport
