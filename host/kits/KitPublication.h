// The hand-over of the playing kit to the audio thread: the kit host publishes a kit pointer;
// the render announces the kit it renders in the in-use pointer for the length of a block.
#pragma once

#include <atomic>

namespace halvek::drums
{
struct LoadedKit;

class KitPublication
{
public:
    // Kit host: makes `kit` (or none) the playing kit. The previous kit may be freed or parked
    // only once `isInUse` no longer names it.
    void publish (LoadedKit* kit) noexcept { published.store (kit, std::memory_order_seq_cst); }
    // The same, answering the kit that was playing until now.
    LoadedKit* exchange (LoadedKit* kit) noexcept
    {
        return published.exchange (kit, std::memory_order_seq_cst);
    }
    LoadedKit* current() const noexcept { return published.load (std::memory_order_seq_cst); }
    // The kit the render announced for the block it is rendering; null between blocks.
    LoadedKit* acknowledged() const noexcept { return inUse.load (std::memory_order_seq_cst); }
    bool isInUse (const LoadedKit* kit) const noexcept { return kit != nullptr && acknowledged() == kit; }

    // Audio thread: announces and answers the published kit, which stays valid until release().
    LoadedKit* acquire() noexcept;
    void release() noexcept { inUse.exchange (nullptr, std::memory_order_seq_cst); }

private:
    std::atomic<LoadedKit*> published{nullptr};
    std::atomic<LoadedKit*> inUse{nullptr};
};
} // namespace halvek::drums
