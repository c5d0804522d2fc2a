// Runs any block processor over whole signals in a chosen block partition. A processor is any
// callable (float* const* channels, int numChannels, int numFrames) that works in place.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace halvek::fx::test
{
using Signal = std::vector<float>;
using Signals = std::vector<Signal>; // one vector per channel, all of the same length

// The runners allocate nothing themselves, so a counter around them sees only the processor.
constexpr std::size_t maxChannels = 8;

// Processes `signals` in place in blocks of `blockSize` frames (the last block may be shorter).
template <typename Process> void runInBlocks (Process&& process, Signals& signals, int blockSize)
{
    const int frames = signals.empty() ? 0 : (int)signals[0].size();
    std::array<float*, maxChannels> pointers{};
    for (int start = 0; start < frames; start += blockSize)
    {
        const int n = std::min (blockSize, frames - start);
        for (std::size_t c = 0; c < signals.size(); ++c)
            pointers[c] = signals[c].data() + start;
        process (pointers.data(), (int)signals.size(), n);
    }
}

// Processes in blocks whose sizes cycle through `pattern`.
template <typename Process>
void runInPattern (Process&& process, Signals& signals, const std::vector<int>& pattern)
{
    const int frames = signals.empty() ? 0 : (int)signals[0].size();
    std::array<float*, maxChannels> pointers{};
    std::size_t next = 0;
    for (int start = 0; start < frames;)
    {
        const int n = std::min (pattern[next++ % pattern.size()], frames - start);
        for (std::size_t c = 0; c < signals.size(); ++c)
            pointers[c] = signals[c].data() + start;
        process (pointers.data(), (int)signals.size(), n);
        start += n;
    }
}

// Largest absolute difference between two equally shaped signal sets.
double largestDifference (const Signals& a, const Signals& b);
} // namespace halvek::fx::test
