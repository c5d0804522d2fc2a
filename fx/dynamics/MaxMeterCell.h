// A meter cell of two floats that the audio thread only ever raises (compare-and-swap), so a
// reader on another thread sees monotone values between its own resets.
#pragma once

#include <atomic>

namespace halvek::fx
{
struct MaxMeterCell
{
    std::atomic<float> values[2]{0.0f, 0.0f};

    void raise (float v) noexcept
    {
        for (auto& cell : values)
        {
            float seen = cell.load (std::memory_order_relaxed);
            while (seen < v && !cell.compare_exchange_weak (seen, v, std::memory_order_relaxed))
            {
            }
        }
    }

    void clear() noexcept
    {
        for (auto& cell : values)
            cell.store (0.0f, std::memory_order_relaxed);
    }
};
} // namespace halvek::fx
