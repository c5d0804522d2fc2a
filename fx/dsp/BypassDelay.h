// The dry path of an insert with a fixed latency while it is bypassed: each channel comes out
// delayed by exactly `latency` samples through a line of latency + 1 slots. The processed output
// feeds the same lines, so a switch to bypass first replays the last processed samples and the
// delayed dry signal follows without a gap. Audio thread only; allocates nothing.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
template <int latency> class BypassDelay
{
public:
    static constexpr int slots = latency + 1;

    void clear() noexcept
    {
        lines = {};
        writePos = 0;
    }

    // After processing: the block's output enters the lines (null channels are skipped).
    void record (const float* left, const float* right, std::int32_t frames) noexcept
    {
        const float* channels[2] = {left, right};
        for (std::int32_t n = 0; n < frames; ++n)
        {
            for (std::size_t ch = 0; ch < 2; ++ch)
                if (channels[ch] != nullptr)
                    lines[ch][(std::size_t)writePos] = channels[ch][n];
            writePos = writePos == latency ? 0 : writePos + 1;
        }
    }

    // Bypassed: every sample written now comes out `latency` samples later, in place.
    void pass (float* left, float* right, std::int32_t frames) noexcept
    {
        float* channels[2] = {left, right};
        for (std::int32_t n = 0; n < frames; ++n)
        {
            const int next = writePos == latency ? 0 : writePos + 1;
            for (std::size_t ch = 0; ch < 2; ++ch)
                if (float* x = channels[ch])
                {
                    lines[ch][(std::size_t)writePos] = x[n];
                    x[n] = lines[ch][(std::size_t)next];
                }
            writePos = next;
        }
    }

private:
    std::array<std::array<float, slots>, 2> lines{};
    int writePos = 0;
};
} // namespace halvek::fx
