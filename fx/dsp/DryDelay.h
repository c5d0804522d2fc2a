// The dry input of an insert kept at its latency, so that a bypassed block continues the timeline
// the processed blocks left: every block's input goes through a line of `delay` slots per channel
// (at most `capacity`), and a bypassed block takes the samples written `delay` samples earlier in
// their place. A delay of 0 passes the samples through and keeps nothing. Audio thread only;
// allocates nothing.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
template <int capacity> class DryDelay
{
public:
    void clear() noexcept
    {
        for (auto& line : lines)
            line.fill (0.0f);
        index = 0;
    }

    // Moves `frames` samples of both channels through the lines; `pass` replaces each by the
    // sample written `delay` samples before it. The delay may change between blocks.
    void run (float* const* channels, std::int32_t frames, std::int32_t delay, bool pass) noexcept
    {
        if (delay <= 0 || delay > capacity)
        {
            index = 0;
            return;
        }
        std::int32_t i = index < delay ? index : 0;
        for (std::int32_t n = 0; n < frames; ++n)
        {
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                float& slot = lines[ch][(std::size_t)i];
                const float in = channels[ch][n];
                if (pass)
                    channels[ch][n] = slot;
                slot = in;
            }
            if (++i >= delay)
                i = 0;
        }
        index = i;
    }

private:
    std::array<std::array<float, capacity>, 2> lines{};
    std::int32_t index = 0;
};
} // namespace halvek::fx
