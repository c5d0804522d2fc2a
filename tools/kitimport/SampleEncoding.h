// A source sample as one entry of a sample pack: integer samples as FLAC blocks at their own
// width (8-bit ones widened to 16), floating-point ones as PCM float blocks, with the pan of its
// Hydrogen instrument applied when the take needs it.
#pragma once

#include "sampler/samples/testing/PackWriter.h"
#include "tools/kitimport/SourceSample.h"

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
// How the take sits on its stem.
struct TakeShape
{
    int channels = 1;                        // the stem's: a mono file on a stereo stem plays on both sides
    float leftGain = 1.0f, rightGain = 1.0f; // Hydrogen's pan, applied only when they differ
};

struct EncodedSample
{
    // Every field but the data offset, which the pack writer sets.
    sampler::testing::PackEntryFields fields;
    std::vector<std::vector<std::uint8_t>> blocks;
};

inline constexpr int framesPerBlock = 4096;

// Where a take starts: recordings often begin with several milliseconds of room noise before the
// stroke, which would make every hit late. A take starts 1 ms before its first frame above -40 dB of
// its peak, and fades in over that millisecond.
inline constexpr double attackThreshold = 0.01;
inline constexpr double preRollSeconds = 0.001;
std::int64_t takeStart (const SourceSample& source);

// The take from takeStart on. Throws std::runtime_error "name: problem" when the encoder fails.
EncodedSample encodeSample (const std::string& name, const SourceSample& source, const TakeShape& shape);
} // namespace halvek::tools::kitimport
