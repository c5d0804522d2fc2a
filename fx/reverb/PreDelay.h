// The pre-delay of a reverb's input pair: one ring per channel, long enough for the largest delay
// plus a block, read a number of samples behind where the block is written. Sized on the message
// thread; processed on the audio thread without allocating.
#pragma once

#include <algorithm>
#include <vector>

namespace halvek::fx
{
struct PreDelay
{
    std::vector<float> ring[2];
    int write = 0;

    void prepare (std::size_t length)
    {
        for (auto& channel : ring)
            channel.assign (length, 0.0f);
        write = 0;
    }

    void clear() noexcept
    {
        for (auto& channel : ring)
            std::fill (channel.begin(), channel.end(), 0.0f);
    }

    // Writes n frames of the pair and reads each back `delay` samples late; delay + n must not
    // exceed the ring's length.
    void process (const float* left, const float* right, float* outLeft, float* outRight, int n,
                  int delay) noexcept
    {
        const int length = (int)ring[0].size();
        for (int i = 0; i < n; ++i)
        {
            ring[0][(std::size_t)write] = left[i];
            ring[1][(std::size_t)write] = right[i];
            int read = write - delay;
            if (read < 0)
                read += length;
            outLeft[i] = ring[0][(std::size_t)read];
            outRight[i] = ring[1][(std::size_t)read];
            if (++write == length)
                write = 0;
        }
    }
};
} // namespace halvek::fx
