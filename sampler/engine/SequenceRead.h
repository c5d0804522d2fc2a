// The audio thread's read of a record guarded by a sequence word (odd while a writer is inside):
// a bounded number of attempts, so that a writer preempted mid-write never stalls the callback.
#pragma once

#include <atomic>
#include <cstdint>

namespace halvek::sampler
{
// Attempts of one read before the caller falls back to its last good copy.
inline constexpr int sequenceReadAttempts = 8;

// Runs `copy` (which copies the record into the caller's scratch) until it saw a consistent
// record: the word was even before and unchanged after. Answers false when every attempt met a
// writer; the scratch then holds nothing usable and the caller keeps its last good copy.
template <typename Word, typename Copy>
bool readUnderSequence (const std::atomic<Word>& sequence, Copy&& copy) noexcept
{
    for (int attempt = 0; attempt < sequenceReadAttempts; ++attempt)
    {
        const Word before = sequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        copy();
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return true;
    }
    return false;
}
} // namespace halvek::sampler
