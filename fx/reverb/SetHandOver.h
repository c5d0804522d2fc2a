// The road of a convolver set from the message thread to the audio thread and back: one atomic
// `pending` slot the message thread offers into, and a ring of 16 retired sets that only the
// message thread empties. Sets are never deleted on the audio thread; the ring is never
// overwritten: the audio thread takes a pending set only while the ring has room for what it may
// retire, and leaves it waiting otherwise.
#pragma once

#include "fx/module/ModuleEdits.h"

#include <atomic>
#include <memory>

namespace halvek::fx
{
template <typename Set> class SetHandOver
{
public:
    static constexpr int ringCapacity = 16;

    SetHandOver() = default;
    ~SetHandOver()
    {
        drain();
        delete pending.exchange (nullptr, std::memory_order_acquire);
    }
    SetHandOver (const SetHandOver&) = delete;
    SetHandOver& operator= (const SetHandOver&) = delete;

    // Message thread: frees the retired sets, then offers `set`; a set still waiting is freed.
    void offer (std::unique_ptr<Set> set)
    {
        drain();
        delete pending.exchange (set.release(), std::memory_order_acq_rel);
        noteModuleEdit(); // a render whose module rests takes the set only once it looks again
    }

    // Message thread: frees every set the audio thread has retired.
    void drain() noexcept
    {
        const int written = writeCount.load (std::memory_order_acquire);
        int read = readCount.load (std::memory_order_relaxed);
        while (read < written)
        {
            auto& slot = ring[read & (ringCapacity - 1)];
            delete slot;
            slot = nullptr;
            readCount.store (++read, std::memory_order_release);
        }
    }

    // Message thread, audio stopped: frees a waiting set too.
    void discardPending() noexcept { delete pending.exchange (nullptr, std::memory_order_acq_rel); }

    // Audio thread: the waiting set (now owned by the caller until retired), or null when there is
    // none or the ring lacks room for `retiring` more sets.
    Set* take (int retiring) noexcept
    {
        if (!hasRoom (retiring))
            return nullptr;
        return pending.exchange (nullptr, std::memory_order_acq_rel);
    }

    // Whether a set waits to be taken.
    bool waiting() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

    // Audio thread: whether `count` more sets fit into the ring.
    bool hasRoom (int count) const noexcept
    {
        const int written = writeCount.load (std::memory_order_relaxed);
        return written + count <= readCount.load (std::memory_order_acquire) + ringCapacity;
    }

    // Audio thread: hands `set` back for the message thread to free. Callers check hasRoom()
    // first; a set that does not fit is refused (false) and stays the caller's.
    bool retire (Set* set) noexcept
    {
        if (set == nullptr)
            return true;
        if (!hasRoom (1))
            return false;
        const int written = writeCount.load (std::memory_order_relaxed);
        ring[written & (ringCapacity - 1)] = set;
        writeCount.store (written + 1, std::memory_order_release);
        return true;
    }

    // Sets waiting to be freed, for tests.
    int retiredCount() const noexcept
    {
        return writeCount.load (std::memory_order_acquire) - readCount.load (std::memory_order_acquire);
    }

private:
    std::atomic<Set*> pending{nullptr};
    Set* ring[ringCapacity] = {};
    std::atomic<int> readCount{0};
    std::atomic<int> writeCount{0};
};
} // namespace halvek::fx
