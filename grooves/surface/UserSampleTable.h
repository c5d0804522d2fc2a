// The kit surface's per-kit record of user samples: one entry per piece of the playing kit.
// Message thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::drums
{
struct UserSampleTable
{
    std::int32_t generation = -1;          // the kit generation the table belongs to
    std::vector<std::string> requested;    // the path last requested per piece
    std::vector<std::string> loaded;       // the path now playing per piece
    std::vector<std::vector<float>> peaks; // per piece: the largest magnitude of every 256 frames
    std::vector<double> sampleRate;
    std::vector<std::int32_t> frames;

    // Empty entries for `pieces` pieces of the kit of `kitGeneration`.
    void reset (std::int32_t kitGeneration, std::size_t pieces)
    {
        generation = kitGeneration;
        requested.assign (pieces, {});
        loaded.assign (pieces, {});
        peaks.assign (pieces, {});
        sampleRate.assign (pieces, 0.0);
        frames.assign (pieces, 0);
    }
};
} // namespace halvek::drums
