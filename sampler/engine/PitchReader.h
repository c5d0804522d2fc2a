// The natural-pitch setup of a piece as a hit reads it, and the per-source reader of a natural-pitch
// job (a splice reader of the stream pool with its speeds), shared by plain voices and natural
// slots. Audio thread only once set up.
#pragma once

#include <cstdint>

namespace halvek::sampler
{
class SpliceReader;

// A plain copy of a piece's natural-pitch setup as a hit reads it.
struct PitchSettings
{
    std::uint8_t pitchMode = 0;
    float pitchSplitHz = 1000.0f, pitchAttackLow = 0.5f, pitchAttackHigh = 0.5f, pitchTailHigh = 0.5f,
          pitchLength = 0.5f, pitchHoldMs = 3.0f, pitchRampMs = 6.0f, pitchF0Hz = 0.0f;
    std::uint8_t pitchSplices = 1;
};

// One source of a pitch job: the splice reader of a channel processor of the stream pool.
struct PitchReader
{
    PitchSettings setup;
    SpliceReader* reader = nullptr; // owned by the stream pool
    std::int32_t processor = -1;
    double takeSpeed = 1.0, lowSpeed = 1.0, baseSpeed = 1.0, highSpeed = 1.0, tailSpeed = 1.0;
    double ramp = 1.0;
    float clampedLength = 0.5f;
    std::int32_t blockCount = 8;
};

} // namespace halvek::sampler
