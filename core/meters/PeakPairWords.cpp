// Taking the pending half of a peak pair with a compare-and-exchange that keeps the other half.
#include "core/meters/PeakPairWords.h"

#include <bit>

namespace halvek
{
float PeakPairWords::takePeak (int channel) noexcept
{
    if (channel < 0 || channel >= channels())
        return 0.0f;
    auto& word = (*words)[(std::size_t)channel];
    auto current = word.load (std::memory_order_relaxed);
    for (;;)
    {
        const auto pending = std::bit_cast<float> ((std::uint32_t) (current & 0xffffffffu));
        if (!(pending > 0.0f)) // already taken (0 or a reader's negative mark) or NaN
            return 0.0f;
        const auto taken = current & ~(std::uint64_t)0xffffffffu; // 0.0f in the low half
        if (word.compare_exchange_weak (current, taken, std::memory_order_acq_rel, std::memory_order_relaxed))
            return pending;
    }
}
} // namespace halvek
